#include "anim/skin.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>
#include <new>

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
            for (int lane = 0; lane < 8; ++lane) bones.PoseSpread[j][e][lane] = matrices.PoseMatrix[j].m[elements[e]];
        for (int c = 0; c < 3; ++c)
            for (int lane = 0; lane < 8; ++lane) bones.BindSpread[j][c][lane] = lanes[c];
    }
}

// Four lanes at a time: lane k of (dx R0 + dy R1) + dz R2 + R3 is exactly the
// scalar dx m[k] + dy m[4 + k] + dz m[8 + k] + m[12 + k] of VectorTransform,
// operation for operation, so the floats come out the same bit for bit.
// Every vec3 array of the record has one entry more than its count, so the
// fourth float read here always lies inside the block. Its lane is carried
// along but never reaches a result: only lanes 0 to 2 are stored or summed.
// The one-vertex path is inlined into both widths' passes.
#define QKL_SKIN_INLINE static __attribute__((always_inline)) inline
static inline __m128 Load3(const vec3& v) { return _mm_loadu_ps(&v.x); }

static inline void Store3(vec3& out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out), v);
    _mm_store_ss(&out.z, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
}

QKL_SKIN_INLINE __m128 BoneApply(__m128 p, const SKIN_BONES& bones, uint32 x) {
    const float* m = bones.PoseRows[x];
    const __m128 d = _mm_sub_ps(p, _mm_load_ps(bones.BindLanes[x]));
    const __m128 dx = _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 dy = _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 dz = _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2));
    __m128 r = _mm_add_ps(_mm_mul_ps(dx, _mm_load_ps(m)), _mm_mul_ps(dy, _mm_load_ps(m + 4)));
    r = _mm_add_ps(r, _mm_mul_ps(dz, _mm_load_ps(m + 8)));
    return _mm_add_ps(r, _mm_load_ps(m + 12));
}

QKL_SKIN_INLINE __m128 SkinLanes(__m128 p, VERTEX_SKIN& skin, const SKIN_BONES& bones) {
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

// One vertex of the unflagged pass where another vertex is written after
// it (so its fourth float may be overwritten now): both bones applied, as a
// plain loop would, and the one the weight keeps taken, with one store of
// sixteen bytes. Records with a bone past the count take the path that
// writes the correction back.
QKL_SKIN_INLINE void SkinVertexNext(const vec3& p, VERTEX_SKIN& skin, vec3& out, const SKIN_BONES& bones,
                                    uint32 boneCount) {
    const uint32 a = skin.BoneA, b = skin.BoneB;
    __m128 r;
    if ((a < boneCount) & (b < boneCount)) {
        const float w = skin.WeightA;
        const __m128 v = Load3(p);
        const __m128 pa = BoneApply(v, bones, a), pb = BoneApply(v, bones, b);
        if (w > 0.0f && w < 1.0f) r = _mm_add_ps(pa, _mm_mul_ps(_mm_set1_ps(1.0f - w), _mm_sub_ps(pb, pa)));
        else r = w == 1.0f ? pa : pb;
    } else {
        r = SkinLanes(Load3(p), skin, bones);
    }
    Store3(out, r);
}

vec3 SkinPoint(const vec3& p, VERTEX_SKIN& skin, const SKIN_BONES& bones) {
    // A lone point may not have a float after it to read.
    vec3 out;
    Store3(out, SkinLanes(_mm_setr_ps(p.x, p.y, p.z, 0.0f), skin, bones));
    return out;
}


// Four skin records (48 bytes) in lanes: words 0, 3, 6 and 9 are their
// bone pairs, 1, 4, 7 and 10 their weights. Four floats read at word k and
// at word k + 6 hold words k and k + 3, k + 6 and k + 9 in their first and
// last lanes, so one shuffle gathers the four; loads are cheaper than the
// shuffles that would sort three blocks.
static_assert(sizeof(VERTEX_SKIN) == 12 && offsetof(VERTEX_SKIN, BoneB) == 2 && offsetof(VERTEX_SKIN, WeightA) == 4,
              "the bone pair is one word, the weight the next");
static inline __m128 WordsFour(const float* f, int first) {
    return _mm_shuffle_ps(_mm_loadu_ps(f + first), _mm_loadu_ps(f + first + 6), _MM_SHUFFLE(3, 0, 3, 0));
}

// Where a pass has got to in each list of a plan.
struct SKIN_PLAN_CURSORS {
    std::size_t Eights[SkinKinds], Fours[SkinKinds], Quads[SkinKinds], FoursMixed, Turns, Singles;
};

// The lane paths are inlined into their callers, as the hand-written ones were.
#define QKL_LANES_INLINE __attribute__((always_inline)) inline

// The four-lane operations of SKIN_LANES.
namespace {
namespace lanes4 {
struct OPS {
    using F = __m128;
    static constexpr int32 N = 4;
    static inline F Add(F a, F b) { return _mm_add_ps(a, b); }
    static inline F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static inline F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static inline F Div(F a, F b) { return _mm_div_ps(a, b); }
    static inline F And(F a, F b) { return _mm_and_ps(a, b); }
    static inline F Sqrt(F a) { return _mm_sqrt_ps(a); }
    static inline F Set1(float v) { return _mm_set1_ps(v); }
    // A value the bone record holds spread over the lanes already.
    static inline F Spread(const float* lanes) { return _mm_load_ps(lanes); }
    template <int IMM>
    static inline F Shuffle(F a, F b) { return _mm_shuffle_ps(a, b, IMM); }
    static inline F PositiveFinite(F v) {
        return _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()),
                          _mm_cmplt_ps(v, _mm_set1_ps(std::numeric_limits<float>::infinity())));
    }
    // Four records' bone pairs (one word each) and weights, in lanes.
    using WORDS = __m128i;
    static inline WORDS Records(const VERTEX_SKIN* s, F& weights) {
        const float* f = reinterpret_cast<const float*>(s);
        weights = WordsFour(f, 1);
        return _mm_castps_si128(WordsFour(f, 0));
    }
    static inline F WordsEqual(WORDS words, uint32 word) {
        return _mm_castsi128_ps(_mm_cmpeq_epi32(words, _mm_set1_epi32(static_cast<int>(word))));
    }
    // A group on two pairs costs two groups' arithmetic: more than four
    // vertices one by one.
    static constexpr bool TwoPairs = false;
    static constexpr bool TwoPairsTaking = false;
    // Groups that all blend go one by one without a test per vertex where
    // the registers allow (x86-64); a 32-bit build keeps the tested path,
    // which it runs faster.
#if defined(__x86_64__)
    static constexpr bool Unchecked = true;
#else
    static constexpr bool Unchecked = false;
#endif
    // The kinds of weight as the one-vertex path tells them: 0 < w < 1
    // blends, w == 1 takes bone A (NaN is neither).
    static inline F BlendMask(F w) { return _mm_and_ps(_mm_cmpgt_ps(w, _mm_setzero_ps()), _mm_cmplt_ps(w, _mm_set1_ps(1.0f))); }
    static inline F OneMask(F w) { return _mm_cmpeq_ps(w, _mm_set1_ps(1.0f)); }
    static inline int Bits(F mask) { return _mm_movemask_ps(mask); }
    static inline F Select(F mask, F yes, F no) { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); }
    static inline F UnpackLow(F a, F b) { return _mm_unpacklo_ps(a, b); }
    static inline F UnpackHigh(F a, F b) { return _mm_unpackhi_ps(a, b); }
    // Which records hold even, odd, even, odd... in turn.
    static inline int TurnsBits(WORDS words, uint32 even, uint32 odd) {
        const __m128i expected = _mm_unpacklo_epi32(_mm_set1_epi32(static_cast<int>(even)), _mm_set1_epi32(static_cast<int>(odd)));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, expected)));
    }
    QKL_LANES_INLINE static void VertexNext(const vec3& p, VERTEX_SKIN& skin, vec3& out, const SKIN_BONES& bones,
                                            uint32 boneCount) {
        SkinVertexNext(p, skin, out, bones, boneCount);
    }
    // Which of four records have both bones inside the count (as 16-bit
    // halves of a word they compare as non-negative integers).
    static inline int InsideBits(WORDS words, uint32 boneCount) {
        const __m128i count = _mm_set1_epi32(static_cast<int>(boneCount));
        const __m128i a = _mm_and_si128(words, _mm_set1_epi32(0xffff)), b = _mm_srli_epi32(words, 16);
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_cmplt_epi32(a, count), _mm_cmplt_epi32(b, count))));
    }
    // One vertex known to blend on bones inside the count: sixteen bytes
    // into out, of which the fourth float is the next vertex's to overwrite.
    QKL_LANES_INLINE static void VertexBlend(const vec3& p, const VERTEX_SKIN& skin, float* out, const SKIN_BONES& bones) {
        const __m128 v = Load3(p);
        const __m128 pa = BoneApply(v, bones, skin.BoneA), pb = BoneApply(v, bones, skin.BoneB);
        _mm_storeu_ps(out, _mm_add_ps(pa, _mm_mul_ps(_mm_set1_ps(1.0f - skin.WeightA), _mm_sub_ps(pb, pa))));
    }
    // Four floats from f in each block of four vertices.
    static constexpr bool GatherLoads = true;
    static inline F LoadAt(const float* f) { return _mm_loadu_ps(f); }
    static inline void BlocksLoad(const float* f, F& a, F& b, F& c) {
        a = _mm_loadu_ps(f);
        b = _mm_loadu_ps(f + 4);
        c = _mm_loadu_ps(f + 8);
    }
    static inline void BlocksStore(float* f, F a, F b, F c) {
        _mm_storeu_ps(f, a);
        _mm_storeu_ps(f + 4, b);
        _mm_storeu_ps(f + 8, c);
    }
    // Written out: as a loop over an array the corners went through the stack.
    static inline void CornersGather(const FACE* faces, const vec3* d, int c, F& x, F& y, F& z) {
        F p0 = Load3(d[faces[0].Corners[c].Position]), p1 = Load3(d[faces[1].Corners[c].Position]),
          p2 = Load3(d[faces[2].Corners[c].Position]), p3 = Load3(d[faces[3].Corners[c].Position]);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        x = p0;
        y = p1;
        z = p2;
    }
    static inline void NormalsScatter(F x, F y, F z, __m128* out) {
        F w = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(x, y, z, w);
        out[0] = x;
        out[1] = y;
        out[2] = z;
        out[3] = w;
    }
};
#include "anim/skin_lanes.inc"
using LANES = SKIN_LANES<OPS>;
void Pass(const vec3* positions, VERTEX_SKIN* skin, vec3* out, int32 count, const SKIN_BONES& bones) {
    LANES::Pass(positions, skin, out, count, bones);
}

