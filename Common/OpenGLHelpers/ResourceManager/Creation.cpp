// Handing out GL objects: every creation first looks for an idle pooled object that
// matches the request and makes a new one only when there is none (ObtainResource).
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <GantryPlatform/CGL.h>

#include <cstring>
#include <memory>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "Common/OpenGLHelpers/PixelFormatTable.h"
#include "Common/OpenGLHelpers/ShaderDecoder.h"

namespace {

TextureParams EmptyTextureParams() {
    TextureParams params;
    std::memset(&params, 0, sizeof(params));
    return params;
}

TextureParams HandedOut(GLTexture* texture, PixelFormat format, int width, int height, bool callerFlag1,
                        bool callerFlag2) {
    TextureParams result;
    result.pTexture = texture;
    result.eFormat = format;
    result.nWidth = width;
    result.nHeight = height;
    result.nRegionWidth = width;
    result.nRegionHeight = height;
    result.nRegionX = 0;
    result.nRegionY = 0;
    result.bCallerFlag1 = callerFlag1;
    result.bCallerFlag2 = callerFlag2;
    return result;
}

void RefuseRequest(bool* pbNeedInit) {
    if (pbNeedInit) *pbNeedInit = true;
}

// The upload of a texture's contents. Its GL errors are read whatever the dynamic-log
// switch says: a texture whose upload failed must not be served as holding them. An
// error that was already pending cannot be told apart, so it does not count.
bool UploadContents(GLTexture* texture, PixelFormat format, void* data, int stride) {
    const bool errorPending = gl.GetError() != GL_NO_ERROR;
    const bool uploaded = texture->Upload(format, data, stride);
    return uploaded && (errorPending || gl.GetError() == GL_NO_ERROR);
}

} // namespace

// ---- Limits of the context

int ResourceManagerGL::ContextLimit(GLContextHolder* holder, unsigned int pname) {
    const std::pair<GLContext, unsigned int> key{SharedContextFromCurContext(holder), pname};
    auto known = mapContextLimits.find(key);
    if (known != mapContextLimits.end()) return known->second;
    GLint value = 0; // what a context without the parameter answers: nothing fits
    gl.GetIntegerv(pname, &value);
    mapContextLimits.emplace(key, value);
    return value;
}

bool ResourceManagerGL::IsWithinLimits(GLContextHolder* holder, const char* what, int width, int height,
                                       int samples, unsigned int sizeLimit) {
    // Sizes above these never reach GL: a driver may abort on them instead of refusing.
    const GLint maxSize = ContextLimit(holder, sizeLimit);
    const GLint maxSamples = samples > 0 ? ContextLimit(holder, GL_MAX_SAMPLES_EXT) : 0;
    if (width <= maxSize && height <= maxSize && samples <= maxSamples) return true;
    GLLogger log(&g_GlobalLogger, "IsWithinLimits");
    LOG_ERROR_MSG(log, "%s of %dx%d with %d samples is above the context's limits (%d, %d samples)", what,
                  width, height, samples, static_cast<int>(maxSize), static_cast<int>(maxSamples));
    return false;
}

// ---- The common course

template <class Record, class Make>
ResourceManagerGL::Obtained<Record>
ResourceManagerGL::ObtainResource(std::vector<Record>& pool, GLContextHolder* holder,
                                  const typename Record::InfoRec& info, const char* name, bool* pbNeedInit,
                                  Make make) {
    using Object = typename std::remove_pointer<decltype(Record::pObject)>::type;
    if (!name) name = "";
    Object* object = nullptr;
    bool needInit = true;
    const GLContext key = SharedContextFromCurContext(holder);
    if (FindUnusedResource(pool, object, key, info, name, &needInit)) {
        if (pbNeedInit) *pbNeedInit = needInit;
        return {object, true, needInit, PooledRecord(pool, object)};
    }
    if (pbNeedInit) *pbNeedInit = true;
    object = make();
    if (!object) return {nullptr, false, true, nullptr};
    const bool valid = object->GetID() != 0;
    if (!valid && !Record::kForCallers) {
        delete object;
        return {nullptr, false, true, nullptr};
    }
    Record record;
    record.info = info;
    record.pObject = object;
    record.bInvalid = !valid;
    AddRecord(pool, record, holder, name);
    return {object, false, true, &pool.back()};
}

