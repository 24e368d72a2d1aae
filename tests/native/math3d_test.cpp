// Matrices, quaternions and the key spline: directions, order of factors,
// aliasing and the rounding the callers rely on.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/math3d.h"

namespace {

using namespace QKL;

// The point is transformed with its translation, so applying a matrix to the origin shows its
// translation alone.
vec3 Apply(const MATRIX& m, vec3 p) {
    vec3 out;
    VectorTransform(&out, p.x, p.y, p.z, m);
    return out;
}

// The absolute tolerance is needed for the quarter turns: the cosine of a single precision pi/2 is
// about -4e-8, not 0.
void ExpectNear(vec3 actual, vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

// The entries have no symmetry, and the fourth column is not 0, 0, 0, 1 (with base 1, m[3] is
// 2.5), so a product that skipped a column or swapped the factors would show. All are multiples of
// a quarter, which floats hold exactly.
MATRIX Sample(float base) {
    MATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i] = base + static_cast<float>(i) * 0.5f - static_cast<float>(i % 3);
    return m;
}

TEST(Matrix, MultiplyAppliesTheLeftFactorFirstAndMayAlias) {
    // intoA and intoB start as copies of the factors and are then both input and output: a product
    // that wrote entries it still had to read would differ from separate.
    MATRIX a = Sample(1), b = Sample(-2), separate, intoA = a, intoB = b;
    MatrixMultiply(&separate, a, b);
    MatrixMultiply(&intoA, intoA, b);
    MatrixMultiply(&intoB, a, intoB);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(intoA.m[i], separate.m[i]);
        EXPECT_EQ(intoB.m[i], separate.m[i]);
    }
    // Translate then scale: the translation is scaled too.
    MATRIX t, s, ts;
    MatrixTranslation(&t, 1, 2, 3);
    MatrixScaling(&s, 2, 2, 2);
    MatrixMultiply(&ts, t, s);
    ExpectNear(Apply(ts, {0, 0, 0}), {2, 4, 6});
}

TEST(Matrix, RotationsTurnTheWaysCallersExpect) {
    MATRIX m;
    MatrixRotationZ(&m, 90);
    ExpectNear(Apply(m, {1, 0, 0}), {0, 1, 0});
    MatrixRotationY(&m, 90);
    ExpectNear(Apply(m, {1, 0, 0}), {0, 0, -1});
    MatrixRotationX(&m, 90);
    ExpectNear(Apply(m, {0, 1, 0}), {0, 0, 1});
    for (auto rotate : {MatrixRotationX, MatrixRotationY, MatrixRotationZ}) {
        rotate(&m, 0);
        MATRIX identity;
        MatrixIdentity(&identity);
        // A negated zero sine still passes, since -0 compares equal to +0.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], identity.m[i]);  // exactly, not nearly
    }
}

TEST(Matrix, RotationAnglesUseTheSinglePrecisionTwoPi) {
    MATRIX x, y;
    MatrixRotationX(&x, 30);
    MatrixRotationY(&y, 30);
    // 360 / 30 is exactly 12 but 30 / 360 has to be rounded, so the two forms may differ in the
    // last bit. The X rotation is held to the division and the Y rotation to the product.
    const float byDivision = static_cast<float>(static_cast<double>(6.2831855f) / (360.0 / 30.0));
    const float byProduct = static_cast<float>(30.0 / 360.0 * static_cast<double>(6.2831855f));
    EXPECT_EQ(x.m[5], static_cast<float>(std::cos(static_cast<double>(byDivision))));
    EXPECT_EQ(y.m[0], static_cast<float>(std::cos(static_cast<double>(byProduct))));
}

TEST(Matrix, EulerComposeOrderAndSigns) {
    MATRIX m;
    MatrixEulerCompose(&m, 4, 5, 6, 0, 0, 0, 1, 1, 1);
    ExpectNear(Apply(m, {1, 1, 1}), {5, 6, 7});  // a pure translation
    MatrixEulerCompose(&m, 0, 0, 0, 90, 90, 0, 1, 1, 1);
    // X takes (0, 1, 0) to (0, 0, 1) and Y takes that to (1, 0, 0). In the other order Y would
    // leave the point alone and the result would be (0, 0, 1).
    ExpectNear(Apply(m, {0, 1, 0}), {1, 0, 0});  // about X first, then Y
    MatrixEulerCompose(&m, 0, 0, 0, 0, 0, 90, 1, 1, 1);
    ExpectNear(Apply(m, {1, 0, 0}), {0, -1, 0});  // the angle about Z is reversed
    MatrixEulerCompose(&m, 1, 2, 3, 90, 90, 0, 2, 2, 2);
    // (0, 1, 0) is scaled to (0, 2, 0), turned to (0, 0, 2) and then (2, 0, 0), and moved by (1,
    // 2, 3).
    ExpectNear(Apply(m, {0, 1, 0}), {3, 2, 3});  // scaled first, moved last
}

TEST(Matrix, QuaternionMatrixIsTheTransposedConvention) {
    const float h = 0.70710678f;
    MATRIX m;
    MatrixFromQuaternion(&m, 0, h, 0, h);
    ExpectNear(Apply(m, {1, 0, 0}), {0, 0, 1});  // the opposite way from RotationY(90)
    MatrixFromQuaternion(&m, 0, 0, h, h);
    ExpectNear(Apply(m, {1, 0, 0}), {0, -1, 0});
    MatrixQuaternionCompose(&m, 1, 2, 3, 0, 0, 0, 2, 3, 3, 3);  // not normalised
    // The w of 2 must not reach the scale: a diagonal built from w * w would give 12 here. The
    // translation in m[14] is not scaled either, or it would be 9.
    EXPECT_FLOAT_EQ(m.m[0], 3.0f);
    EXPECT_FLOAT_EQ(m.m[14], 3.0f);
}