// The planned fours gathered from scattered vertices of one pair and kind:
// records compared with the plan, positions turned into lanes (one
// transpose in, one out) and back to their own places, twelve bytes each.
template <int KIND>
static bool Quads(const SKIN_PLAN_QUAD* quads, std::size_t count, std::size_t& at, uint32 limit, const vec3* positions,
                  VERTEX_SKIN* skin, vec3* out, const SKIN_BONES& bones) {
    bool same = true;
    for (; at < count && quads[at].Base < limit; ++at) {
        const std::size_t q = at;
        const SKIN_PLAN_QUAD& quad = quads[q];
        if (q + LANES::Distance < count) {
            const SKIN_PLAN_QUAD& ahead = quads[q + LANES::Distance];
            for (int k = 0; k < 4; ++k) LANES::Ahead(positions, skin, out, ahead.Base + ahead.Offsets[k], 1);
        }
        const uint32 pair = quad.Pair;
        const uint32 i0 = quad.Base + quad.Offsets[0], i1 = quad.Base + quad.Offsets[1], i2 = quad.Base + quad.Offsets[2],
                     i3 = quad.Base + quad.Offsets[3];
        uint32 w0, w1, w2, w3;
        std::memcpy(&w0, &skin[i0], sizeof w0);
        std::memcpy(&w1, &skin[i1], sizeof w1);
        std::memcpy(&w2, &skin[i2], sizeof w2);
        std::memcpy(&w3, &skin[i3], sizeof w3);
        const __m128 weights = _mm_setr_ps(skin[i0].WeightA, skin[i1].WeightA, skin[i2].WeightA, skin[i3].WeightA);
        if (__builtin_expect((((w0 ^ pair) | (w1 ^ pair) | (w2 ^ pair) | (w3 ^ pair)) == 0) & (LANES::KindBits<KIND>(weights) == 15), 1)) {
            __m128 p0 = Load3(positions[i0]), p1 = Load3(positions[i1]), p2 = Load3(positions[i2]), p3 = Load3(positions[i3]);
            _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
            LANES::LANES3 r = LANES::OnPair(LANES::LANES3{p0, p1, p2}, weights, KIND, pair & 0xffffu, pair >> 16, bones);
            __m128 w = _mm_setzero_ps();
            _MM_TRANSPOSE4_PS(r.X, r.Y, r.Z, w);
            Store3(out[i0], r.X);
            Store3(out[i1], r.Y);
            Store3(out[i2], r.Z);
            Store3(out[i3], w);
            continue;
        }
        same = false;
        for (uint32 i : {i0, i1, i2, i3}) Store3(out[i], SkinLanes(Load3(positions[i]), skin[i], bones));
    }
    return same;
}

