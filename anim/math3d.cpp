/*
 * Builds transforms by chaining elementary matrices through one temporary, and converts between
 * angles, matrices and quaternions. Both composers scale first, then turn, then translate. Angles
 * become a quaternion by way of the Euler matrix, so the two forms share one order and sign.
 * MatrixFromQuaternion expects unit length and does not enforce it; QuaternionNormalize is the
 * step that provides it.
 */
#include "anim/math3d.h"

#include <cmath>

namespace QKL {

// 2 pi as a float, widened: the rotations use exactly this value.
static const double TwoPi = static_cast<double>(6.2831855f);

void MatrixIdentity(MATRIX* out) {
    *out = MATRIX{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

void MatrixCopy(MATRIX* out, const MATRIX* source) { *out = *source; }

void MatrixMultiply(MATRIX* out, MATRIX a, MATRIX b) {
    MATRIX r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[4 * row + col] = a.m[4 * row + 0] * b.m[col] + a.m[4 * row + 1] * b.m[4 + col] +
                                 a.m[4 * row + 2] * b.m[8 + col] + a.m[4 * row + 3] * b.m[12 + col];
    *out = r;
}

// The point counts as having a fourth coordinate of 1, so the translation is added;
// SkinNormalsTurn zeroes elements 12 to 14 first to turn a direction.
vec3* VectorTransform(vec3* out, float x, float y, float z, MATRIX m) {
    *out = vec3{x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]};
    return out;
}

void MatrixTranslation(MATRIX* out, float x, float y, float z) {
    MatrixIdentity(out);
    out->m[12] = x;
    out->m[13] = y;
    out->m[14] = z;
}

void MatrixScaling(MATRIX* out, float x, float y, float z) {
    *out = MATRIX{};
    out->m[0] = x;
    out->m[5] = y;
    out->m[10] = z;
    out->m[15] = 1;
}

// Sine and cosine are taken in double precision and rounded once, so both
// builds' run-time libraries give the same float.
static float Cos(float r) { return static_cast<float>(std::cos(static_cast<double>(r))); }
static float Sin(float r) { return static_cast<float>(std::sin(static_cast<double>(r))); }

// X and Z divide 2 pi by (360 / a), Y multiplies a / 360 by 2 pi; the two
// forms round differently, and both give exactly 0 for 0 degrees.
static float RadiansByDivision(float degrees) {
    // For 90 degrees the inner quotient is 4 and the result a quarter of 2 pi. For 0 it is
    // infinite and the outer division gives 0, which relies on IEEE arithmetic.
    return static_cast<float>(TwoPi / (360.0 / static_cast<double>(degrees)));
}
static float RadiansByMultiplication(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) / 360.0 * TwoPi);
}

void MatrixRotationX(MATRIX* out, float degrees) {
    const float r = RadiansByDivision(degrees);
    const float c = Cos(r), s = Sin(r);
    MatrixIdentity(out);
    // At 90 degrees +Y goes to +Z.
    out->m[5] = c;
    out->m[6] = s;
    out->m[9] = -s;
    out->m[10] = c;
}

void MatrixRotationY(MATRIX* out, float degrees) {
    const float r = RadiansByMultiplication(degrees);
    const float c = Cos(r), s = Sin(r);
    MatrixIdentity(out);
    // At 90 degrees +Z goes to +X.
    out->m[0] = c;
    out->m[2] = -s;
    out->m[8] = s;
    out->m[10] = c;
}

void MatrixRotationZ(MATRIX* out, float degrees) {
    const float r = RadiansByDivision(degrees);
    const float c = Cos(r), s = Sin(r);
    MatrixIdentity(out);
    // At 90 degrees +X goes to +Y; MatrixEulerCompose passes -az, so there a positive angle takes
    // +Y to +X.
    out->m[0] = c;
    out->m[1] = s;
    out->m[4] = -s;
    out->m[5] = c;
}

void MatrixEulerCompose(MATRIX* out, float px, float py, float pz, float ay, float ax, float az, float sx, float sy,
                        float sz) {
    // Scaling comes first so that it follows the model's own axes and leaves the position alone:
    // with sx 2 and px 5, x = 1 goes to 2 and then 7, not 12.
    MATRIX result, step;
    MatrixScaling(&result, sx, sy, sz);
    MatrixRotationX(&step, ax);
    MatrixMultiply(&result, result, step);
    MatrixRotationY(&step, ay);
    MatrixMultiply(&result, result, step);
    MatrixRotationZ(&step, -az);
    MatrixMultiply(&result, result, step);
    MatrixTranslation(&step, px, py, pz);
    MatrixMultiply(out, result, step);
}

// With z = w = 0.7071 element 1 is -1, so +X goes to -Y. A quaternion not of unit length would
// distort as well as turn.
void MatrixFromQuaternion(MATRIX* out, float x, float y, float z, float w) {
    *out = MATRIX{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0,
                   2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0,
                   2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0,
                   0, 0, 0, 1}};
}

