// Motion playback and the skin pass: clocks, key segments, bone matrices,
// skinned points and normals, against a plain scalar reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "anim/motion.h"
#include "anim/skin.h"
#include "bench/skin_model.h"
#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "tests/native/lib_fixture.h"
#include "tests/shared/skin_reference.h"

namespace {

using namespace QKL;

class Animation : public LIB_FIXTURE {
  protected:
    // Against scalar references, bit for bit; run with and without AVX.
    void SkinPassCheck();
    void SkinRunsCheck();
    void SkinLayoutsCheck();
    void NormalRebuildCheck();
    void NormalLayoutCheck(const struct NORMAL_LAYOUT& layout);
    void OverflowNormalsCheck();
};

// Keeps the pass to its four-lane SSE2 paths, as on a processor without AVX.
struct AVX_OFF {
    AVX_OFF() { SkinAvxAllow(false); }
    ~AVX_OFF() { SkinAvxAllow(true); }
};

TEST_F(Animation, ClockWithoutVSyncWrapsAfterSixtyCalls) {
    MODEL3& m = Model();
    lib->V_Sync = 0;
    for (int i = 0; i < 59; ++i) lib->MotionClocksStep();
    EXPECT_EQ(m.Frame, 59);
    EXPECT_EQ(m.MotionFinished, 0);
    lib->MotionClocksStep();
    EXPECT_EQ(m.Frame, 0);
    EXPECT_EQ(m.MotionFinished, 1);
}

TEST_F(Animation, ClockWithVSyncFollowsTheFrameTicks) {
    MODEL3& m = Model();
    lib->FrameTicks = 2.5f;
    lib->MotionClocksStep();
    EXPECT_EQ(m.Frame, 2);
    EXPECT_EQ(m.FrameAccumulator, 0.5f);
    lib->MotionClocksStep();
    EXPECT_EQ(m.Frame, 5);
}

TEST(KeySegment, SegmentsWrapAndAFirstKeyAfterFrameZero) {
    const int32 frames[3] = {0, 20, 40};
    auto at = [&](int32 i) { return frames[i]; };
    int32 index = 0;
    float t = 0;
    KeySegmentFind(3, at, 30, 60, index, t);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(t, 0.5f);
    KeySegmentFind(3, at, 50, 60, index, t);
    EXPECT_EQ(index, 2);
    EXPECT_FLOAT_EQ(t, 0.5f);  // (50 - 40) / (0 - 40 + 60)
    const int32 late[2] = {10, 40};
    KeySegmentFind(2, [&](int32 i) { return late[i]; }, 5, 60, index, t);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(t, 25.0f / 30.0f);
    const int32 full[2] = {0, 60};  // a wrap segment of span 0
    KeySegmentFind(2, [&](int32 i) { return full[i]; }, 60, 60, index, t);
    EXPECT_EQ(t, 0.0f);
    KeySegmentFind(1, at, 30, 60, index, t);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(t, 0.0f);
}

// Two bones: the root and bone 1 at (0, 2, 0), keyed to turn 90 degrees about z.
MODEL3& TwoBones(MODEL3& m, float angle) {
    m.BoneCount = 2;
    m.BonePose[1].Translation = vec3{0, 2, 0};
    const float s = std::sin(angle / 2), c = std::cos(angle / 2);
    for (int b = 0; b < 2; ++b) {
        BONE_TRACK& track = m.Bones[b].Tracks[0];
        track.KeyCount = 1;
        track.Keys[0] = BONE_KEY{0, {0, 0, 0}, b == 1 ? quat{0, 0, s, c} : quat{0, 0, 0, 1}, {1, 1, 1}};
    }
    return m;
}

TEST_F(Animation, BoneZeroMatricesAreIdentities) {
    TwoBones(Model(), 1.0f);
    lib->Model3_BindPoseUpdate();
    lib->Model3_PoseUpdate();
    const MODEL3_MATRICES& mats = *lib->ModelMatrices[0];
    MATRIX identity;
    MatrixIdentity(&identity);
    EXPECT_EQ(std::memcmp(&mats.PoseMatrix[0], &identity, sizeof identity), 0);
    EXPECT_EQ(std::memcmp(&mats.BindMatrix[0], &identity, sizeof identity), 0);
    EXPECT_EQ(mats.BindMatrix[1].m[13], 2.0f);
}

SKIN_BONES BonesOf(LIB_CORE& lib, int32 slot) {
    SKIN_BONES bones;
    SkinBonesPrepare(*lib.Models[slot], *lib.ModelMatrices[slot], bones);
    return bones;
}

TEST_F(Animation, SkinPointFollowsItsWeights) {
    TwoBones(Model(), static_cast<float>(M_PI / 2));
    lib->Model3_BindPoseUpdate();
    lib->Model3_PoseUpdate();
    const SKIN_BONES bones = BonesOf(*lib, 0);
    const vec3 p{1, 2, 0};  // one unit right of bone 1's joint
    VERTEX_SKIN one{1, 0, 1.0f, 0}, zero{1, 0, 0.0f, 0}, quarter{1, 0, 0.25f, 0};
    const vec3 a = SkinPoint(p, one, bones), b = SkinPoint(p, zero, bones), q = SkinPoint(p, quarter, bones);
    // Bone 1 turns the offset (1, 0, 0) a quarter turn the library's way.
    EXPECT_NEAR(a.x, 0, 1e-6f);
    EXPECT_NEAR(std::fabs(a.y - 2), 1, 1e-6f);
    EXPECT_EQ(b.x, 1);  // bone 0 leaves it
    EXPECT_EQ(b.y, 2);
    EXPECT_NEAR(q.x, b.x + 0.25f * (a.x - b.x), 1e-6f);
    EXPECT_NEAR(q.y, b.y + 0.25f * (a.y - b.y), 1e-6f);
    VERTEX_SKIN wild{200, 300, 1.0f, 0};
    SkinPoint(p, wild, bones);
    EXPECT_EQ(wild.BoneA, 0);
    EXPECT_EQ(wild.BoneB, 300);  // only the bone that was used is corrected
}

TEST_F(Animation, BindPoseLeavesEveryPositionInPlace) {
    MODEL3& m = TwoBones(Model(), 0);
    m.PositionCount = 3;
    m.Positions[0] = {1, 2, 3};
    m.Positions[1] = {-4, 5, 0.5f};
    m.Positions[2] = {0, 0, 9};
    m.VertexSkin[0] = {1, 0, 1, 0};
    m.VertexSkin[1] = {1, 0, 0.3f, 0};
    m.VertexSkin[2] = {0, 1, 0, 0};
    m.Animated = 1;
    lib->Model3_BindPoseUpdate();
    lib->Model3_PoseUpdate();
    ASSERT_TRUE(lib->Model3_SkinCompute(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(m.DeformedPositions[i].x, m.Positions[i].x) << i;
        EXPECT_FLOAT_EQ(m.DeformedPositions[i].y, m.Positions[i].y) << i;
        EXPECT_FLOAT_EQ(m.DeformedPositions[i].z, m.Positions[i].z) << i;
    }
}

TEST_F(Animation, NormalsOfAFlatQuadAndOfARightAngle) {
    MODEL3& m = Model();
    m.PositionCount = 6;
    const vec3 p[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 6; ++i) m.DeformedPositions[i] = p[i];
    m.FaceCount = 3;
    m.Faces[0] = FACE{3, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 0, {}};
    m.Faces[1] = FACE{3, {{0, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 0, {}};
    m.Faces[2] = FACE{4, {{1, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}, {2, 0, 0, 0}}, 0, {}};  // the plane x = 1
    SkinNormalsRebuild(m, lib->ScratchFaceNormals.get(), lib->ScratchVertexCounts.get(), nullptr, nullptr);
    EXPECT_FLOAT_EQ(m.DeformedNormals[0].z, m.Faces[0].FaceNormal.z);  // both faces share it
    EXPECT_FLOAT_EQ(std::fabs(m.DeformedNormals[3].z), 1);
    const vec3 corner = m.DeformedNormals[1];  // on the quad and on the x = 1 face
    EXPECT_NEAR(std::sqrt(corner.x * corner.x + corner.y * corner.y + corner.z * corner.z), 0.7071f, 1e-3f);
}

TEST_F(Animation, OtherModesAndStillModelsAreLeftAlone) {
    MODEL3& m = TwoBones(Model(), 1.0f);
    m.PositionCount = 1;
    m.Positions[0] = {1, 2, 0};
    m.VertexSkin[0] = {1, 0, 1, 0};
    m.DeformedPositions[0] = {7, 7, 7};
    lib->Model3_BindPoseUpdate();
    lib->Model3_PoseUpdate();
    EXPECT_FALSE(lib->Model3_SkinCompute(0));  // not animated
    m.Animated = 1;
    for (int32 mode : {4, 5, 6, 7}) {
        m.RenderMode = mode;
        EXPECT_FALSE(lib->Model3_SkinCompute(0)) << mode;
    }
    EXPECT_EQ(m.DeformedPositions[0].x, 7.0f);
}

// Mode 2 turns each welded normal with its skin: a triangle (mirrored in x
// by its material) with one corner on bone 1, one on the root and one a
// quarter on bone 1, posed by bone 1's quarter turn about z. Bone 1 turns a
// direction (x, y, z) to (-q y, q x, z), q the side the library turns to;
// a mirrored vertex turns as its source corner does, mirrored after.
TEST_F(Animation, WeldedNormalsTurnWithTheirBones) {
    struct CORNER_CASE {
        vec3 Position, Normal;
        VERTEX_SKIN Skin;
    };
    const CORNER_CASE corners[3] = {{{1, 2, 0}, {1, 0, 0}, {1, 0, 1.0f, 0}},
                                    {{2, 0, 0}, {0.6f, 0.8f, 0}, {1, 0, 0.0f, 0}},
                                    {{1, 1, 0}, {0, 0.6f, -0.8f}, {1, 0, 0.25f, 0}}};
    // Each corner's normal posed, as a function of q.
    auto posed = [](int k, float q, int32 normalMode) -> vec3 {
        if (k == 0) return {0, q, 0};
        // NormalMode 1 takes the first bone alone, whatever the weight: bone 1 for all three.
        if (k == 1) return normalMode == 1 ? vec3{-0.8f * q, 0.6f * q, 0} : vec3{0.6f, 0.8f, 0};
        if (normalMode == 1) return {-0.6f * q, 0, -0.8f};
        return {0.25f * -0.6f * q, 0.75f * 0.6f, -0.8f};    // a quarter of bone 1's turn, the rest the root's
    };
    struct ROW {
        float Angle;
        int32 NormalUpdate, NormalMode;
        bool Turned;
    };
    const ROW rows[] = {{static_cast<float>(M_PI / 2), 1, 0, true},
                        {static_cast<float>(M_PI / 2), 1, 1, true},
                        {static_cast<float>(M_PI / 2), 0, 0, false},  // asked to leave them
                        {static_cast<float>(M_PI / 2), 1, 2, false},  // a mode it does not know
                        {0, 1, 0, true}};                             // the bind pose: the bind normals
    for (const ROW& row : rows) {
        MODEL3& m = TwoBones(Model(), row.Angle);
        m.PositionCount = 3;
        m.NormalCount = 3;
        m.UvCount = 1;
        for (int k = 0; k < 3; ++k) {
            m.Positions[k] = corners[k].Position;
            m.Normals[k] = corners[k].Normal;
            m.VertexSkin[k] = corners[k].Skin;
        }
        m.FaceCount = 1;
        m.Faces[0] = FACE{};
        m.Faces[0].CornerCount = 3;
        for (int k = 0; k < 3; ++k) m.Faces[0].Corners[k] = CORNER{k, k, 0, 0};
        m.Faces[0].Material = 0;
        m.MaterialCount = 1;
        m.Materials[0].DrawMode = 4;
        m.Materials[0].MirrorX = 1;
        m.RenderMode = RenderWelded;
        m.Animated = 1;
        m.NormalUpdate = row.NormalUpdate;
        m.NormalMode = row.NormalMode;
        lib->Model3_BindPoseUpdate();
        lib->Model3_PoseUpdate();
        ASSERT_TRUE(lib->Model3_WeldedMeshBuild(0));
        ASSERT_TRUE(lib->Model3_SkinCompute(0));
        const WELDED_MESH& mesh = *lib->WeldedMesh[0];
        ASSERT_EQ(mesh.VertexCount, 6);
        // The side of the turn, from where bone 1 takes the first corner.
        const float q = mesh.DeformedPositions[0].y > 2 ? 1.0f : -1.0f;
        if (row.Angle != 0) {
            ASSERT_NEAR(std::fabs(mesh.DeformedPositions[0].y - 2), 1, 1e-6f);
        }
        int mirrored = 0;
        for (int32 v = 0; v < 6; ++v) {
            const bool mirror = mesh.Mirrored[v] != 0;
            mirrored += mirror;
            const vec3 p = mesh.Positions[v];
            int k = 0;
            while (k < 3 && !(corners[k].Position.x == (mirror ? -p.x : p.x) && corners[k].Position.y == p.y)) ++k;
            ASSERT_LT(k, 3) << v;
            vec3 want = row.Turned && row.Angle != 0 ? posed(k, q, row.NormalMode) : corners[k].Normal;
            if (mirror) want.x = -want.x;
            const vec3 got = mesh.DeformedNormals[v];
            EXPECT_NEAR(got.x, want.x, 1e-6f) << row.NormalMode << " " << row.Angle << " vertex " << v;
            EXPECT_NEAR(got.y, want.y, 1e-6f) << row.NormalMode << " " << row.Angle << " vertex " << v;
            EXPECT_NEAR(got.z, want.z, 1e-6f) << row.NormalMode << " " << row.Angle << " vertex " << v;
        }
        EXPECT_EQ(mirrored, 3);
    }
}

// Modes 2, 3 and 4 skin into their own meshes or on the device; a model
// drawn with an outline or a planar shadow gets its own skinned positions too.
TEST_F(Animation, OutlineAndPlanarShadowGetTheModelsOwnPoseInEveryMode) {
    MODEL3& m = TwoBones(Model(), 1.0f);
    m.PositionCount = 1;
    m.Positions[0] = {1, 2, 0};
    m.VertexSkin[0] = {1, 0, 1, 0};
    m.Animated = 1;
    lib->Model3_BindPoseUpdate();
    lib->Model3_PoseUpdate();
    ASSERT_TRUE(lib->Model3_SkinCompute(0));
    const vec3 posed = m.DeformedPositions[0];
    ASSERT_NE(posed.x, 1.0f);
    for (int32 mode : {2, 3, 4}) {
        for (int32 want : {0, 1, 2}) {
            m.RenderMode = mode;
            m.Outline = want == 1;
            m.EffectMode = want == 2 ? 21 : 0;
            m.DeformedPositions[0] = {7, 7, 7};
            lib->Model3_SkinCompute(0);
            if (want == 0 && mode != 3) {
                EXPECT_EQ(m.DeformedPositions[0].x, 7.0f) << mode;  // nobody reads them
            } else if (want != 0) {
                EXPECT_EQ(m.DeformedPositions[0].x, posed.x) << mode << " " << want;
                EXPECT_EQ(m.DeformedPositions[0].y, posed.y) << mode << " " << want;
            }
        }
    }
}

// The pass against the plainest form of the same arithmetic, bit for bit.
void Animation::SkinPassCheck() {
    MODEL3& m = TwoBones(Model(), 0.7f);
    std::mt19937 random(52);
    std::uniform_real_distribution<float> coordinate(-5, 5);
    m.PositionCount = 503;  // not a multiple of four: the last vertices go one by one
    const float weights[] = {0, 1, 0.25f, 0.5f, 0.9f, -1};
    for (int i = 0; i < 503; ++i) {
        m.Positions[i] = vec3{coordinate(random), coordinate(random), coordinate(random)};
        // The first half at random; then runs of four on the same bones and
        // kind of weight, which the pass takes four at a time, and runs of
        // eight, which it takes eight at a time where the processor can.
        const int run = i < 376 ? i / 4 : i / 8;
        m.VertexSkin[i] = i < 250 ? VERTEX_SKIN{static_cast<uint16>(random() % 2), static_cast<uint16>(random() % 2),
                                                weights[random() % 6], 0}
                                  : VERTEX_SKIN{static_cast<uint16>(run % 2), static_cast<uint16>((run / 2) % 2),
                                                run % 3 == 0 ? 1.0f : run % 3 == 1 ? 0.0f : 0.1f + 0.1f * (i % 8), 0};
    }
    // Runs of eight that one record spoils: another bone, a weight of another kind.
    m.VertexSkin[8 * 48 + 5].BoneB ^= 1;
    m.VertexSkin[8 * 50 + 4].WeightA = 1.0f;
    m.VertexSkin[8 * 52 + 7].WeightA = 1.0f;
    m.Animated = 1;
    lib->Model3_BindPoseUpdate();
    lib->Model3_PoseUpdate();
    ASSERT_TRUE(lib->Model3_SkinCompute(0));
    for (int i = 0; i < 503; ++i) {
        const vec3 expected = SkinReference(m, *lib->ModelMatrices[0], i);
        ASSERT_EQ(std::memcmp(&expected, &m.DeformedPositions[i], sizeof expected), 0) << i;
    }
}

// Long runs on one bone pair whose kind of weight changes at any vertex, not
// only where a group of four or eight begins, and records inside a run that
// leave it: one on the other pair, one with a bone past the count, which
// the pass reads as bone 0 and writes back.
void Animation::SkinRunsCheck() {
    MODEL3& m = TwoBones(Model(), 0.9f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-5, 5);
    m.PositionCount = 301;
    const int lengths[] = {37, 16, 21, 40, 9, 64, 3, 5, 24, 50, 32};
    int segment = 0, left = lengths[0];
    for (int i = 0; i < 301; ++i, --left) {
        if (left == 0) left = lengths[++segment % 11];
        const int kind = segment % 3;
        m.Positions[i] = vec3{coordinate(random), coordinate(random), coordinate(random)};
        m.VertexSkin[i] = VERTEX_SKIN{1, 0, kind == 0 ? 0.05f + 0.05f * (i % 17) : kind == 1 ? 1.0f : -0.5f, 0};
    }
    m.VertexSkin[90].BoneB = 9;                                           // in the 40 that blend (74 to 113)
    m.VertexSkin[150] = VERTEX_SKIN{0, 1, m.VertexSkin[150].WeightA, 0};  // in the 64 on bone B (123 to 186)
    m.Animated = 1;
    lib->Model3_BindPoseUpdate();
    lib->Model3_PoseUpdate();
    ASSERT_TRUE(lib->Model3_SkinCompute(0));
    EXPECT_EQ(m.VertexSkin[90].BoneB, 0);
    for (int i = 0; i < 301; ++i) {
        const vec3 expected = SkinReference(m, *lib->ModelMatrices[0], i);
        ASSERT_EQ(std::memcmp(&expected, &m.DeformedPositions[i], sizeof expected), 0) << i;
    }
}

TEST_F(Animation, SkinPassMatchesAScalarReference) { SkinPassCheck(); }
TEST_F(Animation, SkinPassWithoutAvxMatchesAScalarReference) {
    const AVX_OFF off;
    SkinPassCheck();
}
TEST_F(Animation, SkinRunsEndAtAnyVertex) { SkinRunsCheck(); }
TEST_F(Animation, SkinRunsWithoutAvxEndAtAnyVertex) {
    const AVX_OFF off;
    SkinRunsCheck();
}

// Bone pairs laid out as real rigs have them, each against the scalar
// reference: pairs that take turns at every vertex, runs of every length
// meeting inside a group at every offset, a rig's random runs with weights of
// every kind mixed in and bones past the count (read as bone 0 and written
// back where used), and boxes of eight vertices each whole on one bone.
void Animation::SkinLayoutsCheck() {
    MODEL3& m = Model();
    m.BoneCount = 5;
    for (int b = 0; b < 5; ++b) {
        m.Bones[b].Parent = b > 0 ? b - 1 : 0;
        m.BonePose[b].Translation = vec3{0.5f * static_cast<float>(b), b > 0 ? 1.5f : 0.0f, 0};
        BONE_TRACK& track = m.Bones[b].Tracks[0];
        track.KeyCount = 1;
        const float s = 0.1f * static_cast<float>(b), c = std::sqrt(1 - s * s);
        track.Keys[0] = BONE_KEY{0, {0, 0, 0}, b % 2 ? quat{0, 0, s, c} : quat{s, 0, 0, c}, {1, 1, 1}};
    }
    m.Animated = 1;
    lib->Model3_BindPoseUpdate();
    lib->Model3_PoseUpdate();
    constexpr int32 Count = 1003;  // no multiple of four or eight: a tail one by one
    m.PositionCount = Count;
    std::mt19937 random(31);
    std::uniform_real_distribution<float> coordinate(-4, 4);
    const float odd[] = {1.0f, 0.0f, -0.5f, 2.0f, std::nanf("")};
    auto pairOf = [&](uint32 r) { return VERTEX_SKIN{static_cast<uint16>(r % 5), static_cast<uint16>(r / 5 % 5), 0.7f, 0}; };
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(layout);
        int32 left = 0, length = 0;
        VERTEX_SKIN run{};
        for (int32 i = 0; i < Count; ++i) {
            m.Positions[i] = vec3{coordinate(random), coordinate(random), coordinate(random)};
            VERTEX_SKIN& s = m.VertexSkin[i];
            if (layout == 0) {
                s = i % 2 ? VERTEX_SKIN{3, 2, 0.6f, 0} : VERTEX_SKIN{1, 0, 0.6f, 0};
            } else if (layout == 1) {  // runs of 1, 2, ... 17 vertices, again and again
                if (left == 0) {
                    left = length = length % 17 + 1;
                    run = pairOf(random());
                }
                --left;
                s = run;
                s.WeightA = 0.05f + 0.05f * static_cast<float>(i % 19);
            } else if (layout == 2) {
                if (left == 0) {
                    left = 1 + static_cast<int32>(random() % 64);
                    run = pairOf(random());
                    if (random() % 8 == 0) run.BoneB = 9;  // past the count
                }
                --left;
                s = run;
                s.WeightA = random() % 6 ? 0.01f * static_cast<float>(1 + random() % 99) : odd[random() % 5];
                if (random() % 50 == 0) s.BoneA = 7;
            } else {
                const uint16 bone = static_cast<uint16>(1 + i / 8 % 4);
                s = VERTEX_SKIN{bone, bone, 1.0f, 0};
            }
        }
        // The records as the pass must leave them: a bone past the count
        // reads 0 wherever the pass uses it.
        std::vector<VERTEX_SKIN> expected(m.VertexSkin.get(), m.VertexSkin.get() + Count);
        for (VERTEX_SKIN& s : expected) {
            if (s.BoneA >= 5) s.BoneA = 0;
            if (s.WeightA != 1.0f && s.BoneB >= 5) s.BoneB = 0;
        }
        ASSERT_TRUE(lib->Model3_SkinCompute(0));
        for (int32 i = 0; i < Count; ++i) {
            ASSERT_EQ(m.VertexSkin[i].BoneA, expected[i].BoneA) << i;
            ASSERT_EQ(m.VertexSkin[i].BoneB, expected[i].BoneB) << i;
            const vec3 want = SkinReference(m, *lib->ModelMatrices[0], i);
            ASSERT_EQ(std::memcmp(&want, &m.DeformedPositions[i], sizeof want), 0) << i;
        }
    }
}

TEST_F(Animation, SkinLayoutsOfRealRigsMatchAScalarReference) { SkinLayoutsCheck(); }
TEST_F(Animation, SkinLayoutsOfRealRigsWithoutAvxMatchAScalarReference) {
    const AVX_OFF off;
    SkinLayoutsCheck();
}

// The layouts the pass takes its own ways through, each against the scalar
// reference below.
struct NORMAL_LAYOUT {
    const char* Name;
    int Positions;
    int Faces;
    void (*Make)(MODEL3& m, std::mt19937& random);  // corners of m's faces
};

const NORMAL_LAYOUT NormalLayouts[] = {
    // Enough faces for the pass's blocks and its tail; faces of two corners,
    // which take no part; positions 350 on that no face reaches, whose
    // normals must come out zero whatever the array held.
    {"random corners", 400, 700,
     [](MODEL3& m, std::mt19937& random) {
         for (int f = 0; f < m.FaceCount; ++f) {
             m.Faces[f].CornerCount = static_cast<uint8>(f % 97 == 3 ? 2 : 3 + random() % 2);
             for (int k = 0; k < m.Faces[f].CornerCount; ++k)
                 m.Faces[f].Corners[k].Position = static_cast<int32>(random() % 350);
         }
         m.Faces[5].Corners[1].Position = m.Faces[5].Corners[0].Position;  // a degenerate face
         m.Faces[5].Corners[2].Position = m.Faces[5].Corners[0].Position;
     }},
    // Unwelded quads, four positions of their own in order, and among them
    // quads reaching positions an earlier quad took (first, middle and last
    // of the four), quads in reverse order and a quad on the last positions twice.
    {"quads on their own positions", 2400, 620,
     [](MODEL3& m, std::mt19937&) {
         for (int f = 0; f < m.FaceCount; ++f) {
             m.Faces[f].CornerCount = 4;
             int a = 4 * (f % 600);
             const bool reversed = f % 9 == 7;
             if (f % 9 == 4) a -= 2;        // half on the quad before
             if (f >= 600) a = 4 * f % 37;  // again on positions already reached
             for (int k = 0; k < 4; ++k) m.Faces[f].Corners[k].Position = reversed ? a + 3 - k : a + k;
         }
         for (int k = 0; k < 4; ++k) m.Faces[619].Corners[k].Position = m.Faces[599].Corners[k].Position;
     }},
    // One position on 301 corners and on a quad four times over: more
    // shares than a small count holds.
    {"a fan of 300 triangles", 303, 302,
     [](MODEL3& m, std::mt19937&) {
         for (int f = 0; f < 300; ++f) {
             m.Faces[f].CornerCount = 3;
             m.Faces[f].Corners[0].Position = 0;
             m.Faces[f].Corners[1].Position = f + 1;
             m.Faces[f].Corners[2].Position = f + 2;
         }
         m.Faces[300].CornerCount = 4;  // all four corners at the fan's centre
         m.Faces[301].CornerCount = 4;
         for (int k = 0; k < 4; ++k) m.Faces[301].Corners[k].Position = k == 2 ? 0 : 299 + k;
     }},
    // More positions than the cache keeps sums for, in unwelded quads, and
    // triangles coming back to them afterwards.
    {"a large unwelded model", 80000, 21000,
     [](MODEL3& m, std::mt19937& random) {
         for (int f = 0; f < m.FaceCount; ++f) {
             const bool quad = f < 19990;
             m.Faces[f].CornerCount = quad ? 4 : 3;
             for (int k = 0; k < m.Faces[f].CornerCount; ++k)
                 m.Faces[f].Corners[k].Position = quad ? 4 * f + 1 + k : static_cast<int32>(random() % 80000);
         }
     }},
};

void Animation::NormalRebuildCheck() {
    for (const NORMAL_LAYOUT& layout : NormalLayouts) {
        SCOPED_TRACE(layout.Name);
        NormalLayoutCheck(layout);
    }
}

void Animation::NormalLayoutCheck(const NORMAL_LAYOUT& layout) {
    if (layout.Faces > lib->Setting.PolygonMax || layout.Positions > 4 * lib->Setting.PolygonMax) {
        lib->Setting.PolygonMax = std::max(layout.Faces, (layout.Positions + 3) / 4);
        ASSERT_TRUE(lib->ScratchBuffersAllocate());
    }
    MODEL3& m = Model();
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(-3, 3);
    const int Positions = layout.Positions, Faces = layout.Faces;
    ASSERT_LE(Positions, m.PositionCapacity);
    ASSERT_LE(Faces, m.FaceCapacity);
    m.PositionCount = Positions;
    for (int i = 0; i < Positions; ++i) {
        m.DeformedPositions[i] = vec3{coordinate(random), coordinate(random), coordinate(random)};
        m.DeformedNormals[i] = vec3{NAN, -1e30f, 7};
    }
    m.FaceCount = Faces;
    for (int f = 0; f < Faces; ++f) m.Faces[f] = FACE{};
    layout.Make(m, random);
    // Counters left over from an earlier pass must not matter.
    std::memset(lib->ScratchVertexCounts.get(), 0x5a, sizeof(int32) * static_cast<std::size_t>(Positions));
    SkinNormalsRebuild(m, lib->ScratchFaceNormals.get(), lib->ScratchVertexCounts.get(), nullptr, nullptr);
    std::vector<vec3> sums(Positions, vec3{0, 0, 0});
    std::vector<int> counts(Positions, 0);
    for (int f = 0; f < Faces; ++f) {
        const FACE& face = m.Faces[f];
        if (face.CornerCount < 3) continue;
        const vec3 d0 = m.DeformedPositions[face.Corners[0].Position], d1 = m.DeformedPositions[face.Corners[1].Position],
                   d2 = m.DeformedPositions[face.Corners[2].Position];
        const vec3 e1{d1.x - d0.x, d1.y - d0.y, d1.z - d0.z}, e2{d2.x - d1.x, d2.y - d1.y, d2.z - d1.z};
        vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = length > 0 ? vec3{n.x / length, n.y / length, n.z / length} : vec3{0, 0, 0};
        if (length == 0 && face.CornerCount == 4) {
            // First three corners in a line: the quad's Newell normal, the
            // cross product of its diagonals.
            const vec3 p0 = m.DeformedPositions[face.Corners[0].Position], p1 = m.DeformedPositions[face.Corners[1].Position],
                       p2 = m.DeformedPositions[face.Corners[2].Position], p3 = m.DeformedPositions[face.Corners[3].Position];
            const vec3 a{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z}, b{p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};
            n = vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            n = length > 0 ? vec3{n.x / length, n.y / length, n.z / length} : vec3{0, 0, 0};
        }
        ASSERT_EQ(std::memcmp(&n, &face.FaceNormal, sizeof n), 0) << f;
        ASSERT_EQ(std::memcmp(&n, &lib->ScratchFaceNormals[f], sizeof n), 0) << f;
        for (int k = 0; k < face.CornerCount; ++k) {
            vec3& s = sums[face.Corners[k].Position];
            s = vec3{s.x + n.x, s.y + n.y, s.z + n.z};
            ++counts[face.Corners[k].Position];
        }
    }
    for (int i = 0; i < Positions; ++i) {
        vec3 expected = sums[i];
        if (counts[i] > 1) {
            const float c = static_cast<float>(counts[i]);
            expected = vec3{expected.x / c, expected.y / c, expected.z / c};
        }
        ASSERT_EQ(std::memcmp(&expected, &m.DeformedNormals[i], sizeof expected), 0) << i;
    }
}

TEST_F(Animation, NormalRebuildMatchesAScalarReference) { NormalRebuildCheck(); }
TEST_F(Animation, NormalRebuildWithoutAvxMatchesAScalarReference) {
    const AVX_OFF off;
    NormalRebuildCheck();
}

// Faces whose corners lie near 1e20 have a cross product that overflows to
// infinity: their normal is zero, like a face without direction, in the
// blocks of the pass and in its tail, and no NaN reaches any position.
void Animation::OverflowNormalsCheck() {
    MODEL3& m = Model();
    constexpr int Faces = 256 + 7;  // one whole block, then the face-by-face tail
    m.PositionCount = 3 * Faces;
    m.FaceCount = Faces;
    const std::vector<int> huge = {0, 5, 130, 255, 256, 260};
    for (int f = 0; f < Faces; ++f) {
        const bool far = std::find(huge.begin(), huge.end(), f) != huge.end();
        const float s = far ? 1e20f : 1.0f;
        m.DeformedPositions[3 * f] = vec3{0, 0, 0};
        m.DeformedPositions[3 * f + 1] = vec3{s, 0, 0};
        m.DeformedPositions[3 * f + 2] = vec3{0, s, 0};
        m.Faces[f] = FACE{};
        m.Faces[f].CornerCount = 3;
        for (int k = 0; k < 3; ++k) m.Faces[f].Corners[k].Position = 3 * f + k;
    }
    // A far face sharing a corner with a near one: the near one's normal stays whole.
    m.Faces[6].Corners[0].Position = 3 * 5;
    SkinNormalsRebuild(m, lib->ScratchFaceNormals.get(), lib->ScratchVertexCounts.get(), nullptr, nullptr);
    for (int f = 0; f < Faces; ++f) {
        const bool far = std::find(huge.begin(), huge.end(), f) != huge.end();
        const vec3 n = m.Faces[f].FaceNormal;
        EXPECT_EQ(n.z, far ? 0.0f : 1.0f) << f;
        EXPECT_EQ(n.x, 0.0f) << f;
        EXPECT_EQ(lib->ScratchFaceNormals[f].z, n.z) << f;
    }
    for (int i = 0; i < m.PositionCount; ++i) {
        const vec3 n = m.DeformedNormals[i];
        ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << i;
    }
    EXPECT_EQ(m.DeformedNormals[3 * 5].z, 0.5f) << "the far face's zero and the near face's (0, 0, 1)";
}

TEST_F(Animation, OverflowingFacesHaveZeroNormals) { OverflowNormalsCheck(); }
TEST_F(Animation, OverflowingFacesWithoutAvxHaveZeroNormals) {
    const AVX_OFF off;
    OverflowNormalsCheck();
}

// Every position of slot 0's model against the scalar reference, with the
// records as the pass must leave them (a bone past the count reads 0 where
// it is used, and is written back).
void SkinAllCheck(LIB_CORE& lib) {
    MODEL3& m = *lib.Models[0];
    const uint32 bones = static_cast<uint32>(m.BoneCount);
    std::vector<VERTEX_SKIN> expected(m.VertexSkin.get(), m.VertexSkin.get() + m.PositionCount);
    for (VERTEX_SKIN& s : expected) {
        if (s.BoneA >= bones) s.BoneA = 0;
        if (s.WeightA != 1.0f && s.BoneB >= bones) s.BoneB = 0;
    }
    ASSERT_TRUE(lib.Model3_SkinCompute(0));
    for (int32 i = 0; i < m.PositionCount; ++i) {
        ASSERT_EQ(m.VertexSkin[i].BoneA, expected[i].BoneA) << i;
        ASSERT_EQ(m.VertexSkin[i].BoneB, expected[i].BoneB) << i;
        const vec3 want = SkinReference(m, *lib.ModelMatrices[0], i);
        ASSERT_EQ(std::memcmp(&want, &m.DeformedPositions[i], sizeof want), 0) << i;
    }
}

// The plan the pass keeps of a model's records: kept while they stay as
// they were, and the records edited in place without a word to the library
// (another pair inside a group of one pair, another kind of weight, a bone
// far past the count where the plan had one inside it, inside a group and
// among the gathered vertices) still skinned as the reference skins them,
// never reading past the bones, with the plan made again for the next pass;
// fewer bones make it again at once. With and without AVX, on every layout.
TEST(SkinPlan, KeptUntilTheRecordsChangeAndRightWhenEditedInPlace) {
    for (int avx = 1; avx >= 0; --avx) {
        SkinAvxAllow(avx != 0);
        for (int layout = SkinOnePair; layout <= SkinFigure; ++layout) {
            SCOPED_TRACE(layout);
            SCOPED_TRACE(avx);
            PlatformRecord::Reset();
            std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
            SkinnedModelBuild(*lib, 0.75f, layout);
            MODEL3& m = *lib->Models[0];
            m.PositionCount = 40003;  // a tail one by one
            SkinAllCheck(*lib);
            ASSERT_TRUE(lib->SkinPlans[0]);
            const SKIN_PLAN& plan = *lib->SkinPlans[0];
            EXPECT_EQ(plan.Builds, 1);
            SkinAllCheck(*lib);
            EXPECT_EQ(plan.Builds, 1);  // nothing changed: kept
            EXPECT_EQ(plan.Stale, 0);
            // Edits at every offset in a group of eight, in the first
            // windows and past them.
            std::mt19937 random(static_cast<unsigned>(layout));
            for (int32 i = 3; i < m.PositionCount; i += 1 + static_cast<int32>(random() % 600)) {
                VERTEX_SKIN& s = m.VertexSkin[i];
                switch (random() % 5) {
                    case 0: s.BoneA = static_cast<uint16>((s.BoneA + 1) % 8); break;
                    case 1: s.WeightA = s.WeightA == 1.0f ? 0.5f : 1.0f; break;
                    case 2: s.BoneA = 65535; break;
                    case 3: s.BoneB = 4000; break;
                    default: s.WeightA = -1.0f; break;
                }
            }
            SkinAllCheck(*lib);
            EXPECT_EQ(plan.Stale, 1);
            SkinAllCheck(*lib);
            EXPECT_EQ(plan.Builds, 2);
            EXPECT_EQ(plan.Stale, 0);
            // Bones 4 to 7 gone: what pointed at them reads bone 0 now.
            m.BoneCount = 4;
            SkinAllCheck(*lib);
            EXPECT_EQ(plan.Builds, 3);
        }
    }
    SkinAvxAllow(true);
}

// Models too small for a window or a group, and counts just past a group,
// a block of turns or a window, through the plan as through the reference.
TEST(SkinPlan, EveryCountMatchesTheReference) {
    for (int avx = 1; avx >= 0; --avx) {
        SkinAvxAllow(avx != 0);
        for (int layout : {SkinAlternating, SkinRig}) {
            for (int32 count : {1, 3, 7, 8, 15, 16, 17, 31, 255, 257, 4095, 4097}) {
                SCOPED_TRACE(count);
                PlatformRecord::Reset();
                std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
                SkinnedModelBuild(*lib, 0.75f, layout);
                lib->Models[0]->PositionCount = count;
                SkinAllCheck(*lib);
            }
        }
    }
    SkinAvxAllow(true);
}

// The plan's memory stays within four bytes a position on every layout of
// the largest model (eight where a list had to grow, before it is fitted).
TEST(SkinPlan, HoldsAtMostFourBytesAPosition) {
    for (int avx = 1; avx >= 0; --avx) {
        SkinAvxAllow(avx != 0);
        for (int layout = SkinOnePair; layout <= SkinFigure; ++layout) {
            PlatformRecord::Reset();
            std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
            SkinnedModelBuild(*lib, 0.75f, layout);
            ASSERT_TRUE(lib->Model3_SkinCompute(0));
            const MODEL3& m = *lib->Models[0];
            EXPECT_LE(lib->SkinPlans[0]->Bytes(), 4u * static_cast<std::size_t>(m.PositionCount) + sizeof(SKIN_PLAN))
                << layout << " " << avx;
        }
    }
    SkinAvxAllow(true);
}

}  // namespace