// Everything of a plan the four-lane paths do, from each list's cursor up
// to the vertex limit: with eights (lanes 8, done by the eight-lane path)
// all but those.
bool PlannedPass(const SKIN_PLAN& plan, SKIN_PLAN_CURSORS& at, uint32 limit, const vec3* positions, VERTEX_SKIN* skin,
                 vec3* out, const SKIN_BONES& bones, bool eights) {
    bool same = true;
#define QKL_PLAN_LIST(list, cursor, ...) \
    __VA_ARGS__(plan.list.data(), plan.list.size(), at.cursor, limit, positions, skin, out, bones)
    if (!eights) {
        same &= QKL_PLAN_LIST(Eights[SkinBlend], Eights[SkinBlend], LANES::Groups<SkinBlend>);
        same &= QKL_PLAN_LIST(Eights[SkinBoneA], Eights[SkinBoneA], LANES::Groups<SkinBoneA>);
        same &= QKL_PLAN_LIST(Eights[SkinBoneB], Eights[SkinBoneB], LANES::Groups<SkinBoneB>);
    }
    same &= QKL_PLAN_LIST(FoursMixed, FoursMixed, LANES::MixedGroups);
    if (!eights) same &= QKL_PLAN_LIST(Turns, Turns, LANES::Turns);
    same &= QKL_PLAN_LIST(Fours[SkinBlend], Fours[SkinBlend], LANES::Groups<SkinBlend>);
    same &= QKL_PLAN_LIST(Fours[SkinBoneA], Fours[SkinBoneA], LANES::Groups<SkinBoneA>);
    same &= QKL_PLAN_LIST(Fours[SkinBoneB], Fours[SkinBoneB], LANES::Groups<SkinBoneB>);
    same &= QKL_PLAN_LIST(Quads[SkinBlend], Quads[SkinBlend], Quads<SkinBlend>);
    same &= QKL_PLAN_LIST(Quads[SkinBoneA], Quads[SkinBoneA], Quads<SkinBoneA>);
    same &= QKL_PLAN_LIST(Quads[SkinBoneB], Quads[SkinBoneB], Quads<SkinBoneB>);
#undef QKL_PLAN_LIST
    for (; at.Singles < plan.Singles.size() && plan.Singles[at.Singles] < limit; ++at.Singles) {
        const uint32 i = plan.Singles[at.Singles];
        Store3(out[i], SkinLanes(Load3(positions[i]), skin[i], bones));
    }
    return same;
}
}  // namespace lanes4
}  // namespace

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

// The normals of four consecutive faces into out (entries of faces with
// fewer than three corners left as they are).
static inline void FaceNormalsFour(const FACE* four, const vec3* d, __m128* out) {
    if (four[0].CornerCount < 3 || four[1].CornerCount < 3 || four[2].CornerCount < 3 || four[3].CornerCount < 3) {
        for (int k = 0; k < 4; ++k)
            if (four[k].CornerCount >= 3) out[k] = FaceNormalOne(four[k], d);
        return;
    }
    lanes4::LANES::FaceNormals(four, d, out);
}

