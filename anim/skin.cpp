#include "anim/skin.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

// Every build has SSE2 (the Windows build asks for it, x86-64 always has
// it); the scalar reference lives in the tests.
#if !defined(__SSE2__) && !defined(_M_X64)
#error "the skin pass needs SSE2"
#endif
#include <emmintrin.h>
// Eight lanes where the processor has AVX, chosen when the pass runs.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__clang_analyzer__)
#include <immintrin.h>
#define QKL_SKIN_AVX 1
#endif

namespace QKL {

void SkinBonesPrepare(const MODEL3& m, const MODEL3_MATRICES& matrices, SKIN_BONES& bones) {
    bones.BoneCount = m.BoneCount < BoneMax ? m.BoneCount : BoneMax;
    bones.Pose = matrices.PoseMatrix;
    // Bone indices at or past the count read bone 0, so a model without
    // bones still has that one prepared.
    const int32 prepared = bones.BoneCount > 0 ? bones.BoneCount : 1;
    for (int32 j = 0; j < prepared; ++j) {
        bones.Bind[j] = matrices.BindPositions[j];
        std::memcpy(bones.PoseRows[j], matrices.PoseMatrix[j].m, sizeof bones.PoseRows[j]);
        const float lanes[4] = {bones.Bind[j].x, bones.Bind[j].y, bones.Bind[j].z, 0.0f};
        std::memcpy(bones.BindLanes[j], lanes, sizeof lanes);
        static const int elements[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
        for (int e = 0; e < 12; ++e)
            for (int lane = 0; lane < 4; ++lane) bones.PoseSpread[j][e][lane] = matrices.PoseMatrix[j].m[elements[e]];
        for (int c = 0; c < 3; ++c)
            for (int lane = 0; lane < 4; ++lane) bones.BindSpread[j][c][lane] = lanes[c];
    }
}

// Four lanes at a time: lane k of (dx R0 + dy R1) + dz R2 + R3 is exactly the
// scalar dx m[k] + dy m[4 + k] + dz m[8 + k] + m[12 + k] of VectorTransform,
// operation for operation, so the floats come out the same bit for bit.
// Every vec3 array of the record has one entry more than its count, so the
// fourth float read here always lies inside the block. Its lane is carried
// along but never reaches a result: only lanes 0 to 2 are stored or summed.
static inline __m128 Load3(const vec3& v) { return _mm_loadu_ps(&v.x); }

static inline void Store3(vec3& out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out), v);
    _mm_store_ss(&out.z, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
}

static inline __m128 BoneApply(__m128 p, const SKIN_BONES& bones, uint32 x) {
    const float* m = bones.PoseRows[x];
    const __m128 d = _mm_sub_ps(p, _mm_load_ps(bones.BindLanes[x]));
    const __m128 dx = _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 dy = _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 dz = _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2));
    __m128 r = _mm_add_ps(_mm_mul_ps(dx, _mm_load_ps(m)), _mm_mul_ps(dy, _mm_load_ps(m + 4)));
    r = _mm_add_ps(r, _mm_mul_ps(dz, _mm_load_ps(m + 8)));
    return _mm_add_ps(r, _mm_load_ps(m + 12));
}

static inline __m128 SkinLanes(__m128 p, VERTEX_SKIN& skin, const SKIN_BONES& bones) {
    const float w = skin.WeightA;
    const uint32 count = static_cast<uint32>(bones.BoneCount);
    if (skin.BoneA >= count) skin.BoneA = 0;
    if (w > 0.0f && w < 1.0f) {
        if (skin.BoneB >= count) skin.BoneB = 0;
        const __m128 a = BoneApply(p, bones, skin.BoneA), b = BoneApply(p, bones, skin.BoneB);
        return _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(1.0f - w), _mm_sub_ps(b, a)));
    }
    if (w == 1.0f) return BoneApply(p, bones, skin.BoneA);
    if (skin.BoneB >= count) skin.BoneB = 0;
    return BoneApply(p, bones, skin.BoneB);
}

vec3 SkinPoint(const vec3& p, VERTEX_SKIN& skin, const SKIN_BONES& bones) {
    // A lone point may not have a float after it to read.
    vec3 out;
    Store3(out, SkinLanes(_mm_setr_ps(p.x, p.y, p.z, 0.0f), skin, bones));
    return out;
}


