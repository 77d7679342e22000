/*
 * Turns a fragment shader file into a chain effect. Load reads the text and keeps the settings;
 * they can be checked only at the first Render, when a built program can list its uniforms.
 * Prepare does that check once and stores the parsed values and packed images. Each Render then
 * asks for the program, sets its inputs, draws into a new texture and hands that texture to the
 * caller.
 */
#include "ShaderFileEffect.h"

#include "PixelPacking.h"
#include "PngFile.h"
#include "ShaderDiagnosis.h"
#include "encoded/quad_vert.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <filesystem>

namespace {

// Drops .enc first and then the remaining extension, so both "ripple.frag" and "ripple.frag.enc"
// give "ripple".
std::string Stem(const std::string& path) {
    std::filesystem::path p(path);
    if (p.extension() == ".enc") p = p.stem();
    return p.stem().string();
}

bool HasUniform(const std::vector<GLShaderUniformInfo>& table, const char* name) {
    for (const GLShaderUniformInfo& u : table)
        if (std::string(u.szName) == name) return true;
    return false;
}

} // namespace

bool ShaderFileEffect::Load(const std::string& path, const std::vector<UniformSetting>& settings,
                            bool everyValueMine, std::string& error) {
    bEveryValueMine = everyValueMine;
    if (!ReadShaderSource(path, source, error)) {
        error = "cannot read the shader " + path + ": " + error;
        return false;
    }
    sName = Stem(path);
    vSettings = settings;
    return true;
}

// The lengths and check values of both stages must belong to exactly these texts. For a plain text
// the decoded length and check are 0, as ReadShaderSource leaves them. The caller frees the
// returned program.
IGLShader* ShaderFileEffect::CreateProgram(const EffectFrame& frame) {
    const ShaderSource& s = source;
    IGLShader* shader = frame.manager->CreateShader(
        frame.context, kQuadVert, s.text.data(), nullptr, kQuadVertLength, static_cast<int>(s.text.size()), 0,
        kQuadVertDecodedLength, s.decodedLength, 0, kQuadVertCheck, s.check, 0, nullptr, 0);
    if (shader && shader->isValid()) return shader;
    if (shader) frame.manager->FreeShader(shader);
    // The diagnosis hands the texts to GL itself, so both stages are decoded first. An empty
    // answer means that GL accepts them, and the failure is then reported as the library's.
    const std::string why =
        DiagnoseShader(PlainText(kQuadVert, kQuadVertLength, kQuadVertDecodedLength), PlainText(s), s.path);
    sFailure = why.empty() ? "the library cannot build a program of " + s.path : why;
    return nullptr;
}

bool ShaderFileEffect::Prepare(IGLShader* shader, PixelFormat format) {
    // The first call, with null, only asks for the count; the second fills a table of that size.
    const int count = shader->UniformParamsNames(nullptr);
    std::vector<GLShaderUniformInfo> table(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0) shader->UniformParamsNames(table.data());

    for (const UniformSetting& setting : vSettings) {
        UniformValue value;
        std::string error;
        // The tests below recognise a missing uniform by the start of the error text, "has no
        // uniform". Changing that wording in ParseUniformValue would turn settings meant for
        // another shader into failures. Other errors, such as a malformed value, stop the chain in
        // either case.
        if (!ParseUniformValue(table, setting.name, setting.value, value, error)) {
            // With several shader effects, each takes the values of the uniforms it has.
            if (!bEveryValueMine && error.rfind("has no uniform", 0) == 0) continue;
            sFailure = "--set " + setting.name + "=" + setting.value + ": " +
                       (error.rfind("has no uniform", 0) == 0 ? source.path + " " : "") + error;
            return false;
        }
        if (!value.imagePath.empty()) {
            Image image;
            RgbaImage rgba;
            int depth = 0;
            if (!PngFile::Read(value.imagePath, rgba, depth, error)) {
                sFailure = "--set " + setting.name + ": cannot read " + value.imagePath + ": " + error;
                return false;
            }
            image.uniform = value.name;
            // The index keeps names apart when one file serves two uniforms: a.png given twice
            // becomes "gantry-render 0 a.png" and "gantry-render 1 a.png".
            image.cacheName = "gantry-render " + std::to_string(vImages.size()) + " " + value.imagePath;
            // Packed once, for the format of the first frame. Later frames upload under
            // src.eFormat, so the format has to stay the same for the life of the effect.
            image.pixels = PixelPacking::Pack(rgba, format);
            image.width = rgba.width;
            image.height = rgba.height;
            vImages.push_back(image);
        }
        vValues.push_back(value);
    }
    // Every sampler needs an image, or it would read whatever unit 0 holds.
    for (const GLShaderUniformInfo& u : table) {
        if (u.nType != GL_SAMPLER_2D || std::string(u.szName) == "uSource") continue;
        bool given = false;
        for (const Image& image : vImages)
            given = given || image.uniform == u.szName;
        if (!given) {
            sFailure = source.path + ": the sampler '" + u.szName + "' has no image; give one with --set " +
                       u.szName + "=FILE.png";
            return false;
        }
    }
    // Set only after every check has passed, so later frames skip the parsing and file reading.
    bPrepared = true;
    return true;
}