#if QKL_SKIN_AVX
// The eight-lane operations of SKIN_LANES, and SKIN_LANES itself once more,
// all compiled for AVX: used only where the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
namespace {
namespace lanes8 {
struct OPS {
    using F = __m256;
    static constexpr int32 N = 8;
    static inline F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static inline F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static inline F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static inline F Div(F a, F b) { return _mm256_div_ps(a, b); }
    static inline F And(F a, F b) { return _mm256_and_ps(a, b); }
    static inline F Sqrt(F a) { return _mm256_sqrt_ps(a); }
    static inline F Set1(float v) { return _mm256_set1_ps(v); }
    static inline F Spread(const float* eight) { return _mm256_loadu_ps(eight); }
    template <int IMM>
    static inline F Shuffle(F a, F b) { return _mm256_shuffle_ps(a, b, IMM); }
    static inline F PositiveFinite(F v) {
        return _mm256_and_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ),
                             _mm256_cmp_ps(v, _mm256_set1_ps(std::numeric_limits<float>::infinity()), _CMP_LT_OQ));
    }
    static inline F Halves(__m128 lo, __m128 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
    static inline F Both(const float* lo, const float* hi) { return Halves(_mm_load_ps(lo), _mm_load_ps(hi)); }
    // Eight records' bone pairs and weights, the pairs in two halves of
    // four (compared as integers, which AVX has only at four lanes).
    struct WORDS {
        __m128i Low, High;
    };
    static inline WORDS Records(const VERTEX_SKIN* s, F& weights) {
        const float* f = reinterpret_cast<const float*>(s);
        weights = Halves(WordsFour(f, 1), WordsFour(f + 12, 1));
        return WORDS{_mm_castps_si128(WordsFour(f, 0)), _mm_castps_si128(WordsFour(f + 12, 0))};
    }
    static inline F WordsEqual(const WORDS& words, uint32 word) {
        const __m128i w = _mm_set1_epi32(static_cast<int>(word));
        return Halves(_mm_castsi128_ps(_mm_cmpeq_epi32(words.Low, w)), _mm_castsi128_ps(_mm_cmpeq_epi32(words.High, w)));
    }
    // Two groups' arithmetic at eight lanes still costs less than eight
    // vertices one by one.
    static constexpr bool TwoPairs = true;
    // Pairs that take turns inside a group too: with the eight registers of
    // a 32-bit build the one-by-one path spills and loses to two groups'
    // arithmetic; with sixteen it wins.
#if defined(__x86_64__)
    static constexpr bool TwoPairsTaking = false;
#else
    static constexpr bool TwoPairsTaking = true;
#endif
    static constexpr bool Unchecked = true;
    static inline F BlendMask(F w) {
        return _mm256_and_ps(_mm256_cmp_ps(w, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_cmp_ps(w, Set1(1.0f), _CMP_LT_OQ));
    }
    static inline F OneMask(F w) { return _mm256_cmp_ps(w, Set1(1.0f), _CMP_EQ_OQ); }
    static inline int Bits(F mask) { return _mm256_movemask_ps(mask); }
    static inline F Select(F mask, F yes, F no) { return _mm256_blendv_ps(no, yes, mask); }
    static inline F UnpackLow(F a, F b) { return _mm256_unpacklo_ps(a, b); }
    static inline F UnpackHigh(F a, F b) { return _mm256_unpackhi_ps(a, b); }
    static inline int TurnsBits(const WORDS& words, uint32 even, uint32 odd) {
        return lanes4::OPS::TurnsBits(words.Low, even, odd) | lanes4::OPS::TurnsBits(words.High, even, odd) << 4;
    }
    static inline int InsideBits(const WORDS& words, uint32 boneCount) {
        return lanes4::OPS::InsideBits(words.Low, boneCount) | lanes4::OPS::InsideBits(words.High, boneCount) << 4;
    }
    // One vertex's two bones side by side in the halves, each half the
    // four-lane arithmetic of BoneApply.
    QKL_LANES_INLINE static void BonesBoth(const vec3& p, uint32 a, uint32 b, const SKIN_BONES& bones, __m128& pa,
                                           __m128& pb) {
        const float* ma = bones.PoseRows[a];
        const float* mb = bones.PoseRows[b];
        const F d = _mm256_sub_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(&p.x)),
                                  Both(bones.BindLanes[a], bones.BindLanes[b]));
        F r = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(d, 0x00), Both(ma, mb)),
                            _mm256_mul_ps(_mm256_permute_ps(d, 0x55), Both(ma + 4, mb + 4)));
        r = _mm256_add_ps(r, _mm256_mul_ps(_mm256_permute_ps(d, 0xaa), Both(ma + 8, mb + 8)));
        r = _mm256_add_ps(r, Both(ma + 12, mb + 12));
        pa = _mm256_castps256_ps128(r);
        pb = _mm256_extractf128_ps(r, 1);
    }
    QKL_LANES_INLINE static void VertexBlend(const vec3& p, const VERTEX_SKIN& skin, float* out, const SKIN_BONES& bones) {
        __m128 pa, pb;
        BonesBoth(p, skin.BoneA, skin.BoneB, bones, pa, pb);
        _mm_storeu_ps(out, _mm_add_ps(pa, _mm_mul_ps(_mm_set1_ps(1.0f - skin.WeightA), _mm_sub_ps(pb, pa))));
    }
    // One vertex on its own pair, checked as SkinVertexNext checks it.
    QKL_LANES_INLINE static void VertexNext(const vec3& p, VERTEX_SKIN& skin, vec3& out, const SKIN_BONES& bones,
                                            uint32 boneCount) {
        const uint32 a = skin.BoneA, b = skin.BoneB;
        if (!((a < boneCount) & (b < boneCount))) {
            _mm_storeu_ps(&out.x, SkinLanes(Load3(p), skin, bones));
            return;
        }
        const float w = skin.WeightA;
        __m128 pa, pb;
        BonesBoth(p, a, b, bones, pa, pb);
        __m128 v;
        if (w > 0.0f && w < 1.0f) v = _mm_add_ps(pa, _mm_mul_ps(_mm_set1_ps(1.0f - w), _mm_sub_ps(pb, pa)));
        else v = w == 1.0f ? pa : pb;
        Store3(out, v);
    }
    // Two blocks of four, twelve floats apart, in the two halves.
    static constexpr bool GatherLoads = false;
    static inline F LoadAt(const float* f) { return Halves(_mm_loadu_ps(f), _mm_loadu_ps(f + 12)); }
    // Eight consecutive floats at 0, 8 and 16 and their halves mixed:
    // blends and one swap of halves in place of three inserts.
    static inline void BlocksLoad(const float* f, F& a, F& b, F& c) {
        const F f0 = _mm256_loadu_ps(f), f8 = _mm256_loadu_ps(f + 8), f16 = _mm256_loadu_ps(f + 16);
        a = _mm256_blend_ps(f0, f8, 0xf0);           // 0-3, 12-15
        b = _mm256_permute2f128_ps(f0, f16, 0x21);  // 4-7, 16-19
        c = _mm256_blend_ps(f8, f16, 0xf0);          // 8-11, 20-23
    }
    static inline void BlocksStore(float* f, F a, F b, F c) {
        _mm_storeu_ps(f, _mm256_castps256_ps128(a));
        _mm_storeu_ps(f + 4, _mm256_castps256_ps128(b));
        _mm_storeu_ps(f + 8, _mm256_castps256_ps128(c));
        _mm_storeu_ps(f + 12, _mm256_extractf128_ps(a, 1));
        _mm_storeu_ps(f + 16, _mm256_extractf128_ps(b, 1));
        _mm_storeu_ps(f + 20, _mm256_extractf128_ps(c, 1));
    }
    // Faces k and k + 4 share a register from the start, so one transpose
    // within the halves sorts all eight.
    static inline F CornerPair(const FACE* faces, const vec3* d, int c, int k) {
        return Halves(Load3(d[faces[k].Corners[c].Position]), Load3(d[faces[k + 4].Corners[c].Position]));
    }
    static inline void CornersGather(const FACE* faces, const vec3* d, int c, F& x, F& y, F& z) {
        const F r0 = CornerPair(faces, d, c, 0), r1 = CornerPair(faces, d, c, 1), r2 = CornerPair(faces, d, c, 2),
                r3 = CornerPair(faces, d, c, 3);
        const F t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);  // x0 y0 x1 y1, x2 y2 x3 y3
        const F t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);  // z0 w0 z1 w1, z2 w2 z3 w3
        x = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        y = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        z = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    }
    static inline void NormalsScatter(F x, F y, F z, __m128* out) {
        const F zero = _mm256_setzero_ps();
        const F t0 = _mm256_unpacklo_ps(x, y), t1 = _mm256_unpacklo_ps(z, zero);  // x0 y0 x1 y1, z0 0 z1 0
        const F t2 = _mm256_unpackhi_ps(x, y), t3 = _mm256_unpackhi_ps(z, zero);  // x2 y2 x3 y3, z2 0 z3 0
        const F n[4] = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)),
                        _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
        out[0] = _mm256_castps256_ps128(n[0]);
        out[1] = _mm256_castps256_ps128(n[1]);
        out[2] = _mm256_castps256_ps128(n[2]);
        out[3] = _mm256_castps256_ps128(n[3]);
        out[4] = _mm256_extractf128_ps(n[0], 1);
        out[5] = _mm256_extractf128_ps(n[1], 1);
        out[6] = _mm256_extractf128_ps(n[2], 1);
        out[7] = _mm256_extractf128_ps(n[3], 1);
    }
};
#include "anim/skin_lanes.inc"
using LANES = SKIN_LANES<OPS>;