// Four vertices on the same bones in structure-of-arrays form: lane k of
// every value belongs to vertex k and goes through the very operations of
// the one-vertex path, in the same order, so the floats are the same.
struct LANES3 {
    __m128 X, Y, Z;
};

static inline LANES3 BoneApply4(const LANES3& p, const SKIN_BONES& bones, uint32 x) {
    const float(*e)[4] = bones.PoseSpread[x];
    const __m128 dx = _mm_sub_ps(p.X, _mm_load_ps(bones.BindSpread[x][0]));
    const __m128 dy = _mm_sub_ps(p.Y, _mm_load_ps(bones.BindSpread[x][1]));
    const __m128 dz = _mm_sub_ps(p.Z, _mm_load_ps(bones.BindSpread[x][2]));
    __m128 r[3];
    for (int k = 0; k < 3; ++k) {
        const __m128 v = _mm_add_ps(_mm_mul_ps(dx, _mm_load_ps(e[k])), _mm_mul_ps(dy, _mm_load_ps(e[3 + k])));
        r[k] = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(dz, _mm_load_ps(e[6 + k]))), _mm_load_ps(e[9 + k]));
    }
    return LANES3{r[0], r[1], r[2]};
}

// Four consecutive vec3 (48 bytes: x0y0z0x1 y1z1x2y2 z2x3y3z3) into lanes, and back.
static inline LANES3 Lanes3Load(const vec3* v) {
    const float* f = &v[0].x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 t0 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m128 t1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
    return LANES3{_mm_shuffle_ps(a, t0, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(t1, t0, _MM_SHUFFLE(3, 1, 2, 0)),
                  _mm_shuffle_ps(t1, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

static inline void Lanes3Store(vec3* v, const LANES3& l) {
    float* f = &v[0].x;
    const __m128 x0y0 = _mm_shuffle_ps(l.X, l.Y, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 z0x1 = _mm_shuffle_ps(l.Z, l.X, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128 y1z1 = _mm_shuffle_ps(l.Y, l.Z, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 x2y2 = _mm_shuffle_ps(l.X, l.Y, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 z2x3 = _mm_shuffle_ps(l.Z, l.X, _MM_SHUFFLE(3, 3, 2, 2));
    const __m128 y3z3 = _mm_shuffle_ps(l.Y, l.Z, _MM_SHUFFLE(3, 3, 3, 3));
    _mm_storeu_ps(f, _mm_shuffle_ps(x0y0, z0x1, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(y1z1, x2y2, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0)));
}

// Whether four records share both bones (inside the bone count) and the
// kind of weight: 1 blends, 2 takes bone A alone, 3 bone B alone; 0 if not.
static_assert(offsetof(VERTEX_SKIN, BoneB) == 2 && offsetof(VERTEX_SKIN, WeightA) == 4, "the bone pair is one word");

static inline int RunKind(const VERTEX_SKIN* s, uint32 count) {
    const uint16 a = s[0].BoneA, b = s[0].BoneB;
    if (a >= count || b >= count) return 0;
    // The kind from the weight's bits: a positive float below 1.0 blends
    // (0x3f800000 is 1.0; negatives and NaN fall outside), exactly 1.0 takes A.
    auto kind = [](const float& w) {
        uint32 bits;
        std::memcpy(&bits, &w, 4);
        return bits - 1u < 0x3f7fffffu ? 1 : bits == 0x3f800000u ? 2 : 3;
    };
    uint32 pair;
    std::memcpy(&pair, &s[0], 4);
    const int k = kind(s[0].WeightA);
    bool same = true;
    for (int i = 1; i < 4; ++i) {
        uint32 other;
        std::memcpy(&other, &s[i], 4);
        same &= other == pair && kind(s[i].WeightA) == k;
    }
    return same ? k : 0;
}

#if QKL_SKIN_AVX
struct LANES8 {
    __m256 X, Y, Z;
};

__attribute__((target("avx"), always_inline)) static inline LANES8 BoneApply8(const LANES8& p, const SKIN_BONES& bones, uint32 x) {
    const float(*e)[4] = bones.PoseSpread[x];
    const __m256 dx = _mm256_sub_ps(p.X, _mm256_broadcast_ss(&bones.BindSpread[x][0][0]));
    const __m256 dy = _mm256_sub_ps(p.Y, _mm256_broadcast_ss(&bones.BindSpread[x][1][0]));
    const __m256 dz = _mm256_sub_ps(p.Z, _mm256_broadcast_ss(&bones.BindSpread[x][2][0]));
    auto row = [&](int k) __attribute__((target("avx"))) {
        const __m256 v = _mm256_add_ps(_mm256_mul_ps(dx, _mm256_broadcast_ss(&e[k][0])),
                                       _mm256_mul_ps(dy, _mm256_broadcast_ss(&e[3 + k][0])));
        return _mm256_add_ps(_mm256_add_ps(v, _mm256_mul_ps(dz, _mm256_broadcast_ss(&e[6 + k][0]))),
                             _mm256_broadcast_ss(&e[9 + k][0]));
    };
    return LANES8{row(0), row(1), row(2)};
}

__attribute__((target("avx"), always_inline)) static inline __m256 Lanes8(__m128 lo, __m128 hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

// RunKind over eight records in lanes: the bone-pair words and the weights
// picked out of the 12-byte records with shuffles.
__attribute__((target("avx"), always_inline)) static inline int RunKindEight(const VERTEX_SKIN* s, uint32 count) {
    if (s[0].BoneA >= count || s[0].BoneB >= count) return 0;
    const float* f = reinterpret_cast<const float*>(s);
    __m128i pairs[2], weights[2];
    for (int h = 0; h < 2; ++h) {
        const __m128 a0 = _mm_loadu_ps(f + 12 * h), a1 = _mm_loadu_ps(f + 12 * h + 4), a2 = _mm_loadu_ps(f + 12 * h + 8);
        const __m128 u = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(1, 1, 2, 2));    // a1[2] a1[2] a2[1] a2[1]
        pairs[h] = _mm_castps_si128(_mm_shuffle_ps(a0, u, _MM_SHUFFLE(2, 0, 3, 0)));  // words 0, 3, 6, 9
        const __m128 w1 = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(0, 0, 1, 1));   // a0[1] a0[1] a1[0] a1[0]
        const __m128 w2 = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(2, 2, 3, 3));   // a1[3] a1[3] a2[2] a2[2]
        weights[h] = _mm_castps_si128(_mm_shuffle_ps(w1, w2, _MM_SHUFFLE(2, 0, 2, 0)));  // words 1, 4, 7, 10
    }
    const __m128i first = _mm_shuffle_epi32(pairs[0], 0);
    const __m128i samePairs = _mm_and_si128(_mm_cmpeq_epi32(pairs[0], first), _mm_cmpeq_epi32(pairs[1], first));
    // Blending weights: bits - 1 below 0x3f7fffff unsigned; exactly 1.0: 0x3f800000.
    const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i below = _mm_set1_epi32(static_cast<int>(0x3f7fffffu ^ 0x80000000u));
    auto blends = [&](__m128i w) __attribute__((target("avx"))) {
        return _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(w, _mm_set1_epi32(1)), sign), below);
    };
    const __m128i one = _mm_set1_epi32(0x3f800000);
    const int blend0 = _mm_movemask_epi8(blends(weights[0])), blend1 = _mm_movemask_epi8(blends(weights[1]));
    const int one0 = _mm_movemask_epi8(_mm_cmpeq_epi32(weights[0], one)),
              one1 = _mm_movemask_epi8(_mm_cmpeq_epi32(weights[1], one));
    if (_mm_movemask_epi8(samePairs) != 0xffff) return 0;
    if (blend0 == 0xffff && blend1 == 0xffff) return 1;
    if (one0 == 0xffff && one1 == 0xffff) return 2;
    return (blend0 | blend1 | one0 | one1) == 0 ? 3 : 0;
}

// Eight consecutive vec3 into lanes and back: the four-vertex shuffles of
// Lanes3Load and Lanes3Store, done on both halves at once.
__attribute__((target("avx"), always_inline)) static inline LANES8 Lanes8Load(const vec3* v) {
    const float* f = &v[0].x;
    const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f)), _mm_loadu_ps(f + 12), 1);
    const __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 4)), _mm_loadu_ps(f + 16), 1);
    const __m256 c = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 8)), _mm_loadu_ps(f + 20), 1);
    const __m256 t0 = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
    const __m256 t1 = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
    return LANES8{_mm256_shuffle_ps(a, t0, _MM_SHUFFLE(2, 0, 3, 0)), _mm256_shuffle_ps(t1, t0, _MM_SHUFFLE(3, 1, 2, 0)),
                  _mm256_shuffle_ps(t1, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

__attribute__((target("avx"), always_inline)) static inline void Lanes8Store(vec3* v, const LANES8& l) {
    float* f = &v[0].x;
    const __m256 x0y0 = _mm256_shuffle_ps(l.X, l.Y, _MM_SHUFFLE(0, 0, 0, 0));
    const __m256 z0x1 = _mm256_shuffle_ps(l.Z, l.X, _MM_SHUFFLE(1, 1, 0, 0));
    const __m256 y1z1 = _mm256_shuffle_ps(l.Y, l.Z, _MM_SHUFFLE(1, 1, 1, 1));
    const __m256 x2y2 = _mm256_shuffle_ps(l.X, l.Y, _MM_SHUFFLE(2, 2, 2, 2));
    const __m256 z2x3 = _mm256_shuffle_ps(l.Z, l.X, _MM_SHUFFLE(3, 3, 2, 2));
    const __m256 y3z3 = _mm256_shuffle_ps(l.Y, l.Z, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256 a = _mm256_shuffle_ps(x0y0, z0x1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps(y1z1, x2y2, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 c = _mm256_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(f, _mm256_castps256_ps128(a));
    _mm_storeu_ps(f + 4, _mm256_castps256_ps128(b));
    _mm_storeu_ps(f + 8, _mm256_castps256_ps128(c));
    _mm_storeu_ps(f + 12, _mm256_extractf128_ps(a, 1));
    _mm_storeu_ps(f + 16, _mm256_extractf128_ps(b, 1));
    _mm_storeu_ps(f + 20, _mm256_extractf128_ps(c, 1));
}

// The four-lane run path over eight vertices at once: the same operations in
// each lane, so the same floats. Returns how many vertices it skinned: a
// multiple of eight, stopping before the first group of eight that does not
// share its bones and weight kind.
__attribute__((target("avx"))) static int32 SkinRunsEight(const vec3* positions, const VERTEX_SKIN* skin, vec3* out,
                                                           int32 count, const SKIN_BONES& bones) {
    const uint32 boneCount = static_cast<uint32>(bones.BoneCount);
    int32 i = 0;
    for (; i + 8 <= count; i += 8) {
        const int kind = RunKindEight(&skin[i], boneCount);
        if (kind == 0) break;
        const LANES8 p = Lanes8Load(&positions[i]);
        LANES8 r;
        if (kind != 1) {
            r = BoneApply8(p, bones, kind == 2 ? skin[i].BoneA : skin[i].BoneB);
        } else {
            const LANES8 a = BoneApply8(p, bones, skin[i].BoneA), b = BoneApply8(p, bones, skin[i].BoneB);
            const __m256 v = _mm256_sub_ps(
                _mm256_set1_ps(1.0f), _mm256_setr_ps(skin[i].WeightA, skin[i + 1].WeightA, skin[i + 2].WeightA,
                                                     skin[i + 3].WeightA, skin[i + 4].WeightA, skin[i + 5].WeightA,
                                                     skin[i + 6].WeightA, skin[i + 7].WeightA));
            r = LANES8{_mm256_add_ps(a.X, _mm256_mul_ps(v, _mm256_sub_ps(b.X, a.X))),
                       _mm256_add_ps(a.Y, _mm256_mul_ps(v, _mm256_sub_ps(b.Y, a.Y))),
                       _mm256_add_ps(a.Z, _mm256_mul_ps(v, _mm256_sub_ps(b.Z, a.Z)))};
        }
        Lanes8Store(&out[i], r);
    }
    return i;
}

static bool AvxPresent() {
    static const bool present = __builtin_cpu_supports("avx");
    return present;
}
#endif

void SkinPositions(MODEL3& m, const SKIN_BONES& bones, const uint8* flags) {
    const vec3* positions = m.Positions.get();
    VERTEX_SKIN* skin = m.VertexSkin.get();
    vec3* out = m.DeformedPositions.get();
    const int32 count = m.PositionCount;
    int32 i = 0;
    // Runs of four vertices on the same bones go four lanes at a time; the
    // rest one by one.
    const uint32 boneCount = static_cast<uint32>(bones.BoneCount);
    if (!flags)
        for (; i + 4 <= count; i += 4) {
#if QKL_SKIN_AVX
            if (AvxPresent()) {
                i += SkinRunsEight(&positions[i], &skin[i], &out[i], count - i, bones);
                if (i + 4 > count) break;
            }
#endif
            const int kind = RunKind(&skin[i], boneCount);
            if (kind == 0) {
                for (int k = 0; k < 4; ++k) Store3(out[i + k], SkinLanes(Load3(positions[i + k]), skin[i + k], bones));
                continue;
            }
            const LANES3 p = Lanes3Load(&positions[i]);
            if (kind != 1) {
                Lanes3Store(&out[i], BoneApply4(p, bones, kind == 2 ? skin[i].BoneA : skin[i].BoneB));
                continue;
            }
            const LANES3 a = BoneApply4(p, bones, skin[i].BoneA), b = BoneApply4(p, bones, skin[i].BoneB);
            const __m128 v = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_setr_ps(skin[i].WeightA, skin[i + 1].WeightA,
                                                                       skin[i + 2].WeightA, skin[i + 3].WeightA));
            Lanes3Store(&out[i], LANES3{_mm_add_ps(a.X, _mm_mul_ps(v, _mm_sub_ps(b.X, a.X))),
                                        _mm_add_ps(a.Y, _mm_mul_ps(v, _mm_sub_ps(b.Y, a.Y))),
                                        _mm_add_ps(a.Z, _mm_mul_ps(v, _mm_sub_ps(b.Z, a.Z)))});
        }
    for (; i < count; ++i) {
        if (flags && !flags[i]) continue;
        Store3(out[i], SkinLanes(Load3(positions[i]), skin[i], bones));
    }
}

// A face's unit normal into the face and the face scratch, and its share
// added to each corner's position (in corner order).
static inline void FaceNormalAdd(FACE& face, __m128 n, vec3* faceScratch, int32 f, vec3* normals, int32* counters) {
    Store3(face.FaceNormal, n);
    if (faceScratch) Store3(faceScratch[f], n);
    // The sums start at zero on a position's first share: what the array
    // held before is masked away, so it needs no clearing first.
    auto add = [&](int32 p) {
        const __m128 held = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(counters[p]), _mm_setzero_si128()));
        Store3(normals[p], _mm_add_ps(_mm_and_ps(Load3(normals[p]), held), n));
        ++counters[p];
    };
    if (face.CornerCount == 4) {  // the common quad, unrolled
        add(face.Corners[0].Position);
        add(face.Corners[1].Position);
        add(face.Corners[2].Position);
        add(face.Corners[3].Position);
        return;
    }
    for (int32 k = 0; k < face.CornerCount; ++k) add(face.Corners[k].Position);
}

static inline __m128 FaceNormalOne(const FACE& face, const vec3* d) {
    // Lane by lane the same products, differences and quotients as the
    // scalar cross product and division.
    const __m128 d0 = Load3(d[face.Corners[0].Position]), d1 = Load3(d[face.Corners[1].Position]),
                 d2 = Load3(d[face.Corners[2].Position]);
    const __m128 e1 = _mm_sub_ps(d1, d0), e2 = _mm_sub_ps(d2, d1);
    const __m128 e1yzx = _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 e1zxy = _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 e2yzx = _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 e2zxy = _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 n = _mm_sub_ps(_mm_mul_ps(e1yzx, e2zxy), _mm_mul_ps(e1zxy, e2yzx));
    // (x x + y y) + z z, then its square root, without leaving the registers.
    const __m128 squares = _mm_mul_ps(n, n);
    __m128 sum = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 2, 2, 2)));
    const __m128 length = _mm_sqrt_ss(sum);
    // Corners in a line (or so far apart that the length overflows) have no
    // direction: the face's normal is zero.
    const float l = _mm_cvtss_f32(length);
    return l > 0 && l < std::numeric_limits<float>::infinity() ? _mm_div_ps(n, _mm_shuffle_ps(length, length, _MM_SHUFFLE(0, 0, 0, 0)))
                                     : _mm_setzero_ps();
}

