// Handing out GL objects: every creation first looks for an idle pooled object that
// matches the request and makes a new one only when there is none.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <cstring>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "Common/OpenGLHelpers/GLTexture.h"
#include "Common/OpenGLHelpers/ShaderDecoder.h"

namespace {

TextureParams EmptyTextureParams() {
    TextureParams params;
    std::memset(&params, 0, sizeof(params));
    return params;
}

// A wrapper that names no context cannot make anything: its GL calls would go to
// whatever context happens to be current.
GLContextHolder* UsableHolder(IGLContext* context) {
    GLContextHolder* holder = static_cast<GLContextHolder*>(context);
    return holder && holder->GetContext().cglContext ? holder : nullptr;
}

void RefuseRequest(bool* pbNeedInit) {
    if (pbNeedInit) *pbNeedInit = true;
}

// The upload form of a pixel format: the ALT formats upload like their plain forms.
PixelFormat UploadFormat(PixelFormat format) {
    if (format == PF_BGRA8_ALT) return PF_BGRA8;
    if (format == PF_BGRA32F_ALT) return PF_BGRA32F;
    return format;
}

} // namespace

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
    CCritSectHolder lock(pManagerLock);
    ShowDynamicLogWarningDialog(bDynamicLogWarningShown);
    ClearGLErrors();
    GLContextHolder* holder = UsableHolder(context);
    if (!holder || width <= 0 || height <= 0) {
        RefuseRequest(pbNeedInit);
        return EmptyTextureParams();
    }

    GLLogger log(&g_GlobalLogger, "CreateTexture", holder->GetContext());
    RefreshCaps(holder);
    ClearUnusedResources(holder);
    if (!name) name = "";

    const TextureData::InfoRec info{width, height, format};
    GLTexture* texture = nullptr;
    const bool reused =
        FindUnusedResource(vTextures, texture, SharedContextFromCurContext(holder), info, name, pbNeedInit);
    if (reused)
        holder->SetActiveTextureStage(texture->Bind());
    else
        texture = CreateVoidTextureAndBindIt(holder, width, height, 4, PixelFormatToGPUBitsCount(format));

    // A texture that came back under its cache name keeps the contents it was given.
    if (data && (!reused || name[0] == '\0')) texture->SetData(UploadFormat(format), data, stride);

    if (!reused) {
        TextureData record;
        record.info = info;
        record.pObject = texture;
        AddRecord(vTextures, record, holder, name);
    }

    texture->SetFilter(GL_NEAREST);
    texture->SetWrapping(GL_CLAMP_TO_EDGE);
    CheckGLErrors();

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

GLTexture* ResourceManagerGL::CreateVoidTextureAndBindIt(GLContextHolder* holder, int width, int height,
                                                         int /*channels*/, int bits) {
    const unsigned int internalFormat = bits == 32 ? GL_RGBA32F_ARB : bits == 16 ? GL_RGBA16F_ARB : GL_RGBA8;
    GLTexture* texture = new GLTexture;
    if (!texture->Init(holder, internalFormat, width, height)) {
        // Most often out of video memory: give the idle objects back and try once more.
        texture->Free();
        IResourceManagerGL2* self = this;
        self->ClearUnusedResourcesFromCache(holder, 0xFF);
        texture->Init(holder, internalFormat, width, height);
    }
    return texture;
}

IGLTexture2* ResourceManagerGL::WrapExternalTexture(IGLContext* context, unsigned int textureName) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context);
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
    GLContextHolder* holder = UsableHolder(context);
    if (!holder || size < 0) {
        RefuseRequest(pbNeedInit);
        return nullptr;
    }
    RefreshCaps(holder);
    ClearUnusedResources(holder);
    if (!name) name = "";

    const BufferData::InfoRec info{size, usage};
    GLBuffer* buffer = nullptr;
    if (FindUnusedResource(vBuffers, buffer, SharedContextFromCurContext(holder), info, name, pbNeedInit))
        return buffer;

    // New buffers have undefined contents: the caller fills them.
    buffer = new GLBuffer;
    if (!buffer->Init(holder, usage, static_cast<unsigned int>(size), nullptr)) {
        buffer->Free();
        IResourceManagerGL2* self = this;
        self->ClearUnusedResourcesFromCache(holder, 0xFF);
        buffer->Init(holder, usage, static_cast<unsigned int>(size), nullptr);
    }
    BufferData record;
    record.info = info;
    record.pObject = buffer;
    AddRecord(vBuffers, record, holder, name);
    return buffer;
}

IGLQueryObject* ResourceManagerGL::CreateQueryObject(IGLContext* context, const char* name,
                                                     bool* pbNeedInit) {
    CCritSectHolder lock(pManagerLock);
    GLContextHolder* holder = UsableHolder(context);
    if (!holder) {
        RefuseRequest(pbNeedInit);
        return nullptr;
    }
    RefreshCaps(holder);
    ClearUnusedResources(holder);
    if (!name) name = "";

    GLQueryObject* query = nullptr;
    if (FindUnusedResource(vQueries, query, SharedContextFromCurContext(holder), QueryObjectData::InfoRec{},
                           name, pbNeedInit))
        return query;

    query = new GLQueryObject;
    if (!query->Init(holder)) {
        IResourceManagerGL2* self = this;
        self->ClearUnusedResourcesFromCache(holder, 0xFF);
        query->Init(holder);
    }
    QueryObjectData record;
    record.pObject = query;
    AddRecord(vQueries, record, holder, name);
    return query;
}

// ---- Shader programs

