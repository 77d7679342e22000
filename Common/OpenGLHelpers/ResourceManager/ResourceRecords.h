// The pool records of the resource manager: one record type per kind of pooled GL
// object, each a GLResourceBasicInfo followed by the description a request must match
// (InfoRec) and the wrapper the record owns.
//
// Records are values: the pools copy them in and move them on erase. A record is
// created in use (nRef 1), goes idle on hand-back, in use again when a request matches
// it, and leaves its pool only when clearing destroys its object, or at the hand-back of
// an object that is not valid. kNamed: requests match the cache name too. kForCallers:
// the kind is handed to callers, who test an object that is not valid; the manager's own
// kinds (framebuffers, render buffers) never leave a creation that is not valid.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_RESOURCERECORDS_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_RESOURCERECORDS_H

#include <Gantry/Records.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/OpenGLHelpers/ResourceManager/ShaderTextIdentities.h"

class GLTexture;
class GLBuffer;
class GLShader;
class GLFrameBufferObject;
class GLRenderBufferImage;
class GLQueryObject;

// Milliseconds since a fixed start on the host clock, wrapping in 32 bits. Compare two
// of them only by unsigned subtraction.
uint32_t GetTickCount();
// The same count before its truncation to 32 bits.
uint64_t GetTickCount64();

// Each record on cache lines of its own: threads on different contexts change their own
// records' use counts at once (the hot path), and records side by side in a pool would
// otherwise share lines.
struct alignas(64) GLResourceBasicInfo {
    static constexpr int kNameCapacity = 32;

    GLResourceBasicInfo() = default;
    GLResourceBasicInfo(const GLResourceBasicInfo&) = default;
    GLResourceBasicInfo(GLResourceBasicInfo&&) = default;
    GLResourceBasicInfo& operator=(const GLResourceBasicInfo&) = default;
    GLResourceBasicInfo& operator=(GLResourceBasicInfo&&) = default;
    virtual ~GLResourceBasicInfo() = default;

    // Sets context, nRef 1, nLastUseTime now and the name (never null), then the record's size.
    void BaseInit(GLContext ctx, const char* name);
    // The same with the time of the operation that makes the record.
    void BaseInit(GLContext ctx, const char* name, uint32_t now);
    // Stores the object's video-memory size in KB in nResourceSize and returns it.
    virtual uint32_t CalculateResourceSize();

    // The cache name equals `name` (NUL-terminated). A name longer than szName holds is
    // kept whole beside it, so it matches only itself and never a name that shares its
    // first 32 characters.
    bool NameEquals(const char* name) const {
        if (sLongName.empty()) return std::strcmp(szName, name) == 0;
        return sLongName == name;
    }

    GLContext context{nullptr};
    int nRef = 0;
    uint32_t nLastUseTime = 0;
    char szName[kNameCapacity + 1] = {};
    uint32_t nResourceSize = 0;
    // The whole cache name when it is longer than kNameCapacity; empty otherwise.
    std::string sLongName;
    // The record's context was destroyed while its object was handed out: it is never
    // handed out again, and clearing deletes its wrapper without touching GL.
    bool bOrphaned = false;
    // The object got no GL object (its creation failed twice): it went to the request
    // that made it, as a wrapper that is not valid, and is never handed out again; its
    // record leaves the pool when it is handed back. It counts no memory.
    bool bInvalid = false;
    // Its last upload failed: the contents are not those given under its cache name.
    bool bContentsLost = false;
    // Place in pool order, increasing from the first record to the last (PoolIndex.h).
    uint64_t nSequence = 0;
};

struct TextureData : GLResourceBasicInfo {
    struct InfoRec {
        int nWidth;
        int nHeight;
        PixelFormat eFormat;
        bool operator==(const InfoRec& o) const {
            return nWidth == o.nWidth && nHeight == o.nHeight && eFormat == o.eFormat;
        }
    };
    static constexpr bool kNamed = true;
    static constexpr bool kForCallers = true;
    uint32_t CalculateResourceSize() override;

    InfoRec info{0, 0, PF_BGRA8};
    GLTexture* pObject = nullptr;
};

struct BufferData : GLResourceBasicInfo {
    struct InfoRec {
        int nSize;
        unsigned int nUsage;
        bool operator==(const InfoRec& o) const { return nSize == o.nSize && nUsage == o.nUsage; }
    };
    static constexpr bool kNamed = true;
    static constexpr bool kForCallers = true;
    uint32_t CalculateResourceSize() override;

    InfoRec info{0, 0};
    GLBuffer* pObject = nullptr;
};

struct ShaderData : GLResourceBasicInfo {
    // A program is asked for by its whole identity: the texts and, for each encoded text,
    // the length and check value it is decoded with (0 and 0 for a plain text).
    struct InfoRec {
        int nVertexId;
        int nFragmentId;
        int nGeometryId;
        int nDecodedLengths[3] = {0, 0, 0};
        long long nChecks[3] = {0, 0, 0};
        bool operator==(const InfoRec& o) const {
            return nVertexId == o.nVertexId && nFragmentId == o.nFragmentId && nGeometryId == o.nGeometryId &&
                   std::equal(nDecodedLengths, nDecodedLengths + 3, o.nDecodedLengths) &&
                   std::equal(nChecks, nChecks + 3, o.nChecks);
        }
    };
    static constexpr bool kNamed = false;
    static constexpr bool kForCallers = true;

    InfoRec info{0, 0, 0};
    GLShader* pObject = nullptr;
    // Keep the identities of the program's texts while the record lives.
    ShaderTextIdentities::Handle texts[3];
};

struct FBOData : GLResourceBasicInfo {
    struct InfoRec {
        int nWidth;
        int nHeight;
        unsigned int nFormat;
        bool operator==(const InfoRec& o) const {
            return nWidth == o.nWidth && nHeight == o.nHeight && nFormat == o.nFormat;
        }
    };
    static constexpr bool kNamed = false;
    static constexpr bool kForCallers = false;

    InfoRec info{0, 0, 0};
    GLFrameBufferObject* pObject = nullptr;
};

struct RenderBufferData : GLResourceBasicInfo {
    struct InfoRec {
        int nWidth;
        int nHeight;
        unsigned int nInternalFormat;
        int nSamples;
        bool operator==(const InfoRec& o) const {
            return nWidth == o.nWidth && nHeight == o.nHeight && nInternalFormat == o.nInternalFormat &&
                   nSamples == o.nSamples;
        }
    };
    static constexpr bool kNamed = false;
    static constexpr bool kForCallers = false;
    uint32_t CalculateResourceSize() override;

    InfoRec info{0, 0, 0, 0};
    GLRenderBufferImage* pObject = nullptr;
};

struct QueryObjectData : GLResourceBasicInfo {
    struct InfoRec {
        bool operator==(const InfoRec&) const { return true; }
    };
    static constexpr bool kNamed = true;
    static constexpr bool kForCallers = true;

    InfoRec info{};
    GLQueryObject* pObject = nullptr;
};

#endif