// Four faces at once: corners gathered and turned into lanes, one square
// root and three divisions for all four, the same operations per lane.
static inline void FaceNormalsFour(const FACE* const* faces, const vec3* d, __m128* out) {
    __m128 p[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k) p[c][k] = Load3(d[faces[k]->Corners[c].Position]);
    for (int c = 0; c < 3; ++c) _MM_TRANSPOSE4_PS(p[c][0], p[c][1], p[c][2], p[c][3]);  // now x, y, z, - of four faces
    const __m128 e1x = _mm_sub_ps(p[1][0], p[0][0]), e1y = _mm_sub_ps(p[1][1], p[0][1]), e1z = _mm_sub_ps(p[1][2], p[0][2]);
    const __m128 e2x = _mm_sub_ps(p[2][0], p[1][0]), e2y = _mm_sub_ps(p[2][1], p[1][1]), e2z = _mm_sub_ps(p[2][2], p[1][2]);
    __m128 nx = _mm_sub_ps(_mm_mul_ps(e1y, e2z), _mm_mul_ps(e1z, e2y));
    __m128 ny = _mm_sub_ps(_mm_mul_ps(e1z, e2x), _mm_mul_ps(e1x, e2z));
    __m128 nz = _mm_sub_ps(_mm_mul_ps(e1x, e2y), _mm_mul_ps(e1y, e2x));
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
    // False for 0, infinity and NaN, as in the one-face path.
    const __m128 some = _mm_and_ps(_mm_cmpgt_ps(length, _mm_setzero_ps()),
                                   _mm_cmplt_ps(length, _mm_set1_ps(std::numeric_limits<float>::infinity())));
    nx = _mm_and_ps(_mm_div_ps(nx, length), some);
    ny = _mm_and_ps(_mm_div_ps(ny, length), some);
    nz = _mm_and_ps(_mm_div_ps(nz, length), some);
    __m128 w = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(nx, ny, nz, w);
    out[0] = nx;
    out[1] = ny;
    out[2] = nz;
    out[3] = w;
}