template <class Object, class Init>
Object* ResourceManagerGL::NewWithRetry(GLContextHolder* holder, Init init) {
    Object* object = new Object;
    if (!init(*object)) {
        object->Free();
        IResourceManagerGL2* self = this;
        self->ClearUnusedResourcesFromCache(holder, 0xFF);
        // A second failure leaves a wrapper without a GL name: it is not valid.
        if (!init(*object)) object->Free();
    }
    return object;
}

// ---- Textures

TextureParams ResourceManagerGL::CreateTexture(IGLContext* context, const char* name, int width, int height,
                                               PixelFormat format, void* data, int stride, bool callerFlag1,
                                               bool* pbNeedInit) {
    IResourceManagerGLCreateTextureEx* self = this;
    return self->CreateTexture(context, name, width, height, format, data, stride, callerFlag1, false,
                               pbNeedInit);
}

TextureParams ResourceManagerGL::CreateTexture(IGLContext* context, const char* name, FrameParams* frame,
                                               bool* pbNeedInit) {
    if (!frame) {
        RefuseRequest(pbNeedInit);
        return EmptyTextureParams();
    }
    IResourceManagerGLCreateTextureEx* self = this;
    return self->CreateTexture(context, name, frame->nWidth, frame->nHeight, frame->eFormat, frame->pData,
                               frame->nStride, frame->bCallerFlag1, frame->bCallerFlag2, pbNeedInit);
}

TextureParams ResourceManagerGL::CreateTexture(IGLContext* context, const char* name, int width, int height,
                                               PixelFormat format, void* data, int stride, bool callerFlag1,
                                               bool callerFlag2, bool* pbNeedInit) {
    // The context current here is the calling thread's own state, which no other thread
    // changes: asked before the lock, the question (an EGL call, dearer than a pooled
    // request) holds up nobody. The caller's wrapper is looked up, and a refusal made and
    // logged, under the lock.
    const CGLContextObj currentHere = CGLGetCurrentContext();
    GLTexture* pooled = nullptr;
    if (TryPooledTextureHit(context, currentHere, name, width, height, format, data, pbNeedInit, pooled))
        return HandedOut(pooled, format, width, height, callerFlag1, callerFlag2);
    CCritSectHolder lock(pManagerLock);
    ShowDynamicLogWarningDialog(bDynamicLogWarningShown);
    GLContextHolder* holder = UsableHolder(context, "CreateTexture", currentHere);
    if (holder) ClearGLErrors();
    if (!holder || width <= 0 || height <= 0) {
        RefuseRequest(pbNeedInit);
        return EmptyTextureParams();
    }
    // Later requests of this context may take the hot path.
    keyLocks.Ensure(SharedContextFromCurContext(holder));

    GLLogger log(&g_GlobalLogger, "CreateTexture", holder->GetContext());
    RefreshCaps(holder);
    ClearUnusedResources(holder);

    const Obtained<TextureData> texture =
        ObtainResource(vTextures, holder, TextureData::InfoRec{width, height, format}, name, pbNeedInit, [&] {
            return CreateVoidTextureAndBindIt(holder, width, height, 4, PixelFormatToGPUBitsCount(format));
        });
    if (!texture.pObject) return EmptyTextureParams();
    if (texture.bReused) holder->SetActiveTextureStage(texture.pObject->Bind());

    // A texture that came back under its cache name keeps the contents it was given; only
    // an upload that worked makes them count as given.
    if (texture.bNeedInit && texture.pObject->isValid()) {
        texture.pRecord->bContentsLost = false;
        if (data) {
            // The upload touches no pool: the texture is handed out to this caller (its
            // record in use, so no clearing frees it) and goes to the caller's context,
            // current on this thread only. Other threads need not wait for it; its record
            // is looked up again afterwards, since the pool may have moved meanwhile.
            lock.Release();
            const bool uploaded = UploadContents(texture.pObject, format, data, stride);
            lock.Reacquire();
            if (TextureData* record = PooledRecord(vTextures, texture.pObject))
                record->bContentsLost = !uploaded;
        }
    }

    texture.pObject->ApplyFilter(GL_NEAREST);
    texture.pObject->ApplyWrapping(GL_CLAMP_TO_EDGE);
    CheckGLErrors();
    return HandedOut(texture.pObject, format, width, height, callerFlag1, callerFlag2);
}

