// GLContextHolder: total video memory of the displays and free video memory from GL.
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"

#include <GantryPlatform/CoreFoundation.h>
#include <GantryPlatform/Displays.h>

#include <climits>
#include <vector>

#include "Common/OpenGLHelpers/GLFunctions.h"

namespace {

// GL_NVX_gpu_memory_info and GL_ATI_meminfo
constexpr GLenum kGpuMemoryInfoCurrentAvailableVidmemNVX = 0x9049;
constexpr GLenum kTextureFreeMemoryATI = 0x87FC;

// Kilobytes of one display's "IOFBMemorySize", or -1 without a usable value. The
// size is read as 64 bits: cards of 2 GiB and more do not fit a signed 32-bit byte
// count, and are reported in full (clamped to what an int of kilobytes holds).
int DisplayMemoryKilobytes(CGDirectDisplayID display) {
    const io_service_t service = CGDisplayIOServicePort(display);
    CFTypeRef property =
        IORegistryEntryCreateCFProperty(service, CFSTR("IOFBMemorySize"), kCFAllocatorDefault, 0);
    if (!property) return -1;
    int kilobytes = -1;
    int64_t bytes = 0;
    if (CFGetTypeID(property) == CFNumberGetTypeID() &&
        CFNumberGetValue(static_cast<CFNumberRef>(property), kCFNumberSInt64Type, &bytes) && bytes > 0) {
        const int64_t kb = bytes >> 10;
        kilobytes = kb > INT_MAX ? INT_MAX : static_cast<int>(kb);
    }
    CFRelease(property);
    return kilobytes;
}

} // namespace

int GLContextHolder::getMacVideoMemory() {
    uint32_t count = 0;
    if (CGGetActiveDisplayList(0, nullptr, &count) != kCGErrorSuccess || count == 0) return -1;
    std::vector<CGDirectDisplayID> displays(count);
    uint32_t fetched = 0;
    if (CGGetActiveDisplayList(count, displays.data(), &fetched) != kCGErrorSuccess) return -1;
    int best = -1;
    for (uint32_t i = 0; i < fetched && i < count; ++i) {
        const int kilobytes = DisplayMemoryKilobytes(displays[i]);
        if (kilobytes > best) best = kilobytes;
    }
    return best;
}

int GLContextHolder::SaveTotalVideoMemory() {
    nTotalVideoMemory = getMacVideoMemory();
    return nTotalVideoMemory;
}

bool GLContextHolder::GetMemoryInfo(int& kilobytes) {
    if ((bNVX_gpu_memory_info || bATI_meminfo) && !CheckContextIsCurrent(this, "GetMemoryInfo")) return false;
    if (bNVX_gpu_memory_info) {
        gl.GetIntegerv(kGpuMemoryInfoCurrentAvailableVidmemNVX, &kilobytes);
        return true;
    }
    if (bATI_meminfo) {
        GLint values[4] = {0, 0, 0, 0};
        gl.GetIntegerv(kTextureFreeMemoryATI, values);
        kilobytes = values[0];
        return true;
    }
    return false;
}
