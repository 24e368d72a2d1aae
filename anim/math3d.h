// Matrices, points, quaternions and the key spline. Conventions every caller
// relies on:
//   - MATRIX is 16 floats, row-major, element (r, c) at 4r + c (D3DXMATRIX's layout);
//   - points are row vectors: p' = p x M; translation sits in elements 12, 13, 14;
//   - A x B applies A first; angles are degrees;
//   - MatrixFromQuaternion is the transpose of what D3DX builds from the same
//     quaternion, so it turns points the opposite way. Every quaternion of the
//     library's files goes through it.
// Nothing here allocates; inputs by value may alias the output.
#pragma once
#include "core/qk_types.h"

namespace QKL {

struct vec2 {
    float x, y;
};
struct vec3 {
    float x, y, z;
};
struct quat {
    float x, y, z, w;
};
struct MATRIX {
    float m[16];
};

void MatrixIdentity(MATRIX* out);
void MatrixCopy(MATRIX* out, const MATRIX* source);
void MatrixMultiply(MATRIX* out, MATRIX a, MATRIX b);
vec3* VectorTransform(vec3* out, float x, float y, float z, MATRIX m);
void MatrixTranslation(MATRIX* out, float x, float y, float z);
void MatrixScaling(MATRIX* out, float x, float y, float z);
void MatrixRotationX(MATRIX* out, float degrees);
void MatrixRotationY(MATRIX* out, float degrees);
void MatrixRotationZ(MATRIX* out, float degrees);
// Scaling x RotationX(ax) x RotationY(ay) x RotationZ(-az) x Translation.
// NOTE: the angle about Y comes before the one about X, and az is negated.
void MatrixEulerCompose(MATRIX* out, float px, float py, float pz, float ay, float ax, float az, float sx, float sy,
                        float sz);
void MatrixFromQuaternion(MATRIX* out, float x, float y, float z, float w);
void MatrixQuaternionCompose(MATRIX* out, float px, float py, float pz, float qx, float qy, float qz, float qw,
                             float sx, float sy, float sz);
// The unit quaternion whose MatrixFromQuaternion is the rotation part
// (elements 0-2, 4-6, 8-10) of m, which must be a pure rotation.
quat QuaternionFromMatrix(const MATRIX& m);
// The quaternion of MatrixEulerCompose's turn: RotationX(ax) x RotationY(ay) x RotationZ(-az).
quat QuaternionFromEuler(float ay, float ax, float az);
void QuaternionNormalize(quat* q);
void QuaternionMultiply(quat* p, quat q);  // p = normalised p (x) q
// Projection onto the plane y = 0 along (dx, dy, dz); dy must not be 0.
void MatrixGroundProject(MATRIX* out, float dx, float dy, float dz);
// The uniform Catmull-Rom spline between p1 (t = 0) and p2 (t = 1).
float CatmullRomInterpolate(float p0, float p1, float p2, float p3, float t);

}  // namespace QKL