void Pass(const vec3* positions, VERTEX_SKIN* skin, vec3* out, int32 count, const SKIN_BONES& bones) {
    LANES::Pass(positions, skin, out, count, bones);
}
// The plan's groups of eight, of every kind, up to the vertex limit.
bool PlannedEights(const SKIN_PLAN& plan, SKIN_PLAN_CURSORS& at, uint32 limit, const vec3* positions, VERTEX_SKIN* skin,
                   vec3* out, const SKIN_BONES& bones) {
    bool same = LANES::Groups<SkinBlend>(plan.Eights[SkinBlend].data(), plan.Eights[SkinBlend].size(), at.Eights[SkinBlend],
                                         limit, positions, skin, out, bones);
    same &= LANES::Turns(plan.Turns.data(), plan.Turns.size(), at.Turns, limit, positions, skin, out, bones);
    same &= LANES::Groups<SkinBoneA>(plan.Eights[SkinBoneA].data(), plan.Eights[SkinBoneA].size(), at.Eights[SkinBoneA],
                                     limit, positions, skin, out, bones);
    same &= LANES::Groups<SkinBoneB>(plan.Eights[SkinBoneB].data(), plan.Eights[SkinBoneB].size(), at.Eights[SkinBoneB],
                                     limit, positions, skin, out, bones);
    return same;
}
// The normals of count faces (a multiple of eight), eight at a time where
// all eight have three corners or more: one call for a whole block.
void FaceNormalsBlock(const FACE* faces, const vec3* d, __m128* out, int32 count) {
    for (int32 g = 0; g < count; g += 8) {
        const FACE* eight = faces + g;
        if (eight[0].CornerCount >= 3 && eight[1].CornerCount >= 3 && eight[2].CornerCount >= 3 &&
            eight[3].CornerCount >= 3 && eight[4].CornerCount >= 3 && eight[5].CornerCount >= 3 &&
            eight[6].CornerCount >= 3 && eight[7].CornerCount >= 3) {
            LANES::FaceNormals(eight, d, out + g);
            continue;
        }
        FaceNormalsFour(eight, d, out + g);
        FaceNormalsFour(eight + 4, d, out + g + 4);
    }
}
}  // namespace lanes8
}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

static bool AvxAllowed = true;

static bool AvxPresent() {
    static const bool present = __builtin_cpu_supports("avx");
    return present && AvxAllowed;
}
#endif

void SkinAvxAllow(bool allow) {
#if QKL_SKIN_AVX
    AvxAllowed = allow;
#else
    (void)allow;
#endif
}

namespace {

int32 KindOf(float w) { return w > 0.0f && w < 1.0f ? SkinBlend : w == 1.0f ? SkinBoneA : SkinBoneB; }

uint32 PairOf(const VERTEX_SKIN& s) {
    uint32 pair;
    std::memcpy(&pair, &s, sizeof pair);
    return pair;
}

// The plan's lists made again from the records (their memory kept, so a
// plan made again for the same model allocates nothing).
void PlanFill(SKIN_PLAN& plan, const VERTEX_SKIN* skin, int32 count, int32 boneCount, int32 lanes) {
    for (int32 k = 0; k < SkinKinds; ++k) {
        plan.Eights[k].clear();
        plan.Fours[k].clear();
        plan.Quads[k].clear();
    }
    plan.FoursMixed.clear();
    plan.Turns.clear();
    plan.Singles.clear();
    const uint32 bones = static_cast<uint32>(boneCount > 0 ? boneCount : 0);
    auto inside = [bones](uint32 pair) { return (pair & 0xffffu) < bones && (pair >> 16) < bones; };
    // A four on one pair waiting for the next, to make a group of eight
    // with it (kind -1: kinds that differ, by the masks).
    struct FOUR {
        uint32 Start, Pair;
        int32 Kind;
        uint8 Blends, Ones;
    };
    bool waiting = false;
    FOUR held{};
    // A group onto its list, as one more of the last run where it goes on
    // from there.
    auto run = [](std::vector<SKIN_PLAN_GROUP>& list, uint32 start, uint32 pair, uint32 width) {
        if (!list.empty() && list.back().Pair == pair && list.back().Start + width * list.back().Count == start) {
            ++list.back().Count;
            return;
        }
        list.push_back(SKIN_PLAN_GROUP{start, pair, 1});
    };
    auto put = [&](const FOUR& f) {
        if (f.Kind >= 0) run(plan.Fours[f.Kind], f.Start, f.Pair, 4);
        else plan.FoursMixed.push_back(SKIN_PLAN_MIXED{f.Start, f.Pair, f.Blends, f.Ones});
    };
    auto hold = [&](const FOUR& f) {
        if (lanes != 8) {
            put(f);
            return;
        }
        // Kinds that differ stay in fours: at eight lanes their choosing
        // costs more than it saves.
        if (waiting && held.Pair == f.Pair && held.Start + 4 == f.Start && held.Kind >= 0 && held.Kind == f.Kind) {
            waiting = false;
            run(plan.Eights[f.Kind], held.Start, f.Pair, 8);
            return;
        }
        if (waiting) put(held);
        if (f.Kind < 0) {
            waiting = false;
            put(f);
            return;
        }
        waiting = true;
        held = f;
    };
    // Vertices that fit none of those go to windows of 256, where those of
    // one pair and kind are gathered into fours of their own. Sorting keys:
    // pair, kind, offset.
    constexpr int32 Window = 256;
    const int32 whole = count / 4 * 4;
    auto turns = [&](int32 i) {
        const uint32 even = PairOf(skin[i]), odd = PairOf(skin[i + 1]);
        const int32 evenKind = KindOf(skin[i].WeightA), oddKind = KindOf(skin[i + 1].WeightA);
        if (!inside(even) || !inside(odd) || (even == odd && evenKind == oddKind)) return false;
        for (int32 k = 2; k < 2 * lanes; ++k)
            if (PairOf(skin[i + k]) != (k % 2 ? odd : even) || KindOf(skin[i + k].WeightA) != (k % 2 ? oddKind : evenKind))
                return false;
        plan.Turns.push_back(SKIN_PLAN_TURNS{static_cast<uint32>(i), even, odd, static_cast<uint8>(evenKind),
                                             static_cast<uint8>(oddKind)});
        return true;
    };
    uint64 keys[Window];
    for (int32 base = 0; base < whole; base += Window) {
        const int32 end = base + Window < whole ? base + Window : whole;
        int32 loose = 0;
        for (int32 i = base; i < end; i += 4) {
            const uint32 pair = PairOf(skin[i]);
            bool one = inside(pair);
            uint8 blends = 0, ones = 0;
            for (int32 k = 0; k < 4 && one; ++k) {
                one = PairOf(skin[i + k]) == pair;
                const int32 kind = KindOf(skin[i + k].WeightA);
                blends = static_cast<uint8>(blends | (kind == SkinBlend) << k);
                ones = static_cast<uint8>(ones | (kind == SkinBoneA) << k);
            }
            if (one) {
                const int32 kind = blends == 15 ? SkinBlend : ones == 15 ? SkinBoneA : (blends | ones) == 0 ? SkinBoneB : -1;
                hold(FOUR{static_cast<uint32>(i), pair, kind, blends, ones});
                continue;
            }
            // (A block of 2 * lanes vertices.)
            if (i + 2 * lanes <= end && turns(i)) {
                i += 2 * lanes - 4;
                continue;
            }
            for (int32 k = 0; k < 4; ++k) {
                const uint32 p = PairOf(skin[i + k]);
                if (!inside(p)) {
                    plan.Singles.push_back(static_cast<uint32>(i + k));
                    continue;
                }
                keys[loose++] = static_cast<uint64>(p) << 10 | static_cast<uint64>(KindOf(skin[i + k].WeightA)) << 8 |
                                static_cast<uint64>(i + k - base);
            }
        }
        std::sort(keys, keys + loose);
        for (int32 a = 0; a < loose;) {
            int32 b = a + 1;
            while (b < loose && keys[b] >> 8 == keys[a] >> 8) ++b;
            const uint32 pair = static_cast<uint32>(keys[a] >> 10);
            const int32 kind = static_cast<int32>(keys[a] >> 8 & 3);
            // Fours, and three with the last named again; one or two alone
            // cost less one by one.
            for (; a + 3 <= b; a = a + 4 < b ? a + 4 : b) {
                SKIN_PLAN_QUAD quad{static_cast<uint32>(base), pair, {}};
                for (int32 k = 0; k < 4; ++k) quad.Offsets[k] = static_cast<uint8>(keys[a + k < b ? a + k : b - 1] & 0xff);
                plan.Quads[kind].push_back(quad);
            }
            for (; a < b; ++a) plan.Singles.push_back(static_cast<uint32>(base + (keys[a] & 0xff)));
        }
    }
    if (waiting) put(held);
    for (int32 i = whole; i < count; ++i) plan.Singles.push_back(static_cast<uint32>(i));
    // Within each stretch the pass takes at a time, runs of one length after
    // another, so that the end of each run is foreseen: at four lanes, whose
    // runs are many and short, this gains more than the order of the
    // vertices costs; at eight it does not.
    if (lanes == 4)
        for (int32 k = 0; k < SkinKinds; ++k)
            std::sort(plan.Fours[k].begin(), plan.Fours[k].end(), [](const SKIN_PLAN_GROUP& x, const SKIN_PLAN_GROUP& y) {
                const uint32 sx = x.Start / SkinPlanStretch, sy = y.Start / SkinPlanStretch;
                return sx != sy ? sx < sy : x.Count != y.Count ? x.Count < y.Count : x.Start < y.Start;
            });
}

}  // namespace