bool ShaderFileEffect::SetInputs(const EffectFrame& frame, IGLShader* shader,
                                 std::vector<TextureParams>& images) {
    const TextureParams& src = frame.source;
    const int count = shader->UniformParamsNames(nullptr);
    std::vector<GLShaderUniformInfo> table(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0) shader->UniformParamsNames(table.data());

    // A uniform the program lacks is no error: a shader that ignores uSource or uPhase still
    // renders. In the lines below "&& ok" stands last, so each setter still runs after an earlier
    // one has failed.
    bool ok = !HasUniform(table, "uSource") || shader->SetTex2D("uSource", src.pTexture);
    if (HasUniform(table, "uSize"))
        ok =
            shader->SetFloat2("uSize", static_cast<float>(src.nWidth), static_cast<float>(src.nHeight)) && ok;
    if (HasUniform(table, "uPhase")) ok = shader->SetFloat1("uPhase", static_cast<float>(frame.phase)) && ok;
    for (const UniformValue& value : vValues)
        if (value.imagePath.empty()) ok = ApplyUniformValue(shader, value) && ok;
    for (Image& image : vImages) {
        // Named: uploaded at the first frame, then handed back from the cache as it is.
        bool needInit = false;
        TextureParams texture =
            frame.manager->CreateTexture(frame.context, image.cacheName.c_str(), image.width, image.height,
                                         src.eFormat, image.pixels.data(), 0, false, &needInit);
        // Stored before the texture is tested, so Render hands back even one that could not be
        // made.
        images.push_back(texture);
        ok = texture.pTexture && shader->SetTex2D(image.uniform.c_str(), texture.pTexture) && ok;
    }
    if (!ok) sFailure = "cannot set the inputs of " + source.path;
    return ok;
}

// On success the caller owns result; on failure result stays empty and the target is freed here.
// The source texture belongs to the caller throughout.
bool ShaderFileEffect::Render(const EffectFrame& frame, TextureParams& result) {
    result = TextureParams();
    IResourceManagerGLCreateTextureEx* manager = frame.manager;
    const TextureParams& src = frame.source;
    IGLShader* shader = CreateProgram(frame);
    if (!shader) return false;
    if (!bPrepared && !Prepare(shader, src.eFormat)) {
        manager->FreeShader(shader);
        return false;
    }
    TextureParams target = manager->CreateTexture(frame.context, nullptr, src.nWidth, src.nHeight,
                                                  src.eFormat, nullptr, 0, false, nullptr);
    std::vector<TextureParams> images;
    // Must precede SetInputs and the draw, which go to whatever target is bound. The viewport is
    // then set to the target's size so that the quad covers all of it.
    bool ok = target.pTexture && manager->SetRenderTarget(frame.context, &target, 0, false, false);
    if (!ok)
        sFailure = "cannot render into a texture of " + std::to_string(src.nWidth) + "x" +
                   std::to_string(src.nHeight);
    if (ok) {
        glViewport(0, 0, target.nWidth, target.nHeight);
        frame.context->BindShader(shader);
        ok = SetInputs(frame, shader, images);
        if (ok) quad.Draw(frame.context->ARB());
    }
    // The images are released only after the draw that samples them.
    for (TextureParams& image : images)
        manager->FreeTexture(image);
    manager->FreeShader(shader);
    if (ok)
        result = target;
    else
        manager->FreeTexture(target);
    return ok;
}