IGLShader* ResourceManagerGL::CreateShader(IGLContext* context, const char* vertexSource,
                                           const char* fragmentSource, const char* geometrySource,
                                           int vertexLength, int fragmentLength, int geometryLength,
                                           int vertexDecodedLength, int fragmentDecodedLength,
                                           int geometryDecodedLength, long long vertexCheck,
                                           long long fragmentCheck, long long geometryCheck,
                                           char* /*unusedText*/, int /*unusedValue*/) {
    GLContextHolder* holder = UsableHolder(context);
    if (!holder) return nullptr;
    GLLogger log(&g_GlobalLogger, "CreateShader", holder->GetContext());
    CCritSectHolder lock(pManagerLock);
    RefreshCaps(holder);

    if (vertexLength < 0 || fragmentLength < 0 || geometryLength < 0) return nullptr;
    // Identities of the texts as the caller passed them, still encoded.
    const ShaderData::InfoRec info{GetCodeID(vertexSource, vertexLength),
                                   GetCodeID(fragmentSource, fragmentLength),
                                   GetCodeID(geometrySource, geometryLength)};
    if (info.nVertexId == 0 || info.nFragmentId == 0) return nullptr;

    GLShader* shader = nullptr;
    if (!FindUnusedResource(vShaders, shader, SharedContextFromCurContext(holder), info, "", nullptr)) {
        struct Stage {
            const char* text;
            int length;
            int decodedLength;
            long long check;
            char* decoded;
        };
        Stage stages[3] = {
            {vertexSource, vertexLength, vertexDecodedLength, vertexCheck, nullptr},
            {fragmentSource, fragmentLength, fragmentDecodedLength, fragmentCheck, nullptr},
            {info.nGeometryId ? geometrySource : nullptr, geometryLength, geometryDecodedLength,
             geometryCheck, nullptr},
        };
        bool rejected = false;
        for (Stage& stage : stages) {
            if (!stage.text) {
                stage.length = 0;
                continue;
            }
            // The program takes explicit lengths; 0 stands for a NUL-terminated text.
            if (stage.length == 0) stage.length = static_cast<int>(std::strlen(stage.text));
            if (stage.decodedLength <= 0) continue;
            int decodedLength = 0;
            stage.decoded = ShaderDecoder().DoDecode(stage.text, stage.length, stage.decodedLength,
                                                     stage.check, decodedLength);
            // The decoded text holds one byte per whole 4-byte cell of the encoded one.
            const int cells = stage.length / 4;
            if (decodedLength > cells) decodedLength = cells;
            if (!stage.decoded || decodedLength <= 0) {
                rejected = true;
                break;
            }
            stage.text = stage.decoded;
            stage.length = decodedLength;
        }

        if (!rejected) {
            shader = new GLShader;
            if (shader->Init(holder, stages[0].text, static_cast<unsigned long>(stages[0].length),
                             stages[1].text, static_cast<unsigned long>(stages[1].length), stages[2].text,
                             static_cast<unsigned long>(stages[2].length))) {
                ShaderData record;
                record.info = info;
                record.pObject = shader;
                AddRecord(vShaders, record, holder, "");
            } else {
                shader->Free();
                delete shader;
                shader = nullptr;
            }
        }
        for (Stage& stage : stages)
            delete[] stage.decoded;
    }

    ClearUnusedResources(holder);
    return shader;
}

// ---- Framebuffers and render buffers

GLFrameBufferObject* ResourceManagerGL::CreateFBO(GLContextHolder* holder, int width, int height,
                                                  unsigned int format) {
    CCritSectHolder lock(pManagerLock);
    holder = UsableHolder(holder);
    if (!holder || width <= 0 || height <= 0) return nullptr;
    ClearUnusedResources(holder);

    const FBOData::InfoRec info{width, height, format};
    GLFrameBufferObject* fbo = nullptr;
    if (FindUnusedResource(vFBOs, fbo, SharedContextFromCurContext(holder), info, "", nullptr)) return fbo;

    const bool isFloat = PixelFormatToCPUBytesCount(format) == 16;
    fbo = new GLFrameBufferObject;
    if (!fbo->Init(holder, width, height, isFloat)) {
        fbo->Free();
        IResourceManagerGL2* self = this;
        self->ClearUnusedResourcesFromCache(holder, 0xFF);
        fbo->Init(holder, width, height, isFloat);
    }
    FBOData record;
    record.info = info;
    record.pObject = fbo;
    AddRecord(vFBOs, record, holder, "");
    return fbo;
}

GLRenderBufferImage* ResourceManagerGL::CreateRenderBufferImage(GLContextHolder* holder,
                                                                unsigned int internalFormat, int width,
                                                                int height, int samples) {
    CCritSectHolder lock(pManagerLock);
    holder = UsableHolder(holder);
    if (!holder) return nullptr;
    RefreshCaps(holder);
    if (samples != 0 && !ManagerCaps().bEXT_framebuffer_multisample) return nullptr;
    if (width <= 0 || height <= 0 || samples < 0) return nullptr;
    ClearUnusedResources(holder);

    const RenderBufferData::InfoRec info{width, height, internalFormat, samples};
    GLRenderBufferImage* renderBuffer = nullptr;
    if (FindUnusedResource(vRenderBuffers, renderBuffer, SharedContextFromCurContext(holder), info, "",
                           nullptr))
        return renderBuffer;

    renderBuffer = new GLRenderBufferImage;
    if (!renderBuffer->Init(holder, internalFormat, width, height, samples)) {
        renderBuffer->Free();
        IResourceManagerGL2* self = this;
        self->ClearUnusedResourcesFromCache(holder, 0xFF);
        renderBuffer->Init(holder, internalFormat, width, height, samples);
    }
    RenderBufferData record;
    record.info = info;
    record.pObject = renderBuffer;
    AddRecord(vRenderBuffers, record, holder, "");
    return renderBuffer;
}