#if QKL_SKIN_AVX
// Eight faces in eight lanes, the four-face operations in each lane.
__attribute__((target("avx"))) static void FaceNormalsEight(const FACE* faces, const vec3* d, __m128* out) {
    __m128 p[3][8];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 8; ++k) p[c][k] = Load3(d[faces[k].Corners[c].Position]);
    LANES8 corner[3];
    for (int c = 0; c < 3; ++c) {
        _MM_TRANSPOSE4_PS(p[c][0], p[c][1], p[c][2], p[c][3]);
        _MM_TRANSPOSE4_PS(p[c][4], p[c][5], p[c][6], p[c][7]);
        corner[c] = LANES8{Lanes8(p[c][0], p[c][4]), Lanes8(p[c][1], p[c][5]), Lanes8(p[c][2], p[c][6])};
    }
    const __m256 e1x = _mm256_sub_ps(corner[1].X, corner[0].X), e1y = _mm256_sub_ps(corner[1].Y, corner[0].Y),
                 e1z = _mm256_sub_ps(corner[1].Z, corner[0].Z);
    const __m256 e2x = _mm256_sub_ps(corner[2].X, corner[1].X), e2y = _mm256_sub_ps(corner[2].Y, corner[1].Y),
                 e2z = _mm256_sub_ps(corner[2].Z, corner[1].Z);
    __m256 nx = _mm256_sub_ps(_mm256_mul_ps(e1y, e2z), _mm256_mul_ps(e1z, e2y));
    __m256 ny = _mm256_sub_ps(_mm256_mul_ps(e1z, e2x), _mm256_mul_ps(e1x, e2z));
    __m256 nz = _mm256_sub_ps(_mm256_mul_ps(e1x, e2y), _mm256_mul_ps(e1y, e2x));
    const __m256 length = _mm256_sqrt_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)), _mm256_mul_ps(nz, nz)));
    const __m256 some = _mm256_and_ps(  // false for 0, infinity and NaN
        _mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_GT_OQ),
        _mm256_cmp_ps(length, _mm256_set1_ps(std::numeric_limits<float>::infinity()), _CMP_LT_OQ));
    nx = _mm256_and_ps(_mm256_div_ps(nx, length), some);
    ny = _mm256_and_ps(_mm256_div_ps(ny, length), some);
    nz = _mm256_and_ps(_mm256_div_ps(nz, length), some);
    for (int half = 0; half < 2; ++half) {
        __m128 x = half ? _mm256_extractf128_ps(nx, 1) : _mm256_castps256_ps128(nx);
        __m128 y = half ? _mm256_extractf128_ps(ny, 1) : _mm256_castps256_ps128(ny);
        __m128 z = half ? _mm256_extractf128_ps(nz, 1) : _mm256_castps256_ps128(nz);
        __m128 w = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(x, y, z, w);
        out[4 * half] = x;
        out[4 * half + 1] = y;
        out[4 * half + 2] = z;
        out[4 * half + 3] = w;
    }
}
#endif

