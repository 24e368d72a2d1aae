#include "tests/shared/math_digest.h"

#include <cstring>

#include "anim/math3d.h"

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
        MatrixMultiply(&m, m, n);
        digest.Add(&m, sizeof m);
        vec3 p;
        VectorTransform(&p, a, b, 1, m);
        digest.Add(&p, sizeof p);
        const float c = CatmullRomInterpolate(a, b, -b, 2 * a, static_cast<float>(i % 10) * 0.1f);
        digest.Add(&c, sizeof c);
    }
    return digest.Value;
}