bool SkinPlanBuild(SKIN_PLAN& plan, const VERTEX_SKIN* skin, int32 count, int32 boneCount, int32 lanes) {
    plan.Skin = skin;
    plan.Count = count;
    plan.BoneCount = boneCount;
    plan.Lanes = lanes;
    plan.Stale = 0;
    ++plan.Builds;
    try {
        PlanFill(plan, skin, count, boneCount, lanes);
        // The lists grew as they were filled: what they hold is all they
        // keep (a plan made again for the same records then fits).
        auto fit = [](auto& list) {
            if (list.capacity() > list.size() + list.size() / 4 + 16) list.shrink_to_fit();
        };
        for (int32 k = 0; k < SkinKinds; ++k) {
            fit(plan.Eights[k]);
            fit(plan.Fours[k]);
            fit(plan.Quads[k]);
        }
        fit(plan.FoursMixed);
        fit(plan.Turns);
        fit(plan.Singles);
        plan.Usable = 1;
    } catch (const std::bad_alloc&) {
        // Without the memory the pass sorts the records out as it goes; the
        // plan is tried again when the model changes.
        plan = SKIN_PLAN{};
        plan.Skin = skin;
        plan.Count = count;
        plan.BoneCount = boneCount;
        plan.Lanes = lanes;
        plan.Stale = 0;
        plan.Usable = 0;
    }
    return plan.Usable == 1;
}

static int32 SkinLanesWidth() {
#if QKL_SKIN_AVX
    if (AvxPresent()) return 8;
#endif
    return 4;
}

void SkinPositions(MODEL3& m, const SKIN_BONES& bones, const uint8* flags, SKIN_PLAN* plan) {
    const vec3* positions = m.Positions.get();
    VERTEX_SKIN* skin = m.VertexSkin.get();
    vec3* out = m.DeformedPositions.get();
    const int32 count = m.PositionCount;
    if (!flags && plan && count > 0) {
        const int32 lanes = SkinLanesWidth();
        if (plan->Skin != skin || plan->Count != count || plan->BoneCount != bones.BoneCount || plan->Lanes != lanes ||
            plan->Stale)
            SkinPlanBuild(*plan, skin, count, bones.BoneCount, lanes);
        if (plan->Usable) {
            // In stretches of vertices that stay in the cache while every
            // list takes its share of them.
            constexpr uint32 Stretch = SkinPlanStretch;
            SKIN_PLAN_CURSORS at{};
            bool same = true;
            for (uint32 limit = Stretch;; limit += Stretch) {
#if QKL_SKIN_AVX
                if (lanes == 8) same &= lanes8::PlannedEights(*plan, at, limit, positions, skin, out, bones);
#endif
                same &= lanes4::PlannedPass(*plan, at, limit, positions, skin, out, bones, lanes == 8);
                if (limit >= static_cast<uint32>(count)) break;
            }
            // A record edited in place since the plan was made: made again
            // before the next pass.
            if (!same) plan->Stale = 1;
            return;
        }
    }
    if (!flags) {
#if QKL_SKIN_AVX
        if (AvxPresent()) {
            lanes8::Pass(positions, skin, out, count, bones);
            return;
        }
#endif
        lanes4::Pass(positions, skin, out, count, bones);
        return;
    }
    for (int32 i = 0; i < count; ++i)
        if (flags[i]) Store3(out[i], SkinLanes(Load3(positions[i]), skin[i], bones));
}

