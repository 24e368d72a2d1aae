// The skinned model the skin benchmarks time, natively and under Wine alike:
// 260000 positions in 65000 quads, eight bones in a bent pose, with the bone
// pairs laid out as one of four distributions; and the two references a pass
// is held against: the memory floor (the same bytes read and written) and a
// plain SSE loop that blends any two bones per vertex. Built into a library
// object with its scratch buffers, as a game's own start-up leaves it.
#pragma once
#include <emmintrin.h>

#include <cstring>
#include <random>

#include "core/lib_core.h"

namespace QKL {

// How the vertices' bone pairs follow one another.
enum SKIN_LAYOUT : int {
    SkinOnePair = 0,      // every vertex on bones 1 and 0 with one weight
    SkinAlternating = 1,  // two bone pairs taking turns at every vertex
    SkinRig = 2,          // runs of 1 to 64 vertices on a random pair, weights per vertex
    SkinFigure = 3,       // the demo figure's own skin: boxes of 8 vertices, each whole on one bone
};
inline const char* SkinLayoutName(int layout) {
    static const char* const names[] = {"one_pair", "alternating", "rig", "figure"};
    return layout >= 0 && layout < 4 ? names[layout] : "?";
}

inline void SkinLayoutFill(MODEL3& m, int layout, float weight) {
    std::mt19937 random(31);
    int32 left = 0;
    VERTEX_SKIN run{1, 0, weight, 0};
    bool rigid = false;
    for (int32 i = 0; i < m.PositionCount; ++i) {
        VERTEX_SKIN& s = m.VertexSkin[i];
        switch (layout) {
            case SkinAlternating:
                s = i % 2 ? VERTEX_SKIN{3, 2, weight, 0} : VERTEX_SKIN{1, 0, weight, 0};
                break;
            case SkinRig:
                // A pair for each run; a quarter of the runs rigid (weight 1, as a
                // limb away from its joints), the others blended with a weight of
                // their own at each vertex and now and then one vertex of weight
                // 1 among them, as modellers' weight painting leaves it.
                if (left == 0) {
                    left = 1 + static_cast<int32>(random() % 64);
                    const uint16 a = static_cast<uint16>(random() % 8);
                    run = VERTEX_SKIN{a, static_cast<uint16>((a + 1 + random() % 7) % 8), 1.0f, 0};
                    rigid = random() % 4 == 0;
                }
                --left;
                s = run;
                if (!rigid && random() % 16 != 0) s.WeightA = 0.05f + 0.9f * static_cast<float>(random() % 1000) / 1000.0f;
                break;
            case SkinFigure: {
                const uint16 bone = static_cast<uint16>(1 + (i / 8) % 7);
                s = VERTEX_SKIN{bone, bone, 1.0f, 0};
                break;
            }
            default: s = VERTEX_SKIN{1, 0, weight, 0}; break;
        }
    }
}

inline void SkinnedModelBuild(LIB_CORE& lib, float weight, int layout = SkinOnePair) {
    lib.Setting.PolygonMax = 65000;
    lib.ScratchBuffersAllocate();
    lib.PreallocateNext = 1;
    lib.Model3_Init(0);
    MODEL3& m = *lib.Models[0];
    // Quads on positions of their own.
    m.NormalCount = m.ColorCount = 1;
    for (int32 f = 0; f < 65000; ++f) {
        FACE& face = m.Faces[m.FaceCount++];
        face = FACE{};
        face.CornerCount = 4;
        for (int k = 0; k < 4; ++k) face.Corners[k] = CORNER{4 * f + k, 0, 0, 0};
    }
    for (int32 i = 0; i < 260000; ++i)
        m.Positions[i] = vec3{static_cast<float>(i % 510), static_cast<float>(i / 510 % 510), 0.5f};
    m.PositionCount = 260000;
    SkinLayoutFill(m, layout, weight);
    m.UvCount = 1;
    // A chain of eight bones, each turned a little about its own axis.
    m.BoneCount = 8;
    for (int32 b = 1; b < 8; ++b) {
        m.Bones[b].Parent = b - 1;
        m.BonePose[b].Translation = vec3{0.25f * static_cast<float>(b), 2, 0};
        const float s = 0.05f * static_cast<float>(b);
        const float c = std::sqrt(1 - s * s);
        m.Bones[b].Tracks[0].Keys[0].Rotation = b % 2 ? quat{0, 0, s, c} : quat{s, 0, 0, c};
    }
    m.Bones[1].Tracks[0].Keys[0].Rotation = quat{0, 0, 0.38268343f, 0.92387953f};
    m.Animated = 1;
    lib.Model3_BindPoseUpdate();
    lib.Model3_PoseUpdate();
}

// What no skinning can beat: every position and skin record read and a
// position written, sixteen bytes at a time, each output depending on both
// inputs so that nothing can be left out.
inline void SkinFloorPass(MODEL3& m) {
    const float* p = &m.Positions[0].x;
    const float* s = reinterpret_cast<const float*>(&m.VertexSkin[0]);
    float* out = &m.DeformedPositions[0].x;
    const int32 floats = 3 * m.PositionCount;
    int32 k = 0;
    for (; k + 4 <= floats; k += 4)
        _mm_storeu_ps(out + k, _mm_add_ps(_mm_loadu_ps(p + k), _mm_and_ps(_mm_loadu_ps(s + k), _mm_set1_ps(0.0f))));
    for (; k < floats; ++k) out[k] = p[k];
}

// The plain loop a pass must not lose to: per vertex, both bones' matrices
// applied and blended, whatever the bones of the last vertex were. Its own
// copy of the pose rows and bind positions, made before the timing.
struct SKIN_PLAIN {
    alignas(16) float Rows[BoneMax][16];
    alignas(16) float Bind[BoneMax][4];
};
inline void SkinPlainPrepare(const MODEL3_MATRICES& matrices, int32 boneCount, SKIN_PLAIN& plain) {
    for (int32 b = 0; b < boneCount && b < BoneMax; ++b) {
        std::memcpy(plain.Rows[b], matrices.PoseMatrix[b].m, sizeof plain.Rows[b]);
        vec3 bind;
        VectorTransform(&bind, 0, 0, 0, matrices.BindMatrix[b]);
        const float lanes[4] = {bind.x, bind.y, bind.z, 0};
        std::memcpy(plain.Bind[b], lanes, sizeof lanes);
    }
}
inline __m128 SkinPlainBone(__m128 p, const SKIN_PLAIN& plain, uint32 bone) {
    const float* r = plain.Rows[bone];
    const __m128 d = _mm_sub_ps(p, _mm_load_ps(plain.Bind[bone]));
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(d, d, 0x00), _mm_load_ps(r)),
                          _mm_mul_ps(_mm_shuffle_ps(d, d, 0x55), _mm_load_ps(r + 4)));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_shuffle_ps(d, d, 0xaa), _mm_load_ps(r + 8)));
    return _mm_add_ps(v, _mm_load_ps(r + 12));
}
inline void SkinPlainPass(MODEL3& m, const SKIN_PLAIN& plain) {
    const vec3* positions = m.Positions.get();
    const VERTEX_SKIN* skin = m.VertexSkin.get();
    vec3* out = m.DeformedPositions.get();
    for (int32 i = 0; i < m.PositionCount; ++i) {
        // The arrays hold one entry more than their count: the fourth float is there.
        const __m128 p = _mm_loadu_ps(&positions[i].x);
        const __m128 a = SkinPlainBone(p, plain, skin[i].BoneA), b = SkinPlainBone(p, plain, skin[i].BoneB);
        const __m128 r = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(1.0f - skin[i].WeightA), _mm_sub_ps(b, a)));
        _mm_storel_pi(reinterpret_cast<__m64*>(&out[i]), r);
        _mm_store_ss(&out[i].z, _mm_shuffle_ps(r, r, 0xaa));
    }
}

}  // namespace QKL
