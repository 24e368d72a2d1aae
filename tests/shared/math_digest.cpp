/*
 * Feeds fixed, generated inputs through the math helpers and then a 30-vertex skinned model,
 * folding the raw bytes of the results into one running 64-bit hash. Because bytes are compared,
 * even 0.0 against -0.0 changes the number. The hash depends on order, so moving or adding a step
 * gives a new value.
 */
#include "tests/shared/math_digest.h"

#include <cstring>

#include "anim/math3d.h"
#include "anim/skin.h"

namespace {

// FNV-1a over the bytes of each result.
struct DIGEST {
    std::uint64_t Value = 1469598103934665603ull;
    void Add(const void* data, std::size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) Value = (Value ^ p[i]) * 1099511628211ull;
    }
};

}  // namespace

std::uint64_t MathDigest() {
    using namespace QKL;
    DIGEST digest;
    for (int i = 0; i < 200; ++i) {
        const float a = static_cast<float>(i) * 7.3f - 700.0f;
        const float b = static_cast<float>(i % 17) * 0.37f;
        MATRIX m, n;
        MatrixEulerCompose(&m, b, -a * 0.01f, 3, a, a * 0.5f, -a * 1.5f, 1 + b, 1, 2 - b);
        digest.Add(&m, sizeof m);
        quat q{b, 0.3f, -0.2f * b, 0.9f};
        QuaternionNormalize(&q);
        QuaternionMultiply(&q, quat{0.1f, b, 0.2f, 0.7f});
        digest.Add(&q, sizeof q);
        MatrixQuaternionCompose(&n, a, b, 1, q.x, q.y, q.z, q.w, 1, 2, 3);
        // The product overwrites m, its own left operand, so the Euler result has to be hashed
        // before this.
        MatrixMultiply(&m, m, n);
        digest.Add(&m, sizeof m);
        vec3 p;
        VectorTransform(&p, a, b, 1, m);
        digest.Add(&p, sizeof p);
        const float c = CatmullRomInterpolate(a, b, -b, 2 * a, static_cast<float>(i % 10) * 0.1f);
        digest.Add(&c, sizeof c);
    }
    // The skin pass on a small bent model: runs of four, single vertices and
    // the normal rebuild.
    std::unique_ptr<MODEL3> model = Model3_Create(true, 64, 256);
    MODEL3& m = *model;
    m.PositionCount = 30;
    for (int i = 0; i < 30; ++i) {
        m.Positions[i] = vec3{static_cast<float>(i % 5) * 0.7f, static_cast<float>(i / 5) * 1.3f, static_cast<float>(i % 3) - 1};
        // The first value flips every eight vertices: 0 to 7 get 0, 8 to 15 get 1. The last run,
        // 24 to 29, has six, not a multiple of four.
        m.VertexSkin[i] = VERTEX_SKIN{static_cast<uint16>(i / 8 % 2), 1, 0.2f + 0.1f * static_cast<float>(i % 4), 0};
    }
    m.FaceCount = 20;
    for (int f = 0; f < 20; ++f) {
        m.Faces[f] = FACE{};
        m.Faces[f].CornerCount = 3;
        // Face 19 takes 19, 26 and 33 % 30 = 3. A face's corners stay distinct, and the 20 faces
        // together touch all 30 vertices.
        for (int k = 0; k < 3; ++k) m.Faces[f].Corners[k].Position = (f + k * 7) % 30;
    }
    MODEL3_MATRICES matrices{};
    MatrixIdentity(&matrices.BindMatrix[0]);
    MatrixTranslation(&matrices.BindMatrix[1], 0, 2, 0);
    BindPositionsStore(matrices);
    MatrixIdentity(&matrices.PoseMatrix[0]);
    // The quaternion turns 45 degrees about z: sine and cosine of 22.5 degrees.
    MatrixQuaternionCompose(&matrices.PoseMatrix[1], 0.5f, 2, 0, 0, 0, 0.38268343f, 0.92387953f, 1, 1, 1);
    m.BoneCount = 2;
    SKIN_BONES bones;
    SkinBonesPrepare(m, matrices, bones);
    SkinPositions(m, bones, nullptr);
    // One entry per face and one per vertex, so these lengths must follow FaceCount and
    // PositionCount.
    std::unique_ptr<vec3[]> faceScratch(new vec3[20]);
    std::unique_ptr<int32[]> counters(new int32[30]);
    SkinNormalsRebuild(m, faceScratch.get(), counters.get(), nullptr, nullptr);
    digest.Add(m.DeformedPositions.get(), sizeof(vec3) * 30);
    digest.Add(m.DeformedNormals.get(), sizeof(vec3) * 30);
    return digest.Value;
}
