// Renders a frame by uploading its pixels to a texture, passing it through blur, grade and card,
// and reading the result back. The image moves from input to across and down (the two blur
// passes), then to graded, then through the multisampled framebuffer to card. RenderFrame drives
// this on a FrameObjects set, either the member that survives between calls or a local one, which
// Build fills and Destroy empties. Load has to come before the first frame, because Build compiles
// the texts it reads. The define precedes the includes because glext.h declares its functions only
// when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include "RawGLChain.h"

#include "BlurEffect.h"
#include "CardEffect.h"
#include "GradeEffect.h"

#include <GL/glext.h>

#include <fstream>
#include <sstream>

namespace {

// False only when the file cannot be opened, and text is then left as it was.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The compile status is not read here: a stage that did not compile makes the link fail, which
// BuildProgram detects.
GLuint Compile(GLenum stage, const std::string& text) {
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

} // namespace

// In PerFrame mode the kept set is never built, so Destroy returns before any GL call.
RawGLChain::~RawGLChain() {
    Destroy(kept);
}

// Asks GL once per name and program. A name the program lacks is remembered too, as -1, which the
// glUniform calls ignore. The list belongs to one linked program, so Destroy drops both together
// and PerFrame looks everything up again in each frame.
GLint RawGLChain::Program::Uniform(const char* name) {
    for (const auto& known : locations)
        if (known.first == name) return known.second;
    const GLint location = glGetUniformLocation(id, name);
    locations.emplace_back(name, location);
    return location;
}

bool RawGLChain::Load(const std::string& folder, std::string& error) {
    const struct {
        const char* name;
        std::string* text;
    } files[] = {{"quad.vert", &quadVert},
                 {"blur.frag", &blurFrag},
                 {"grade.frag", &gradeFrag},
                 {"card.vert", &cardVert},
                 {"card.frag", &cardFrag}};
    // Stops at the first file that cannot be read; texts read before it stay in their members.
    for (const auto& f : files)
        if (!ReadText(folder + "/" + f.name, *f.text)) {
            error = "cannot read " + folder + "/" + f.name;
            return false;
        }
    return true;
}

GLuint RawGLChain::BuildProgram(const std::string& vertex, const std::string& fragment) {
    const GLuint program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex), fs = Compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and disappear with the program, so
    // deleting the program later is enough.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Leaves the new texture bound. Null pixels allocate storage with undefined content, which suits a
// target that is drawn over completely. Pixels of four bytes keep every row at the default
// four-byte alignment, so no padding is expected between rows.
GLuint RawGLChain::MakeTexture(int width, int height, const void* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    // The default minifying filter needs mipmaps; with the single level made here the texture
    // would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// The new framebuffer stays bound on return; Build unbinds it at its end.
RawGLChain::Target RawGLChain::MakeTarget(int width, int height) {
    Target t;
    t.texture = MakeTexture(width, height, nullptr);
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    return t;
}

// On failure the objects made so far stay in f, and the caller has to pass it to Destroy. The
// recorded sides let RenderFrame notice a change of size.
bool RawGLChain::Build(FrameObjects& f, const uint8_t* pixels, int width, int height) {
    f.width = width;
    f.height = height;
    // A nonzero input is the mark of a built set, tested by both RenderFrame and Destroy.
    f.input = MakeTexture(width, height, pixels);
    f.across = MakeTarget(width, height);
    f.down = MakeTarget(width, height);
    f.graded = MakeTarget(width, height);
    f.card = MakeTarget(width, height);

    glGenRenderbuffers(2, f.renderBuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, f.renderBuffers[0]);
    // Colour and depth need the same number of samples and the same size, or the framebuffer is
    // incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, CardEffect::kSamples, GL_RGBA, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, f.renderBuffers[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, CardEffect::kSamples, GL_DEPTH_COMPONENT, width,
                                     height);
    glGenFramebuffers(1, &f.multisampled);
    glBindFramebuffer(GL_FRAMEBUFFER, f.multisampled);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.renderBuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, f.renderBuffers[1]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    f.blur = Program{BuildProgram(quadVert, blurFrag), {}};
    f.grade = Program{BuildProgram(quadVert, gradeFrag), {}};
    f.cardProgram = Program{BuildProgram(cardVert, cardFrag), {}};
    CardEffect::BuildCardMesh(f.mesh, static_cast<float>(width) / static_cast<float>(height));
    // BuildProgram gives 0 for a failed link, so one failed program fails the whole set.
    return f.blur.id && f.grade.id && f.cardProgram.id;
}

// Resets every name after deleting it, so a second call does nothing and the set can be built
// again. After a failed Build some programs may be 0, which glDeleteProgram ignores.
void RawGLChain::Destroy(FrameObjects& f) {
    if (!f.input) return;
    for (const Target* t : {&f.across, &f.down, &f.graded, &f.card}) {
        glDeleteFramebuffers(1, &t->framebuffer);
        glDeleteTextures(1, &t->texture);
    }
    glDeleteTextures(1, &f.input);
    glDeleteFramebuffers(1, &f.multisampled);
    glDeleteRenderbuffers(2, f.renderBuffers);
    for (const Program* p : {&f.blur, &f.grade, &f.cardProgram})
        glDeleteProgram(p->id);
    f.input = f.multisampled = 0;
    f.across = f.down = f.graded = f.card = Target();
    f.renderBuffers[0] = f.renderBuffers[1] = 0;
    f.blur = f.grade = f.cardProgram = Program();
    f.mesh.Clear();
}

// The corners run left to right, lower pair first, as a strip of two triangles needs. The arrays
// are read from client memory, so no buffer may be bound to GL_ARRAY_BUFFER.
void RawGLChain::DrawQuad() {
    static const float positions[4][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}};
    static const float texCoords[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, positions);
    glTexCoordPointer(4, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// A separable blur: the first pass samples along rows into across, the second along columns into
// down. Two targets are needed because a texture must not be sampled while it is being drawn to.
void RawGLChain::Blur(FrameObjects& f, double phase) {
    Program& program = f.blur;
    const BlurEffect::Params p = BlurEffect::At(phase, 6);
    glUseProgram(program.id);
    // Texture unit 0, the one the glBindTexture calls act on as long as the context's active unit
    // is the default.
    glUniform1i(program.Uniform("uSource"), 0);
    glUniform1i(program.Uniform("uRadius"), p.radius);
    glUniform1f(program.Uniform("uSigma"), p.sigma);
    const GLint step = program.Uniform("uStep");
    glViewport(0, 0, f.width, f.height);

    glBindFramebuffer(GL_FRAMEBUFFER, f.across.framebuffer);
    glBindTexture(GL_TEXTURE_2D, f.input);
    // The step is one texel in texture coordinates: at a width of 1920 it is 1/1920 across and 0
    // down.
    glUniform2f(step, 1.0f / static_cast<float>(f.width), 0.0f);
    DrawQuad();
    glBindFramebuffer(GL_FRAMEBUFFER, f.down.framebuffer);
    glBindTexture(GL_TEXTURE_2D, f.across.texture);
    glUniform2f(step, 0.0f, 1.0f / static_cast<float>(f.height));
    DrawQuad();
    glUseProgram(0);
}

// Reads what Blur left in down, so it must run after it in the same frame.
void RawGLChain::Grade(FrameObjects& f, double phase) {
    Program& program = f.grade;
    const GradeEffect::Params p = GradeEffect::At(phase);
    glUseProgram(program.id);
    glUniform1i(program.Uniform("uSource"), 0);
    glUniform3fv(program.Uniform("uLift"), 1, p.lift);
    glUniform3fv(program.Uniform("uGamma"), 1, p.gamma);
    glUniform3fv(program.Uniform("uGain"), 1, p.gain);
    glUniform1f(program.Uniform("uSaturation"), p.saturation);
    glUniform2fv(program.Uniform("uCenter"), 1, p.center);
    glUniform1f(program.Uniform("uAspect"), static_cast<float>(f.width) / static_cast<float>(f.height));
    glUniform1f(program.Uniform("uInner"), p.inner);
    glUniform1f(program.Uniform("uOuter"), p.outer);
    glUniform1f(program.Uniform("uAmount"), p.amount);
    glViewport(0, 0, f.width, f.height);
    glBindFramebuffer(GL_FRAMEBUFFER, f.graded.framebuffer);
    glBindTexture(GL_TEXTURE_2D, f.down.texture);
    DrawQuad();
    glUseProgram(0);
}

void RawGLChain::Card(FrameObjects& f, double phase) {
    Program& program = f.cardProgram;
    glBindFramebuffer(GL_FRAMEBUFFER, f.multisampled);
    glViewport(0, 0, f.width, f.height);
    glClearColor(CardEffect::kBackground[0], CardEffect::kBackground[1], CardEffect::kBackground[2], 1.0f);
    // Kept buffers still hold the previous frame; without this its depths could hide the new card
    // and its colours would show around it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(program.id);
    glUniform1i(program.Uniform("uSource"), 0);
    float matrix[16];
    const float aspect = static_cast<float>(f.width) / static_cast<float>(f.height);
    CardEffect::ModelViewProjection(phase, aspect, matrix);
    glUniformMatrix4fv(program.Uniform("uModelViewProjection"), 1, GL_FALSE, matrix);
    glBindTexture(GL_TEXTURE_2D, f.graded.texture);
    // The transformed card samples between texel centres, hence linear filtering. Filters belong
    // to the texture object, and graded stays bound until the end of the drawing, so the resets
    // below reach it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    const GLMesh::SubMesh* card = f.mesh.GetSubMesh(0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, card->pPositions);
    glTexCoordPointer(4, GL_FLOAT, 0, card->pTexCoords);
    glColorPointer(4, GL_FLOAT, 0, card->pColors);
    glDrawArrays(card->nMode, 0, static_cast<GLsizei>(card->nCount));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
    // The graded texture is sampled by the next frame's card only: give it back as it came.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Multisampled pixels cannot be read back directly. The blit resolves them into the
    // single-sample card texture, which requires source and destination rectangles of equal size.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f.multisampled);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f.card.framebuffer);
    glBlitFramebuffer(0, 0, f.width, f.height, 0, 0, f.width, f.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Returns false without touching out when the objects cannot be built; after a GL error out has
// already been resized.
bool RawGLChain::RenderFrame(const uint8_t* pixels, int width, int height, double phase,
                             std::vector<uint8_t>& out) {
    FrameObjects perFrame;
    FrameObjects& f = eObjects == Objects::Kept ? kept : perFrame;
    // Textures and buffers have fixed sides, so a kept set of another size is dropped and built
    // anew below.
    if (f.input && (f.width != width || f.height != height)) Destroy(f);
    if (!f.input) {
        if (!Build(f, pixels, width, height)) {
            Destroy(f);
            return false;
        }
    } else {
        glBindTexture(GL_TEXTURE_2D, f.input);
        // Replaces the content of the existing storage, so a kept texture is not allocated again.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    }

    Blur(f, phase);
    Grade(f, phase);
    Card(f, phase);

    // Build made textures of these sides, so neither is negative.
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, f.card.framebuffer);
    // The same layout as the upload, so out has the byte order of pixels; 1920 x 1080 gives
    // 8,294,400 bytes. The call waits for the drawing to finish, so a timed frame includes it.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    if (eObjects == Objects::PerFrame) Destroy(f);
    // Also reports an error left pending by earlier GL calls in this context, as GL keeps it until
    // it is asked for.
    return glGetError() == GL_NO_ERROR;
}