GLTexture* ResourceManagerGL::CreateVoidTextureAndBindIt(GLContextHolder* holder, int width, int height,
                                                         int /*channels*/, int bits) {
    const unsigned int internalFormat = TextureStorageForBits(bits);
    if (!IsWithinLimits(holder, "Texture", width, height, 0, GL_MAX_TEXTURE_SIZE)) return nullptr;
    return NewWithRetry<GLTexture>(
        holder, [&](GLTexture& texture) { return texture.Init(holder, internalFormat, width, height); });
}

IGLTexture2* ResourceManagerGL::WrapExternalTexture(IGLContext* context, unsigned int textureName) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context, "WrapExternalTexture");
    if (!holder || textureName == 0) return nullptr;
    GLTexture* texture = new GLTexture;
    if (!texture->InitExternal(holder, textureName)) {
        delete texture;
        return nullptr;
    }
    vWrappedTextures.push_back(texture);
    return texture;
}

// ---- Buffers and queries

IGLBuffer2* ResourceManagerGL::CreateBuffer(IGLContext* context, const char* name, int size,
                                            unsigned int usage, void* /*data*/, bool* pbNeedInit) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context, "CreateBuffer");
    if (!holder || size < 0) {
        RefuseRequest(pbNeedInit);
        return nullptr;
    }
    RefreshCaps(holder);
    ClearUnusedResources(holder);
    // New buffers have undefined contents: the caller fills them.
    return ObtainResource(vBuffers, holder, BufferData::InfoRec{size, usage}, name, pbNeedInit,
                          [&] {
                              return NewWithRetry<GLBuffer>(holder, [&](GLBuffer& buffer) {
                                  return buffer.Init(holder, usage, static_cast<unsigned int>(size), nullptr);
                              });
                          })
        .pObject;
}

IGLQueryObject* ResourceManagerGL::CreateQueryObject(IGLContext* context, const char* name,
                                                     bool* pbNeedInit) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context, "CreateQueryObject");
    if (!holder) {
        RefuseRequest(pbNeedInit);
        return nullptr;
    }
    RefreshCaps(holder);
    ClearUnusedResources(holder);
    return ObtainResource(vQueries, holder, QueryObjectData::InfoRec{}, name, pbNeedInit,
                          [&] {
                              return NewWithRetry<GLQueryObject>(
                                  holder, [&](GLQueryObject& query) { return query.Init(holder); });
                          })
        .pObject;
}

// ---- Shader programs

IGLShader* ResourceManagerGL::CreateShader(IGLContext* context, const char* vertexSource,
                                           const char* fragmentSource, const char* geometrySource,
                                           int vertexLength, int fragmentLength, int geometryLength,
                                           int vertexDecodedLength, int fragmentDecodedLength,
                                           int geometryDecodedLength, long long vertexCheck,
                                           long long fragmentCheck, long long geometryCheck,
                                           char* /*unusedText*/, int /*unusedValue*/) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context, "CreateShader");
    if (!holder) return nullptr;
    GLLogger log(&g_GlobalLogger, "CreateShader", holder->GetContext());
    RefreshCaps(holder);

    if (vertexLength < 0 || fragmentLength < 0 || geometryLength < 0) return nullptr;
    ShaderStage stages[3] = {
        {"vertex", vertexSource, vertexLength, vertexDecodedLength, vertexCheck},
        {"fragment", fragmentSource, fragmentLength, fragmentDecodedLength, fragmentCheck},
        {"geometry", geometrySource, geometryLength, geometryDecodedLength, geometryCheck},
    };
    // Identities of the texts as the caller passed them, still encoded, held while the
    // request runs; a new program's record keeps them.
    ShaderTextIdentities::Handle texts[3];
    ShaderData::InfoRec info{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        texts[i] = GetCodeID(stages[i].pText, stages[i].nLength);
        // A plain text is compiled as it is, whatever check value comes with it.
        if (stages[i].nDecodedLength > 0 && texts[i].Id() != 0) {
            info.nDecodedLengths[i] = stages[i].nDecodedLength;
            info.nChecks[i] = stages[i].nCheck;
        }
    }
    info.nVertexId = texts[0].Id();
    info.nFragmentId = texts[1].Id();
    info.nGeometryId = texts[2].Id();
    if (info.nVertexId == 0 || info.nFragmentId == 0) return nullptr;
    if (info.nGeometryId == 0) stages[2].pText = nullptr;

    const Obtained<ShaderData> shader =
        ObtainResource(vShaders, holder, info, "", nullptr, [&] { return BuildShader(holder, stages); });
    if (shader.pRecord && !shader.bReused) std::copy(texts, texts + 3, shader.pRecord->texts);
    ClearUnusedResources(holder);
    return shader.pObject;
}

