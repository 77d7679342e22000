// GLContextHolder::Initialize: capability record, identity records, texture units,
// the validity test and the video memory; and the library's version number.
#include "Common/OpenGLHelpers/GLContextHelpers.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

namespace {

// GL strings may be null (no context, bad enumerant); never hand null to %s.
const char* TextOf(const GLubyte* text) {
    return text ? reinterpret_cast<const char*>(text) : "";
}

GLint ReadInteger(GLenum pname) {
    GLint value = 0; // stays 0 when GL leaves it unwritten
    gl.GetIntegerv(pname, &value);
    return value;
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

int GLContextHolder::VersionFromBuildDate(const char* dateText) {
    if (!dateText) return 0;
    const size_t length = std::strlen(dateText);
    if (length <= 10) return 0;
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(dateText, kMonths[i], 3) == 0) {
            month = i + 1;
            break;
        }
    // A real date text has a day of one or two digits; clamping keeps a malformed
    // text from overflowing the sum below.
    long day = std::strtol(dateText + 4, nullptr, 10);
    day = std::min(std::max(day, 0L), 99L);
    const char yearText[3] = {dateText[length - 2], dateText[length - 1], '\0'};
    long year = std::strtol(yearText, nullptr, 10);
    year = std::min(std::max(year, 0L), 99L);
    return static_cast<int>(year * 10000 + month * 100 + day);
}

int GLContextHolder::GetVersionNumber() {
    return VersionFromBuildDate(__DATE__);
}

double GLContextHolder::ParseGLVersion(const char* versionText) {
    if (!versionText) return 0.0;
    // A locale object of our own with the point as decimal separator; the process's
    // and the thread's locales stay as they are.
    locale_t pointLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (pointLocale == static_cast<locale_t>(0)) return 0.0;
    const double version = strtod_l(versionText, nullptr, pointLocale);
    freelocale(pointLocale);
    return version;
}

bool GLContextHolder::IsValidVersionAndExtensions(double version) const {
    return version >= 1.4 && bEXT_framebuffer_object && bARB_vertex_buffer_object && bARB_multitexture &&
           bARB_shader_objects && IsExtensionSupported("GL_ARB_vertex_shader") &&
           IsExtensionSupported("GL_EXT_secondary_color") && bEXT_blend_color &&
           bEXT_blend_equation_separate && bEXT_blend_func_separate && bARB_vertex_program &&
           IsExtensionSupported("GL_ARB_fragment_program");
}

bool GLContextHolder::Initialize(bool external) {
    bInitializeCalled = true;
    if (!context.cglContext) return false;
    bExternal = external;
    if (!external) MakeCurrent();

    if (g_bTurnOnDynamicLog) {
        GLLogger log(&g_GlobalLogger, "Initialize");
        Update(&g_GlobalLogger);
        LOG_INFO_MSG(log, "Gantry version %d, context %s", GetVersionNumber(),
                     bExternal ? "external context" : "our context");
        LOG_INFO_MSG(log, "Current VENDOR = %s", TextOf(gl.GetString(GL_VENDOR)));
        LOG_INFO_MSG(log, "Current RENDERER = %s", TextOf(gl.GetString(GL_RENDERER)));
        LOG_INFO_MSG(log, "Current VERSION = %s", TextOf(gl.GetString(GL_VERSION)));
        LOG_INFO_MSG(log, "Current SHADING_LANGUAGE_VERSION = %s",
                     TextOf(gl.GetString(GL_SHADING_LANGUAGE_VERSION)));
        LOG_INFO_MSG(log, "Current EXTENSIONS = %s", TextOf(gl.GetString(GL_EXTENSIONS)));
    } else {
        Update(nullptr);
    }

    ResetParamCache();
    // Whatever the holder knew of the context's bindings is void now.
    ForgetAllBindings();

    const GLint combinedUnits = ReadInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    const GLint textureCoords = ReadInteger(GL_MAX_TEXTURE_COORDS);
    const GLint textureUnits = ReadInteger(GL_MAX_TEXTURE_UNITS);
    const GLint imageUnits = ReadInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
    int count = combinedUnits != 0 ? combinedUnits : std::min(textureUnits, imageUnits);
    // A negative answer counts as none, so the table is never indexed below 0.
    nMaxTextureStageCount = std::max(0, std::min(count, static_cast<int>(kMaxTextureStages)));

    if (g_bTurnOnDynamicLog) {
        GLLogger log(&g_GlobalLogger, "Initialize");
        LOG_INFO_MSG(log, "Current GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS = %d", combinedUnits);
        LOG_INFO_MSG(log, "Current GL_MAX_TEXTURE_COORDS = %d", textureCoords);
        LOG_INFO_MSG(log, "Current GL_MAX_TEXTURE_UNITS = %d", textureUnits);
        LOG_INFO_MSG(log, "Current GL_MAX_TEXTURE_IMAGE_UNITS = %d", imageUnits);
        LOG_INFO_MSG(log, "Current nMaxTextureStageCount = %d", nMaxTextureStageCount);
    }

    // Our own context starts from what GL has bound; a host's context starts empty
    // and is read when its state is saved.
    if (!bExternal) {
        for (int i = 0; i < nMaxTextureStageCount; ++i) {
            gl.ActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(i));
            textureStages[i].nTextureId = static_cast<uint32_t>(ReadInteger(GL_TEXTURE_BINDING_2D));
            textureStages[i].nLastUse = 0;
            MarkKnown(UnitBit(i));
        }
        if (nMaxTextureStageCount > 0) MarkKnown(kUnknownActiveUnit);
    }
    nTextureBindCounter = 0;
    nActiveTextureStage = nMaxTextureStageCount - 1;

    const double version = ParseGLVersion(TextOf(gl.GetString(GL_VERSION)));
    if (IsValidVersionAndExtensions(version)) {
        bValid = true;
    } else {
        GLLogger log(&g_GlobalLogger, "Initialize");
        LOG_ERROR_MSG(log, "Context is not valid");
    }

    pSamplesPassedQuery = pTimeElapsedQuery = nullptr;

    nTotalVideoMemory = getMacVideoMemory();
    return bValid;
}