// A quad whose first three corners lie in a line (one repeating a point, as
// the poles of a DXF sphere do) takes its normal from all four corners, by
// Newell's sum, which for a quad is the cross product of its diagonals,
// (c2 - c0) x (c3 - c1): the face's plane, not the zero of a degenerate
// corner triangle. Any other normal passes as it is.
static inline __m128 FaceNormalWhole(const FACE& face, const vec3* d, __m128 n) {
    if (__builtin_expect(face.CornerCount != 4 || (_mm_movemask_ps(_mm_cmpeq_ps(n, _mm_setzero_ps())) & 7) != 7, 1)) return n;
    const __m128 a = _mm_sub_ps(Load3(d[face.Corners[2].Position]), Load3(d[face.Corners[0].Position]));
    const __m128 b = _mm_sub_ps(Load3(d[face.Corners[3].Position]), Load3(d[face.Corners[1].Position]));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2))),
                                _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1))));
    const __m128 squares = _mm_mul_ps(c, c);
    __m128 sum = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 2, 2, 2)));
    const __m128 length = _mm_sqrt_ss(sum);
    const float l = _mm_cvtss_f32(length);
    return l > 0 && l < std::numeric_limits<float>::infinity() ? _mm_div_ps(c, _mm_shuffle_ps(length, length, _MM_SHUFFLE(0, 0, 0, 0)))
                                                               : _mm_setzero_ps();
}

// A face's unit normal into the face and the face scratch, and its share
// added to each corner's position (in corner order).
// With a first-use list, each position is appended to it at its first share.
// The counts are bytes, a quarter of the memory to clear and to pass over;
// a count that would pass 255 marks the pass as overflowed (it is then made
// again with counts of 32 bits). With stream, the four first sums of a quad
// on consecutive positions go past the cache: in a large model they would
// only push out the positions and faces the pass has still to read.
// Inlined: as a call per face it costs more than the stores it makes.
template <bool SCRATCH, bool FIRST_USE, class COUNT>
QKL_SKIN_INLINE void FaceNormalAdd(FACE& face, __m128 n, vec3* faceScratch, int32 f, vec3* normals, COUNT* counters,
                                   int32* firstUse, int32* firstUsed, bool stream, bool& overflowed) {
    Store3(face.FaceNormal, n);
    if (SCRATCH) Store3(faceScratch[f], n);
    // The sums start at zero on a position's first share: what the array
    // held before is never read, so it needs no clearing first, and that
    // store (0 + n, as a sum from zero gives: -0 becomes +0) waits on no
    // load. Later shares read the sum back in the two pieces it
    // was stored in, which the processor can forward from its store queue
    // when the same position comes again a face or two later.
    const __m128 first = _mm_add_ps(_mm_setzero_ps(), n);
    constexpr COUNT CountMax = static_cast<COUNT>(~COUNT(0));
    auto add = [&](int32 p) {
        const COUNT c = counters[p];
        if (c == 0) {
            counters[p] = 1;
            Store3(normals[p], first);
            if (FIRST_USE) firstUse[(*firstUsed)++] = p;
            return;
        }
        if (c == CountMax) overflowed = true;
        else counters[p] = static_cast<COUNT>(c + 1);
        const __m128 held = _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&normals[p])),
                                          _mm_load_ss(&normals[p].z));
        Store3(normals[p], _mm_add_ps(held, n));
    };
    if (face.CornerCount == 4) {  // the common quad, unrolled
        // A quad on four consecutive positions that no face reached before
        // (as a file of unwelded quads has them) is four first shares: one
        // store of the four counts and three of the four sums.
        const int32 p0 = face.Corners[0].Position;
        if (face.Corners[1].Position == p0 + 1 && face.Corners[2].Position == p0 + 2 &&
            face.Corners[3].Position == p0 + 3) {
            COUNT four[4];
            std::memcpy(four, &counters[p0], sizeof four);
            if ((four[0] | four[1] | four[2] | four[3]) == 0) {
                const COUNT ones[4] = {1, 1, 1, 1};
                std::memcpy(&counters[p0], ones, sizeof ones);
                float* const sums = &normals[p0].x;
                const __m128 a = _mm_shuffle_ps(first, first, _MM_SHUFFLE(0, 2, 1, 0));  // x y z x
                const __m128 b = _mm_shuffle_ps(first, first, _MM_SHUFFLE(1, 0, 2, 1));  // y z x y
                const __m128 c = _mm_shuffle_ps(first, first, _MM_SHUFFLE(2, 1, 0, 2));  // z x y z
                if (stream && (reinterpret_cast<uintptr_t>(sums) & 15) == 0) {
                    _mm_stream_ps(sums, a);
                    _mm_stream_ps(sums + 4, b);
                    _mm_stream_ps(sums + 8, c);
                } else {
                    _mm_storeu_ps(sums, a);
                    _mm_storeu_ps(sums + 4, b);
                    _mm_storeu_ps(sums + 8, c);
                }
                if (FIRST_USE)
                    for (int32 k = 0; k < 4; ++k) firstUse[(*firstUsed)++] = p0 + k;
                return;
            }
        }
        add(face.Corners[0].Position);
        add(face.Corners[1].Position);
        add(face.Corners[2].Position);
        add(face.Corners[3].Position);
        return;
    }
    for (int32 k = 0; k < face.CornerCount; ++k) add(face.Corners[k].Position);
}

void SkinNormalsRebuild(MODEL3& m, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                        const uint8* positionFlags) {
    NormalsAverage(m, m.DeformedPositions.get(), faceScratch, counters, faceFlags, positionFlags);
}

// Models with at least this many positions have their first sums streamed
// past the cache: their sums are more than the cache keeps.
constexpr int32 StreamedSumsFrom = 1 << 16;

