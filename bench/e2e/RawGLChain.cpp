#define GL_GLEXT_PROTOTYPES 1
#include "RawGLChain.h"

#include "BlurEffect.h"
#include "CardEffect.h"
#include "GradeEffect.h"

#include <GL/glext.h>

#include <fstream>
#include <sstream>

namespace {

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

GLuint Compile(GLenum stage, const std::string& text) {
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

} // namespace

bool RawGLChain::Load(const std::string& folder, std::string& error) {
    const struct {
        const char* name;
        std::string* text;
    } files[] = {{"quad.vert", &quadVert},
                 {"blur.frag", &blurFrag},
                 {"grade.frag", &gradeFrag},
                 {"card.vert", &cardVert},
                 {"card.frag", &cardFrag}};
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

GLuint RawGLChain::MakeTexture(int width, int height, const void* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

RawGLChain::Target RawGLChain::MakeTarget(int width, int height) {
    Target t;
    t.texture = MakeTexture(width, height, nullptr);
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    return t;
}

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

void RawGLChain::Blur(GLuint source, const Target& across, const Target& down, int width, int height,
                      double phase) {
    const GLuint program = BuildProgram(quadVert, blurFrag);
    const BlurEffect::Params p = BlurEffect::At(phase, 6);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uSource"), 0);
    glUniform1i(glGetUniformLocation(program, "uRadius"), p.radius);
    glUniform1f(glGetUniformLocation(program, "uSigma"), p.sigma);
    const GLint step = glGetUniformLocation(program, "uStep");
    glViewport(0, 0, width, height);

    glBindFramebuffer(GL_FRAMEBUFFER, across.framebuffer);
    glBindTexture(GL_TEXTURE_2D, source);
    glUniform2f(step, 1.0f / width, 0.0f);
    DrawQuad();
    glBindFramebuffer(GL_FRAMEBUFFER, down.framebuffer);
    glBindTexture(GL_TEXTURE_2D, across.texture);
    glUniform2f(step, 0.0f, 1.0f / height);
    DrawQuad();
    glUseProgram(0);
    glDeleteProgram(program);
}

void RawGLChain::Grade(GLuint source, const Target& target, int width, int height, double phase) {
    const GLuint program = BuildProgram(quadVert, gradeFrag);
    const GradeEffect::Params p = GradeEffect::At(phase);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uSource"), 0);
    glUniform3fv(glGetUniformLocation(program, "uLift"), 1, p.lift);
    glUniform3fv(glGetUniformLocation(program, "uGamma"), 1, p.gamma);
    glUniform3fv(glGetUniformLocation(program, "uGain"), 1, p.gain);
    glUniform1f(glGetUniformLocation(program, "uSaturation"), p.saturation);
    glUniform2fv(glGetUniformLocation(program, "uCenter"), 1, p.center);
    glUniform1f(glGetUniformLocation(program, "uAspect"), static_cast<float>(width) / height);
    glUniform1f(glGetUniformLocation(program, "uInner"), p.inner);
    glUniform1f(glGetUniformLocation(program, "uOuter"), p.outer);
    glUniform1f(glGetUniformLocation(program, "uAmount"), p.amount);
    glViewport(0, 0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glBindTexture(GL_TEXTURE_2D, source);
    DrawQuad();
    glUseProgram(0);
    glDeleteProgram(program);
}

void RawGLChain::Card(GLuint source, const Target& target, int width, int height, double phase) {
    const GLuint program = BuildProgram(cardVert, cardFrag);
    GLuint buffers[2] = {};
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, CardEffect::kSamples, GL_RGBA, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, CardEffect::kSamples, GL_DEPTH_COMPONENT, width,
                                     height);
    GLuint multisampled = 0;
    glGenFramebuffers(1, &multisampled);
    glBindFramebuffer(GL_FRAMEBUFFER, multisampled);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);

    glViewport(0, 0, width, height);
    glClearColor(CardEffect::kBackground[0], CardEffect::kBackground[1], CardEffect::kBackground[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uSource"), 0);
    float matrix[16];
    const float aspect = static_cast<float>(width) / height;
    CardEffect::ModelViewProjection(phase, aspect, matrix);
    glUniformMatrix4fv(glGetUniformLocation(program, "uModelViewProjection"), 1, GL_FALSE, matrix);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // The card's geometry, rebuilt each frame as everything else is.
    GLMesh mesh;
    CardEffect::BuildCardMesh(mesh, aspect);
    const GLMesh::SubMesh* card = mesh.GetSubMesh(0);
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

    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &multisampled);
    glDeleteRenderbuffers(2, buffers);
    glDeleteProgram(program);
}

bool RawGLChain::RenderFrame(const uint8_t* pixels, int width, int height, double phase,
                             std::vector<uint8_t>& out) {
    const GLuint input = MakeTexture(width, height, pixels);
    const Target across = MakeTarget(width, height), down = MakeTarget(width, height);
    const Target graded = MakeTarget(width, height), card = MakeTarget(width, height);

    Blur(input, across, down, width, height, phase);
    Grade(down.texture, graded, width, height, phase);
    Card(graded.texture, card, width, height, phase);

    out.resize(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, card.framebuffer);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    for (const Target* t : {&across, &down, &graded, &card}) {
        glDeleteFramebuffers(1, &t->framebuffer);
        glDeleteTextures(1, &t->texture);
    }
    glDeleteTextures(1, &input);
    return glGetError() == GL_NO_ERROR;
}
