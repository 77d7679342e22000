// Displays: one per DRM device (/sys/class/drm/cardN), with the device's video
// memory where its driver reports it.

#include <GantryPlatform/Displays.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// The default stays a named constant because the test hook below returns to it when given a null
// path.
constexpr const char* kDefaultProbeRoot = "/sys/class/drm";
constexpr int kMaxDisplays = 32; // one bit each in a display mask

// The mutex guards the three fields after it. The flag is separate from the byte list because an
// override with an empty list means "no displays", which differs from having no override.
struct DisplayState {
    std::mutex mutex;
    bool overridden = false;
    std::vector<int64_t> overrideBytes;
    std::string probeRoot = kDefaultProbeRoot;
};

// Allocated once and never freed, so a call made during static destruction still finds a live
// mutex.
DisplayState& State() {
    static DisplayState* state = new DisplayState;
    return *state;
}

// "card" followed by digits only: connector entries such as card0-DP-1 are
// not devices.
std::optional<long> CardNumber(const std::string& name) {
    // The length test also rejects a bare "card": the digit test below would pass on its empty
    // rest.
    if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return std::nullopt;
    if (!std::all_of(name.begin() + 4, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    return std::strtol(name.c_str() + 4, nullptr, 10);
}

// The decimal byte count of a sysfs file, or -1 when it is missing or not a
// positive number.
int64_t ReadBytes(const std::string& path) {
    std::ifstream file(path);
    std::string text;
    if (!file || !std::getline(file, text)) return -1;
    // strtoll reports an out-of-range number through errno but leaves errno alone on success, so
    // an old value must be cleared first.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || value <= 0) return -1;
    // The line may end in white space, but other trailing text makes the value unusable: "8192 kB"
    // gives -1, not 8192.
    while (*end == ' ' || *end == '\n' || *end == '\r' || *end == '\t')
        ++end;
    return *end == '\0' ? value : -1;
}

// A root that cannot be opened yields an empty list, which callers see as no displays.
std::vector<int64_t> ProbeDevices(const std::string& root) {
    std::vector<std::pair<long, std::string>> cards;
    if (DIR* dir = opendir(root.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (auto number = CardNumber(entry->d_name)) cards.emplace_back(*number, entry->d_name);
        }
        closedir(dir);
    }
    // readdir gives no useful order. Sorting on the number first puts card2 before card10, which
    // sorting by name would reverse.
    std::sort(cards.begin(), cards.end());
    std::vector<int64_t> bytes;
    for (const auto& card : cards) {
        if (bytes.size() == kMaxDisplays) break;
        // A card without a readable size still takes a slot, as -1, because a display's number is
        // its position in this list.
        bytes.push_back(ReadBytes(root + "/" + card.second + "/device/mem_info_vram_total"));
    }
    return bytes;
}

// Video memory of every display, in display order (-1: not reported).
std::vector<int64_t> CurrentDisplays() {
    DisplayState& state = State();
    std::string root;
    {
        // The root is copied under the lock and probed after it is released, so file reads never
        // hold up other callers. Nothing is cached: each call lists the devices again.
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.overridden) return state.overrideBytes;
        root = state.probeRoot;
    }
    return ProbeDevices(root);
}

// Display numbers are positions counted from 1, so 0 never names a display and id - 1 is a valid
// index once this holds.
bool IsDisplay(uint32_t id, size_t count) {
    return id >= 1 && id <= count;
}

} // namespace

extern "C" {

CGDirectDisplayID CGMainDisplayID(void) {
    return CurrentDisplays().empty() ? kCGNullDirectDisplay : 1;
}

CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display) {
    // Display 1 gives mask 1 and display 3 gives 4. Both sources of the list stop at 32 entries,
    // so the shift is at most 31 and fits the 32-bit mask.
    return IsDisplay(display, CurrentDisplays().size()) ? 1u << (display - 1) : 0;
}

CGError CGGetActiveDisplayList(uint32_t maxDisplays, CGDirectDisplayID* displays, uint32_t* count) {
    if (!count) return kCGErrorIllegalArgument;
    const uint32_t available = static_cast<uint32_t>(CurrentDisplays().size());
    // Without an array this is a count query, and maxDisplays is ignored.
    if (!displays) {
        *count = available;
        return kCGErrorSuccess;
    }
    // With three displays and room for two, the array gets 1 and 2 and the count becomes 2, not 3.
    const uint32_t written = std::min(maxDisplays, available);
    for (uint32_t i = 0; i < written; ++i)
        displays[i] = i + 1;
    *count = written;
    return kCGErrorSuccess;
}

io_service_t CGDisplayIOServicePort(CGDirectDisplayID display) {
    // A display's service is named by the display's own number.
    return IsDisplay(display, CurrentDisplays().size()) ? display : 0;
}

// Returns a new number object that the caller must release, or null for another key, an unknown
// display or an unreported size.
CFTypeRef IORegistryEntryCreateCFProperty(io_service_t entry, CFStringRef key, CFAllocatorRef, IOOptionBits) {
    if (!CFEqual(key, CFSTR("IOFBMemorySize"))) return nullptr;
    const std::vector<int64_t> displays = CurrentDisplays();
    if (!IsDisplay(entry, displays.size())) return nullptr;
    const int64_t bytes = displays[entry - 1];
    if (bytes < 0) return nullptr;
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &bytes);
}

// A negative count returns to probing, 0 shows no displays, and a null array with a positive count
// shows displays of unreported memory.
void GantryTestSetDisplays(const int64_t* vramBytes, int count) {
    DisplayState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.overridden = count >= 0;
    state.overrideBytes.clear();
    const int shown = std::min(count, kMaxDisplays);
    // The old list is already cleared here, so a count of 0 or less leaves it empty.
    if (shown <= 0) return;
    if (vramBytes)
        state.overrideBytes.assign(vramBytes, vramBytes + shown);
    else
        state.overrideBytes.assign(static_cast<size_t>(shown), -1);
}

// Takes effect only while no display override is set, since the override is looked at first.
void GantryTestSetDisplayProbeRoot(const char* pathOrNull) {
    DisplayState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.probeRoot = pathOrNull ? pathOrNull : kDefaultProbeRoot;
}

} // extern "C"
