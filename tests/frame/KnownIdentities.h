#pragma once
// Every identity constant, by name, for tables of QueryInterface cases.

#include <Gantry/Identities.h>

#include <cstdint>
#include <iterator>

struct NamedIdentity {
    const char* name;
    const _GUID* iid;
};

static const NamedIdentity kKnownIdentities[] = {
    {"IUnknown", &IID_IUnknown},
    {"GlobalLogger", &IID_GlobalLogger},
    {"ContextManagerGL", &IID_ContextManagerGL},
    {"ResourceManagerGL", &IID_ResourceManagerGL},
    {"ResourceManagerGL2", &IID_ResourceManagerGL2},
    {"ResourceManagerGL3", &IID_ResourceManagerGL3},
    {"ResourceManagerGLExternalContext", &IID_ResourceManagerGLExternalContext},
    {"ResourceManagerGLCreateTextureEx", &IID_ResourceManagerGLCreateTextureEx},
    {"GLTexture", &IID_GLTexture},
    {"GLTexture2", &IID_GLTexture2},
    {"GLBuffer", &IID_GLBuffer},
    {"GLBuffer2", &IID_GLBuffer2},
    {"GLContext", &IID_GLContext},
    {"GLShader", &IID_GLShader},
    {"GLQueryObject", &IID_GLQueryObject},
};

// The same identity with bits set in the upper half of Data1, which comparisons ignore.
inline _GUID WithUpperData1Bits(const _GUID& iid) {
    _GUID copy = iid;
    // 32-bit build: Data1 has no upper half and the identity stays as it is.
    copy.Data1 |= static_cast<unsigned long>(static_cast<uint64_t>(0xA5A5F00Du) << 32);
    return copy;
}