void SkinNormalsRebuild(MODEL3& m, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                        const uint8* positionFlags) {
    NormalsAverage(m, m.DeformedPositions.get(), faceScratch, counters, faceFlags, positionFlags);
}

void NormalsAverage(MODEL3& m, const vec3* d, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                    const uint8* positionFlags) {
    vec3* normals = m.DeformedNormals.get();
    std::memset(counters, 0, sizeof(int32) * static_cast<std::size_t>(m.PositionCount));
    int32 f = 0;
    // In blocks: first the normals of a block's faces, then their shares to
    // the corners, so the divisions of one block need not wait on the
    // additions of the last.
    constexpr int32 Block = 256;
    alignas(16) __m128 blockNormals[Block];
    if (!faceFlags)
        for (; f + Block <= m.FaceCount; f += Block) {
            for (int32 g = 0; g < Block; g += 4) {
#if QKL_SKIN_AVX
                if (AvxPresent()) {
                    bool eight = g + 8 <= Block;
                    for (int32 k = 0; eight && k < 8; ++k) eight = m.Faces[f + g + k].CornerCount >= 3;
                    if (eight) {
                        FaceNormalsEight(&m.Faces[f + g], d, &blockNormals[g]);
                        g += 4;
                        continue;
                    }
                }
#endif
                FACE* four[4] = {&m.Faces[f + g], &m.Faces[f + g + 1], &m.Faces[f + g + 2], &m.Faces[f + g + 3]};
                if (four[0]->CornerCount < 3 || four[1]->CornerCount < 3 || four[2]->CornerCount < 3 ||
                    four[3]->CornerCount < 3) {
                    for (int k = 0; k < 4; ++k)
                        if (four[k]->CornerCount >= 3) blockNormals[g + k] = FaceNormalOne(*four[k], d);
                    continue;
                }
                FaceNormalsFour(four, d, &blockNormals[g]);
            }
            for (int32 g = 0; g < Block; ++g)
                if (m.Faces[f + g].CornerCount >= 3)
                    FaceNormalAdd(m.Faces[f + g], blockNormals[g], faceScratch, f + g, normals, counters);
        }
    for (; f < m.FaceCount; ++f) {
        FACE& face = m.Faces[f];
        if (face.CornerCount < 3 || (faceFlags && !faceFlags[f])) continue;
        FaceNormalAdd(face, FaceNormalOne(face, d), faceScratch, f, normals, counters);
    }
    // Positions on two faces or more take the average of their face normals.
    auto average = [&](int32 i) {
        if (counters[i] == 0) {  // no face reached it: zero, as if cleared first
            normals[i] = vec3{0, 0, 0};
            return;
        }
        if (counters[i] < 2 || (positionFlags && !positionFlags[i])) return;
        const float c = static_cast<float>(counters[i]);
        Store3(normals[i], _mm_div_ps(Load3(normals[i]), _mm_set1_ps(c)));
    };
    int32 i = 0;
    // Four counters at a time, passing over the fours that all have one face.
    for (; i + 4 <= m.PositionCount; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&counters[i]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_set1_epi32(1))) == 0xffff) continue;
        for (int32 k = 0; k < 4; ++k) average(i + k);
    }
    for (; i < m.PositionCount; ++i) average(i);
}

void SkinNormalsTurn(MODEL3& m, const SKIN_BONES& bones, const uint8* flags) {
    if (!m.Normals) return;
    for (int32 i = 0; i < m.PositionCount; ++i) {
        if (flags && !flags[i]) continue;
        // The rotation part of the first bone's pose only.
        MATRIX turn = bones.Pose[m.VertexSkin[i].BoneA < static_cast<uint32>(BoneMax) ? m.VertexSkin[i].BoneA : 0];
        turn.m[12] = turn.m[13] = turn.m[14] = 0;
        // The normal list is read at the position's index, as the bind normals are stored.
        const vec3 n = i < m.NormalCapacity ? m.Normals[i] : vec3{0, 0, 0};
        VectorTransform(&m.DeformedNormals[i], n.x, n.y, n.z, turn);
    }
}

void SkinWelded(WELDED_MESH& mesh, const SKIN_BONES& bones) {
    if (!mesh.DeformedPositions) return;
    for (int32 v = 0; v < mesh.VertexCount; ++v)
        mesh.DeformedPositions[v] = SkinPoint(mesh.Positions[v], mesh.VertexSkin[v], bones);
}

}  // namespace QKL