GLShader* ResourceManagerGL::BuildShader(GLContextHolder* holder, ShaderStage (&stages)[3]) {
    // Decoded texts, deleted whatever the outcome.
    std::unique_ptr<char[]> decoded[3];
    for (int i = 0; i < 3; ++i) {
        ShaderStage& stage = stages[i];
        if (!stage.pText) {
            stage.nLength = 0;
            continue;
        }
        // The program takes explicit lengths; 0 stands for a NUL-terminated text.
        if (stage.nLength == 0) stage.nLength = static_cast<int>(std::strlen(stage.pText));
        if (stage.nDecodedLength <= 0) continue;
        int decodedLength = 0;
        decoded[i].reset(ShaderDecoder().DoDecode(stage.pText, stage.nLength, stage.nDecodedLength,
                                                  stage.nCheck, decodedLength));
        // The decoder answers no length for a text whose cells do not form a square.
        const char* rejection = nullptr;
        if (!decoded[i])
            rejection =
                decodedLength == 0 ? "its cells do not form a square" : "its check value does not match";
        // The decoded text holds one byte per whole 4-byte cell of the encoded one.
        const int cells = stage.nLength / 4;
        if (decodedLength > cells) decodedLength = cells;
        if (!rejection && decodedLength <= 0) rejection = "it holds no text";
        if (rejection) {
            GLLogger log(&g_GlobalLogger, "BuildShader");
            LOG_ERROR_MSG(log, "The encoded %s text was rejected: %s", stage.szStage, rejection);
            return nullptr;
        }
        stage.pText = decoded[i].get();
        stage.nLength = decodedLength;
    }

    GLShader* shader = new GLShader;
    if (!shader->Init(holder, stages[0].pText, static_cast<unsigned long>(stages[0].nLength), stages[1].pText,
                      static_cast<unsigned long>(stages[1].nLength), stages[2].pText,
                      static_cast<unsigned long>(stages[2].nLength))) {
        shader->Free();
        delete shader;
        return nullptr;
    }
    return shader;
}

// ---- Framebuffers and render buffers

GLFrameBufferObject* ResourceManagerGL::CreateFBO(GLContextHolder* holder, int width, int height,
                                                  unsigned int format) {
    CCritSectHolder lock(pManagerLock);
    holder = UsableHolder(holder, "CreateFBO");
    if (!holder || width <= 0 || height <= 0) return nullptr;
    ClearUnusedResources(holder);
    const bool isFloat = PixelFormatInfo(format).bFloat;
    auto make = [&]() -> GLFrameBufferObject* {
        // Its creation settles GL's framebuffer state with a texture of its size.
        if (!IsWithinLimits(holder, "Framebuffer", width, height, 0, GL_MAX_TEXTURE_SIZE)) return nullptr;
        return NewWithRetry<GLFrameBufferObject>(
            holder, [&](GLFrameBufferObject& fbo) { return fbo.Init(holder, width, height, isFloat); });
    };
    return ObtainResource(vFBOs, holder, FBOData::InfoRec{width, height, format}, "", nullptr, make).pObject;
}

GLRenderBufferImage* ResourceManagerGL::CreateRenderBufferImage(GLContextHolder* holder,
                                                                unsigned int internalFormat, int width,
                                                                int height, int samples) {
    CCritSectHolder lock(pManagerLock);
    holder = UsableHolder(holder, "CreateRenderBufferImage");
    if (!holder) return nullptr;
    RefreshCaps(holder);
    if (samples != 0 && !ManagerCaps().bEXT_framebuffer_multisample) return nullptr;
    if (width <= 0 || height <= 0 || samples < 0) return nullptr;
    ClearUnusedResources(holder);
    auto make = [&]() -> GLRenderBufferImage* {
        if (!IsWithinLimits(holder, "Render buffer", width, height, samples, GL_MAX_RENDERBUFFER_SIZE_EXT))
            return nullptr;
        return NewWithRetry<GLRenderBufferImage>(holder, [&](GLRenderBufferImage& renderBuffer) {
            return renderBuffer.Init(holder, internalFormat, width, height, samples);
        });
    };
    const RenderBufferData::InfoRec info{width, height, internalFormat, samples};
    return ObtainResource(vRenderBuffers, holder, info, "", nullptr, make).pObject;
}