// The kernel, with or without the face scratch (known at compile time, so
// the every-frame path carries no test for it), with counts of COUNT. False
// when a count would not fit (nothing else is then to be trusted).
template <bool SCRATCH, bool FIRST_USE, class COUNT>
static bool NormalsAverageCounted(MODEL3& m, const vec3* d, vec3* faceScratch, COUNT* counters, const uint8* faceFlags,
                                  const uint8* positionFlags, int32* firstUse, int32& firstUsed) {
    firstUsed = 0;
    bool overflowed = false;
    const bool stream = m.PositionCount >= StreamedSumsFrom;
    vec3* normals = m.DeformedNormals.get();
    std::memset(counters, 0, sizeof(COUNT) * static_cast<std::size_t>(m.PositionCount));
    int32 f = 0;
    // In blocks: first the normals of a block's faces, then their shares to
    // the corners, so the divisions of one block need not wait on the
    // additions of the last.
    constexpr int32 Block = 256;
    alignas(16) __m128 blockNormals[Block];
#if QKL_SKIN_AVX
    const bool avx = AvxPresent();
#endif
    if (!faceFlags)
        for (; f + Block <= m.FaceCount; f += Block) {
#if QKL_SKIN_AVX
            if (avx) lanes8::FaceNormalsBlock(&m.Faces[f], d, blockNormals, Block);
            else
#endif
                for (int32 g = 0; g < Block; g += 4) FaceNormalsFour(&m.Faces[f + g], d, &blockNormals[g]);
            for (int32 g = 0; g < Block; ++g)
                if (m.Faces[f + g].CornerCount >= 3)
                    FaceNormalAdd<SCRATCH, FIRST_USE>(m.Faces[f + g], FaceNormalWhole(m.Faces[f + g], d, blockNormals[g]),
                                                      faceScratch, f + g, normals, counters, firstUse, &firstUsed, stream,
                                                      overflowed);
        }
    for (; f < m.FaceCount; ++f) {
        FACE& face = m.Faces[f];
        if (face.CornerCount < 3 || (faceFlags && !faceFlags[f])) continue;
        FaceNormalAdd<SCRATCH, FIRST_USE>(face, FaceNormalWhole(face, d, FaceNormalOne(face, d)), faceScratch, f, normals,
                                          counters, firstUse, &firstUsed, stream, overflowed);
    }
    // The streamed sums are in memory before anything reads them.
    if (stream) _mm_sfence();
    if (overflowed) return false;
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
    // Sixteen bytes of counts at a time, passing over those that all have one face.
    constexpr int32 Run = 16 / sizeof(COUNT);
    const __m128i ones = sizeof(COUNT) == 1 ? _mm_set1_epi8(1) : _mm_set1_epi32(1);
    for (; i + Run <= m.PositionCount; i += Run) {
        const __m128i run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&counters[i]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(run, ones)) == 0xffff) continue;
        for (int32 k = 0; k < Run; ++k) average(i + k);
    }
    for (; i < m.PositionCount; ++i) average(i);
    return true;
}

// Byte counts first; a model with a position on more than 255 corners is
// counted again in 32 bits, in the same array.
template <bool SCRATCH, bool FIRST_USE = false>
static int32 NormalsAverageWith(MODEL3& m, const vec3* d, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                                const uint8* positionFlags, int32* firstUse = nullptr) {
    int32 firstUsed = 0;
    if (!NormalsAverageCounted<SCRATCH, FIRST_USE>(m, d, faceScratch, reinterpret_cast<uint8*>(counters), faceFlags,
                                                   positionFlags, firstUse, firstUsed))
        NormalsAverageCounted<SCRATCH, FIRST_USE>(m, d, faceScratch, counters, faceFlags, positionFlags, firstUse, firstUsed);
    return firstUsed;
}

void NormalsAverage(MODEL3& m, const vec3* d, vec3* faceScratch, int32* counters, const uint8* faceFlags,
                    const uint8* positionFlags) {
    if (faceScratch) NormalsAverageWith<true>(m, d, faceScratch, counters, faceFlags, positionFlags);
    else NormalsAverageWith<false>(m, d, faceScratch, counters, faceFlags, positionFlags);
}

int32 NormalsAverageFirstUse(MODEL3& m, const vec3* d, vec3* faceScratch, int32* counters, int32* firstUse) {
    if (faceScratch) return NormalsAverageWith<true, true>(m, d, faceScratch, counters, nullptr, nullptr, firstUse);
    return NormalsAverageWith<false, true>(m, d, faceScratch, counters, nullptr, nullptr, firstUse);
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

// n turned by the rotation part (elements 0 to 10) of bone x's pose.
static inline vec3 BoneTurn(const vec3& n, const SKIN_BONES& bones, uint32 x) {
    const float* m = bones.PoseRows[x];
    return vec3{n.x * m[0] + n.y * m[4] + n.z * m[8], n.x * m[1] + n.y * m[5] + n.z * m[9],
                n.x * m[2] + n.y * m[6] + n.z * m[10]};
}

// A welded normal turned with the bones its position was just skinned by
// (the record's bone indices already corrected by SkinPoint). Blended as
// the position is blended, so a vertex between two bones turns part way;
// the device normalises the normals before lighting.
static inline vec3 WeldedNormalTurn(const vec3& n, const VERTEX_SKIN& skin, const SKIN_BONES& bones, int32 normalMode) {
    const uint32 count = static_cast<uint32>(bones.BoneCount);
    const uint32 a = skin.BoneA < count ? skin.BoneA : 0, b = skin.BoneB < count ? skin.BoneB : 0;
    if (normalMode == 1) return BoneTurn(n, bones, a);
    const float w = skin.WeightA;
    if (w > 0.0f && w < 1.0f) {
        const vec3 ta = BoneTurn(n, bones, a), tb = BoneTurn(n, bones, b);
        const float k = 1.0f - w;
        return vec3{ta.x + k * (tb.x - ta.x), ta.y + k * (tb.y - ta.y), ta.z + k * (tb.z - ta.z)};
    }
    return BoneTurn(n, bones, w == 1.0f ? a : b);
}

void SkinWelded(WELDED_MESH& mesh, const SKIN_BONES& bones, int32 normalMode) {
    if (!mesh.DeformedPositions) return;
    const bool normals = mesh.DeformedNormals && mesh.Normals && (normalMode == 0 || normalMode == 1);
    for (int32 v = 0; v < mesh.VertexCount; ++v) {
        // A mirrored vertex follows its source corner's bones and is mirrored
        // after, its normal as its position.
        if (mesh.Mirrored && mesh.Mirrored[v]) {
            const vec3 p = mesh.Positions[v];
            const vec3 d = SkinPoint(vec3{-p.x, p.y, p.z}, mesh.VertexSkin[v], bones);
            mesh.DeformedPositions[v] = vec3{-d.x, d.y, d.z};
            if (normals) {
                const vec3 n = mesh.Normals[v];
                const vec3 t = WeldedNormalTurn(vec3{-n.x, n.y, n.z}, mesh.VertexSkin[v], bones, normalMode);
                mesh.DeformedNormals[v] = vec3{-t.x, t.y, t.z};
            }
            continue;
        }
        mesh.DeformedPositions[v] = SkinPoint(mesh.Positions[v], mesh.VertexSkin[v], bones);
        if (normals) mesh.DeformedNormals[v] = WeldedNormalTurn(mesh.Normals[v], mesh.VertexSkin[v], bones, normalMode);
    }
}

}  // namespace QKL