TEST(Quaternion, NormalizeAndTinyLengths) {
    struct CASE { quat In, Out; };
    // Dividing 1e-8 by its own length would give (1, 0, 0, 0); the identity is expected instead,
    // so lengths this small count as zero.
    const CASE cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}}, {{0, 0, 0, 2}, {0, 0, 0, 1}}, {{1e-8f, 0, 0, 0}, {0, 0, 0, 1}},
        {{3, 0, 4, 0}, {0.6f, 0, 0.8f, 0}},
    };
    for (const CASE& c : cases) {
        quat q = c.In;
        QuaternionNormalize(&q);
        EXPECT_FLOAT_EQ(q.x, c.Out.x);
        EXPECT_FLOAT_EQ(q.y, c.Out.y);
        EXPECT_FLOAT_EQ(q.z, c.Out.z);
        EXPECT_FLOAT_EQ(q.w, c.Out.w);
    }
}

TEST(Quaternion, MultiplyIdentityAndSquare) {
    const float h = 0.70710678f;
    quat p{0, 0, 0, 1};
    QuaternionMultiply(&p, quat{0.6f, 0, 0.8f, 0});
    EXPECT_FLOAT_EQ(p.x, 0.6f);
    EXPECT_FLOAT_EQ(p.z, 0.8f);
    quat q{0, 0, h, h};
    QuaternionMultiply(&q, q);  // the argument is taken by value before p changes
    EXPECT_NEAR(q.x, 0, 1e-6f);
    EXPECT_NEAR(q.y, 0, 1e-6f);
    EXPECT_NEAR(q.z, 1, 1e-6f);
    EXPECT_NEAR(q.w, 0, 1e-6f);
}

// The quaternion made from Euler angles turns points as the Euler matrix
// does, through each branch of the conversion (w, x, y or z the largest).
TEST(Quaternion, FromEulerTurnsAsTheEulerMatrix) {
    // The half turns make w zero and x, y or z the largest; {90, 90, 0} is a tie, with all four
    // components 0.5 in size.
    const vec3 angles[] = {{0, 0, 0},    {90, 0, 0},    {0, 90, 0},   {0, 0, 90},   {180, 0, 0},  {0, 180, 0},
                           {0, 0, 180},  {170, 10, -5}, {30, 45, 60}, {-120, 200, 75}, {90, 90, 0}, {0, 179, 181}};
    for (const vec3& a : angles) {
        SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z);
        MATRIX euler, fromQ;
        MatrixEulerCompose(&euler, 0, 0, 0, a.x, a.y, a.z, 1, 1, 1);
        const quat q = QuaternionFromEuler(a.x, a.y, a.z);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-5f);
        // Matrices are compared, not components, because q and -q are the same rotation.
        MatrixFromQuaternion(&fromQ, q.x, q.y, q.z, q.w);
        for (int e = 0; e < 16; ++e) EXPECT_NEAR(fromQ.m[e], euler.m[e], 2e-5f) << e;
    }
}

TEST(Matrix, GroundProjectionAlongADirection) {
    MATRIX m;
    MatrixGroundProject(&m, 1, -2, 0.5f);
    // The point slides along the direction until y is 0: 4 / 2 = 2 steps of (1, -2, 0.5) lead to
    // (3, 0, 3). The direction's y is the divisor, so it must not be 0.
    ExpectNear(Apply(m, {1, 4, 2}), {1 - 4 * 1 / -2.0f, 0, 2 - 4 * 0.5f / -2.0f});
}

TEST(Spline, CatmullRomEndsAndMiddle) {
    EXPECT_EQ(CatmullRomInterpolate(5, 1, 2, 9, 0), 1.0f);
    EXPECT_EQ(CatmullRomInterpolate(5, 1, 2, 9, 1), 2.0f);
    EXPECT_EQ(CatmullRomInterpolate(0, 1, 2, 3, 0.5f), 1.5f);
    // The ends alone give 3t² - 2t³ = 0.15625, and the tangents add 0.5 * (0.140625 - 0.046875) =
    // 0.046875. Each term is exact in binary, so equality can be asked for.
    EXPECT_EQ(CatmullRomInterpolate(0, 0, 1, 1, 0.25f), 0.203125f);  // tangents 0.5 at both ends
}

TEST(Matrix, TransformIgnoresTheFourthColumn) {
    MATRIX m = Sample(0.25f), w2 = m;
    w2.m[15] = 2;
    // m[3] and m[15] would change a fourth coordinate, so equal results show that nothing is
    // divided by it.
    w2.m[3] = 7;
    const vec3 a = Apply(m, {1, 2, 3}), b = Apply(w2, {1, 2, 3});
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

}  // namespace

#include "tests/shared/math_digest.h"

// The same constant stands in the Windows-side tests: both builds compute
// these floats bit for bit alike.
TEST(Matrix, ResultsMatchTheWindowsBuildBitForBit) { EXPECT_EQ(MathDigest(), 15716947922403785418ull); }
