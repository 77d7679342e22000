#include "CardEffect.h"

#include "EncodedProgram.h"
#include "encoded/card_frag.h"
#include "encoded/card_vert.h"

#include <GL/gl.h>

#include <cmath>

namespace {

const EncodedText kVertex = {kCardVert, kCardVertLength, kCardVertDecodedLength, kCardVertCheck};
const EncodedText kFragment = {kCardFrag, kCardFragLength, kCardFragDecodedLength, kCardFragCheck};
const double kPi = 3.141592653589793;

// Column-order 4 x 4 matrices.
void Identity(double m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void Multiply(const double a[16], const double b[16], double out[16]) {
    double r[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = sum;
        }
    for (int i = 0; i < 16; ++i)
        out[i] = r[i];
}

void RotationX(double radians, double m[16]) {
    Identity(m);
    m[5] = std::cos(radians);
    m[6] = std::sin(radians);
    m[9] = -std::sin(radians);
    m[10] = std::cos(radians);
}

void RotationY(double radians, double m[16]) {
    Identity(m);
    m[0] = std::cos(radians);
    m[2] = -std::sin(radians);
    m[8] = std::sin(radians);
    m[10] = std::cos(radians);
}

void Perspective(double fovY, double aspect, double zNear, double zFar, double m[16]) {
    const double f = 1.0 / std::tan(fovY / 2.0);
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0;
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
}

} // namespace

const float CardEffect::kHalfHeight = 0.5f;
const float CardEffect::kHalfDepth = 0.02f;
const float CardEffect::kBackground[3] = {0.08f, 0.09f, 0.11f};

void CardEffect::ModelViewProjection(double phase, float aspect, float matrix[16]) {
    double projection[16], view[16], pitch[16], yaw[16], m[16];
    Perspective(36.0 * kPi / 180.0, aspect, 1.0, 10.0, projection);
    // GL's row 0 is the bottom row; the image's row 0 is its top, so y is turned over.
    projection[1] = -projection[1];
    projection[5] = -projection[5];
    Identity(view);
    view[14] = -3.6;
    RotationX(12.0 * kPi / 180.0, pitch);
    RotationY((25.0 + 360.0 * phase) * kPi / 180.0, yaw);
    Multiply(projection, view, m);
    Multiply(m, pitch, m);
    Multiply(m, yaw, m);
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(m[i]);
}

CardEffect::CardEffect() : fMeshAspect(0.0f) {}

// Two large faces showing the image (the back one darker and seen mirrored, as through
// the card) and four narrow edges in a flat grey.
void CardEffect::BuildCardMesh(GLMesh& mesh, float aspect) {
    mesh.Clear();
    const float x = kHalfHeight * aspect, y = kHalfHeight, z = kHalfDepth;
    mesh.Begin(GL_TRIANGLES, false, true, true, false);
    struct Corner {
        float x, y, s, t;
    };
    // Texture t runs from 0 at the top (y > 0), the image's first row.
    const Corner face[6] = {{-x, -y, 0, 1}, {x, -y, 1, 1}, {x, y, 1, 0},
                            {-x, -y, 0, 1}, {x, y, 1, 0},  {-x, y, 0, 0}};
    mesh.Color(1, 1, 1, 1);
    for (int i = 0; i < 6; ++i) {
        mesh.Texture(face[i].s, face[i].t, 0, 1);
        mesh.Vertex(face[i].x, face[i].y, z, 1);
    }
    mesh.Color(0.55f, 0.55f, 0.6f, 1);
    for (int i = 0; i < 6; ++i) {
        mesh.Texture(face[i].s, face[i].t, 0, 1);
        mesh.Vertex(face[i].x, face[i].y, -z, 1);
    }
    // Edges: each a rectangle between the front and the back outline.
    const float outline[5][2] = {{-x, -y}, {x, -y}, {x, y}, {-x, y}, {-x, -y}};
    mesh.Color(0.32f, 0.33f, 0.36f, 0);
    mesh.Texture(0, 0, 0, 1);
    for (int e = 0; e < 4; ++e) {
        const float* a = outline[e];
        const float* b = outline[e + 1];
        const float quad[6][3] = {{a[0], a[1], z}, {b[0], b[1], z},  {b[0], b[1], -z},
                                  {a[0], a[1], z}, {b[0], b[1], -z}, {a[0], a[1], -z}};
        for (int i = 0; i < 6; ++i)
            mesh.Vertex(quad[i][0], quad[i][1], quad[i][2], 1);
    }
    mesh.End();
}

bool CardEffect::Render(const EffectFrame& frame, TextureParams& result) {
    result = TextureParams();
    IResourceManagerGLCreateTextureEx* manager = frame.manager;
    const TextureParams& source = frame.source;
    const float aspect = static_cast<float>(source.nWidth) / static_cast<float>(source.nHeight);
    if (aspect != fMeshAspect) {
        BuildCardMesh(mesh, aspect);
        fMeshAspect = aspect;
    }

    IGLShader* shader = CreateEncodedProgram(manager, frame.context, kVertex, kFragment);
    if (!shader) return false;
    TextureParams target = manager->CreateTexture(frame.context, 0, source.nWidth, source.nHeight,
                                                  source.eFormat, 0, 0, false, 0);

    // The pooled 4-sample colour buffer and depth buffer of the target's size; the depth
    // buffer comes cleared. A driver without 4-sample render buffers (the library refuses
    // the target there) gets the card single-sampled, with hard edges.
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    const bool multisampled = most >= kSamples;
    bool ok = target.pTexture &&
              manager->SetRenderTarget(frame.context, &target, multisampled ? kSamples : 0, true, false);
    if (ok) {
        glViewport(0, 0, target.nWidth, target.nHeight);
        glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        frame.context->Enable(GL_DEPTH_TEST);
        frame.context->BindShader(shader);
        float matrix[16];
        ModelViewProjection(frame.phase, aspect, matrix);
        ok = shader->SetTex2D("uSource", source.pTexture) && shader->SetMatf4("uModelViewProjection", matrix);
        // The card shows the image smaller than its texels: sample it smoothly, then give
        // the texture back as it came.
        source.pTexture->SetFilter(GL_LINEAR);
        if (ok) mesh.Draw(-1, frame.context->ARB());
        source.pTexture->SetFilter(GL_NEAREST);
        frame.context->Disable(GL_DEPTH_TEST);
        // Resolves the samples into the target texture.
        ok = ok && (!multisampled || manager->DumpMultisampledRT(frame.context, &target));
    }

    manager->FreeShader(shader);
    if (ok)
        result = target;
    else
        manager->FreeTexture(target);
    return ok;
}