void MatrixQuaternionCompose(MATRIX* out, float px, float py, float pz, float qx, float qy, float qz, float qw,
                             float sx, float sy, float sz) {
    MATRIX result, step;
    MatrixScaling(&result, sx, sy, sz);
    MatrixFromQuaternion(&step, qx, qy, qz, qw);
    MatrixMultiply(&result, result, step);
    MatrixTranslation(&step, px, py, pz);
    MatrixMultiply(out, result, step);
}

quat QuaternionFromMatrix(const MATRIX& m) {
    // The largest of w, x, y, z is taken from the diagonal and the others from
    // its products with it, so no division is by a value near 0.
    const float* e = m.m;
    // For a pure rotation this is 4ww - 1, so a positive trace means w above 1/2. Otherwise the
    // largest of x, y and z has a square of at least 1/4, so s is about 2 or more in each branch.
    const float trace = e[0] + e[5] + e[10];
    quat q;
    if (trace > 0) {
        const float s = std::sqrt(1 + trace) * 2;  // 4w
        // Elements 9 and 6 differ by 4xw, hence x after dividing by 4w. The signs match the layout
        // of MatrixFromQuaternion; change both together.
        q = quat{(e[9] - e[6]) / s, (e[2] - e[8]) / s, (e[4] - e[1]) / s, s / 4};
    } else if (e[0] >= e[5] && e[0] >= e[10]) {
        const float s = std::sqrt(1 + e[0] - e[5] - e[10]) * 2;  // 4x
        q = quat{s / 4, (e[1] + e[4]) / s, (e[2] + e[8]) / s, (e[9] - e[6]) / s};
    } else if (e[5] >= e[10]) {
        const float s = std::sqrt(1 - e[0] + e[5] - e[10]) * 2;  // 4y
        q = quat{(e[1] + e[4]) / s, s / 4, (e[6] + e[9]) / s, (e[2] - e[8]) / s};
    } else {
        const float s = std::sqrt(1 - e[0] - e[5] + e[10]) * 2;  // 4z
        q = quat{(e[2] + e[8]) / s, (e[6] + e[9]) / s, s / 4, (e[4] - e[1]) / s};
    }
    QuaternionNormalize(&q);
    return q;
}

quat QuaternionFromEuler(float ay, float ax, float az) {
    MATRIX turn;
    // The negated az and the transposed layout cancel: az = 90 alone gives z = w = 0.7071.
    MatrixEulerCompose(&turn, 0, 0, 0, ay, ax, az, 1, 1, 1);
    return QuaternionFromMatrix(turn);
}

void QuaternionNormalize(quat* q) {
    const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    // Too short to have a direction: no turn is used instead of dividing by almost 0, so an
    // all-zero quaternion becomes the identity.
    if (std::fabs(length) < 1e-7f) {
        *q = quat{0, 0, 0, 1};
        return;
    }
    q->x /= length;
    q->y /= length;
    q->z /= length;
    q->w /= length;
}

// In matrix terms this is p's matrix x q's, so p's turn applies first. Normalising keeps rounding
// from building up over repeated products.
void QuaternionMultiply(quat* p, quat q) {
    const quat a = *p;
    *p = quat{a.w * q.x + a.x * q.w + a.y * q.z - a.z * q.y, a.w * q.y - a.x * q.z + a.y * q.w + a.z * q.x,
              a.w * q.z + a.x * q.y - a.y * q.x + a.z * q.w, a.w * q.w - a.x * q.x - a.y * q.y - a.z * q.z};
    QuaternionNormalize(p);
}

void MatrixGroundProject(MATRIX* out, float dx, float dy, float dz) {
    *out = MATRIX{};
    out->m[0] = 1;
    // A point slides along the direction until y is 0: for (1, -2, 0) this element is 0.5, and (0,
    // 4, 0) lands on (2, 0, 0). Column 1 stays zero, which flattens y.
    out->m[4] = -dx / dy;
    out->m[6] = -dz / dy;
    out->m[10] = 1;
    out->m[15] = 1;
}

float CatmullRomInterpolate(float p0, float p1, float p2, float p3, float t) {
    const float t2 = t * t;
    const float t3 = t * t2;
    // The slope at p1 is half the step from p0 to p2, and m2 likewise from p1 to p3. Keys 0, 1, 2,
    // 3 at t = 0.5 give 1.5.
    const float m1 = (p1 - p0 + p2 - p1) * 0.5f;
    const float m2 = (p2 - p1 + p3 - p2) * 0.5f;
    return (2 * t3 - 3 * t2 + 1) * p1 + (t3 - 2 * t2 + t) * m1 + (t3 - t2) * m2 + (3 * t2 - 2 * t3) * p2;
}

}  // namespace QKL
