// Model slots and the model record: defaults, slot rules, render modes,
// motions, face deletion and copying.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/lib_core.h"
#include "core/native/platform_record.h"

namespace {

using namespace QKL;

// Each test drives a fresh LIB_CORE through its model slots, or calls the free functions on one
// MODEL3 record, and checks the fields left behind. Model3_Init fills a slot in lib->Models, and
// the later calls take that slot's number or its record. Refusal messages and render records are
// not in the library object but in the shared PlatformRecord, so SetUp clears that before making
// the library; otherwise one test's messages would count in the next.
class Models : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformRecord::Reset();
        lib.reset(new LIB_CORE());
    }
    std::unique_ptr<LIB_CORE> lib;
};

TEST_F(Models, NewRecordDefaults) {
    lib->Model3_Init(0);
    const MODEL3& m = *lib->Models[0];
    EXPECT_EQ(m.FileName, "新規.QKP");
    EXPECT_EQ(m.Version, 2006000);
    EXPECT_EQ(m.MaterialCount, 1);
    EXPECT_STREQ(m.Materials[0].Name, "グループ 0");
    // The default names run to the last entry although MaterialCount is 1, so raising the count
    // exposes entries that are already named.
    EXPECT_STREQ(m.Materials[127].Name, "グループ 127");
    EXPECT_EQ(m.Materials[0].DrawMode, 4);
    EXPECT_EQ(m.Materials[0].Color.r, 200.0f);
    EXPECT_EQ(m.Materials[0].Specular[2], 64);
    EXPECT_EQ(m.BoneCount, 2);
    EXPECT_STREQ(m.Bones[0].Name, "親ボーン");
    EXPECT_STREQ(m.Bones[1].Name, "ボーン_01");
    EXPECT_EQ(m.MotionCount, 1);
    EXPECT_STREQ(m.Motions[0].Name, "モーション名");
    EXPECT_EQ(m.Motions[0].FrameCount, 60);
    EXPECT_EQ(m.Motions[99].FrameCount, 60);
    EXPECT_EQ(m.TextureCount, 1);
    EXPECT_EQ(m.Textures[0].HasFile, 0);
    EXPECT_EQ(m.SubdivisionLevel, 4);
    EXPECT_EQ(m.EffectOffset, -0.01f);
    EXPECT_EQ(m.BonePose[5].Rotation.w, 1.0f);
    EXPECT_EQ(m.Slot, 0);
    EXPECT_EQ(m.Positions, nullptr);
    // The render record is keyed by slot number and exists as soon as the slot is initialised,
    // before the model has any geometry.
    EXPECT_EQ(PlatformRecord::State().RenderRecords.count(0), 1u);
}

TEST_F(Models, SlotNumbersOutsideTheTableAreRefused) {
    lib->Model3_Init(3);
    lib->Model3_Init(256);
    lib->Model3_Init(-1);
    // Slot 3 is accepted silently, so the two messages belong to 256 and -1, in call order.
    ASSERT_EQ(PlatformRecord::State().Messages.size(), 2u);
    EXPECT_EQ(PlatformRecord::State().Messages[0], "Model3_Init(256) 最大数を超えました。");
    EXPECT_EQ(PlatformRecord::State().Messages[1], "Model3_Init(-1) 最大数を超えました。");
    // A refused call leaves CurrentModel at the last slot that was accepted.
    EXPECT_EQ(lib->CurrentModel, 3);
    lib->Model3_Init(255);
    EXPECT_NE(lib->Models[255], nullptr);
    EXPECT_EQ(lib->CurrentModel, 255);
    lib->Model3_Free(255);
    EXPECT_EQ(lib->Models[255], nullptr);
    EXPECT_EQ(PlatformRecord::State().RenderRecords.count(255), 0u);
    // Slot 3 is still occupied here, since only 255 was freed by hand; this call has to release it
    // along with its render record.
    lib->Resources_Free();
    EXPECT_EQ(lib->Models[3], nullptr);
    EXPECT_TRUE(PlatformRecord::State().RenderRecords.empty());
}

TEST_F(Models, PreallocationGivesMaximaOnceAndTracksReady) {
    // The limit sizes what follows: 100 polygons give room for 100 faces and 4 * 100 = 400
    // positions, which makes 399 the last index checked below.
    lib->Setting.PolygonMax = 100;
    ASSERT_TRUE(lib->ScratchBuffersAllocate());
    lib->PreallocateNext = 1;
    lib->Model3_Init(1);
    // One Model3_Init uses up the request, which is why slot 2 further down gets no arrays.
    EXPECT_EQ(lib->PreallocateNext, 0);
    const MODEL3& m = *lib->Models[1];
    EXPECT_EQ(m.PositionCapacity, 400);
    EXPECT_EQ(m.FaceCapacity, 100);
    EXPECT_EQ(m.VertexSkin[399].AutoAssign, 1);
    EXPECT_EQ(m.BoneTrackCapacity, 100);
    // The last bone, track and key are read, so a fill that stopped short of the end would show.
    EXPECT_EQ(m.Bones[127].Tracks[99].KeyCount, 1);
    EXPECT_EQ(m.Bones[127].Tracks[99].Keys[15].Rotation.w, 1.0f);
    EXPECT_EQ(m.Motions[99].MaterialTracks[127]->Keys[15].Values[3], 1.0f);
    EXPECT_EQ(m.PositionCount, 0);
    lib->Model3_Init(2);
    EXPECT_EQ(lib->Models[2]->Positions, nullptr);
}

TEST_F(Models, RenderModeRules) {
    lib->Model3_Init(0);
    MODEL3* m = lib->Models[0].get();
    // Without toon shading, mode 2 is stored as 3 from 3200 faces up and as 2 at 3199. With it,
    // modes 2 and 3 are both stored as 1 whatever the face count, while 4 stays 4.
    struct CASE { int32 Faces; bool Toon; int32 Asked, Stored; };
    const CASE cases[] = {
        {3200, false, 2, 3}, {3199, false, 2, 2}, {3200, true, 2, 1}, {3199, true, 2, 1},
        {10, true, 3, 1}, {10, true, 4, 4}, {10, false, 7, 7},
    };
    for (const CASE& c : cases) {
        m->FaceCount = c.Faces;
        // Cleared for each case, so the 1 expected below comes from this call, even where the
        // stored mode is the same as in the case before.
        m->BuffersDirty = 0;
        lib->ToonShading = c.Toon ? 1 : 0;
        EXPECT_TRUE(lib->Model3_RenderModeSet(m, c.Asked));
        EXPECT_EQ(m->RenderMode, c.Stored) << c.Faces << " faces, toon " << c.Toon << ", mode " << c.Asked;
        EXPECT_EQ(m->BuffersDirty, 1);
    }
    // The loop set face counts without making faces to match; zero makes the record consistent
    // again.
    m->FaceCount = 0;
    EXPECT_FALSE(lib->Model3_RenderModeSet(nullptr, 2));
}

TEST_F(Models, MotionSetToTheCurrentMotionKeepsPlaying) {
    lib->Model3_Init(0);
    MODEL3* m = lib->Models[0].get();
    m->MotionCount = 3;
    m->Frame = 17;
    // False here means that motion 0 was already current, not that the call was refused: frame 17
    // survives, whereas the switch to motion 2 returns to frame 0.
    EXPECT_FALSE(Model3_MotionSet(m, 0));
    EXPECT_EQ(m->Animated, 1);
    EXPECT_EQ(m->Frame, 17);
    EXPECT_TRUE(Model3_MotionSet(m, 2));
    EXPECT_EQ(m->Motion, 2);
    EXPECT_EQ(m->Frame, 0);
    // With MotionCount 3 the valid motions are 0 to 2.
    EXPECT_FALSE(Model3_MotionSet(m, 3));
    EXPECT_FALSE(Model3_MotionSet(m, -1));
    EXPECT_FALSE(Model3_MotionSet(nullptr, 0));
}

TEST_F(Models, NormalListHoldsEachNormalOnceInOrderOfFirstUse) {
    // Position 2's normal is position 0's with -0 for x (one entry, kept with
    // the bits of the corner that used it first), 4 repeats 0, and NaN at 1
    // equals nothing, not even itself: a new entry at every corner.
    std::unique_ptr<MODEL3> model = Model3_Create(false, 10, 10);
    MODEL3& m = *model;
    ASSERT_TRUE(Model3_PositionsEnsure(m, 5));
    m.PositionCount = 5;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vec3 normals[5] = {{0, 0, 1}, {nan, 0, 0}, {-0.0f, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    // The deformed normals, one per position, are the input; the rebuild writes m.Normals and the
    // corners' Normal indices.
    for (int32 i = 0; i < 5; ++i) m.DeformedNormals[i] = normals[i];
    ASSERT_TRUE(ArrayEnsure(m.Faces, m.FaceCapacity, 3));
    m.FaceCount = 3;
    const int32 corners[3][4] = {{3, 1, 2, 1}, {0, 4, 1, 0}, {0, 3, 0, 0}};
    const uint8 counts[3] = {4, 3, 2};  // the last face is skipped, its corners untouched
    for (int32 f = 0; f < 3; ++f) {
        m.Faces[f].CornerCount = counts[f];
        // -7 is no valid index, so a corner the rebuild leaves alone can be told from one it set.
        for (int32 k = 0; k < 4; ++k) m.Faces[f].Corners[k] = CORNER{corners[f][k], -7, 0, 0};
    }
    ASSERT_TRUE(Model3_NormalListRebuild(m));
    EXPECT_EQ(m.NormalCount, 5);
    // Face 0 visits positions 3, 1, 2, 1 and makes entries 0 to 3, the NaN taking two of them.
    // Face 1 finds entry 2 for positions 0 and 4, then adds entry 4 for the NaN. Its fourth corner
    // is past its count of 3 and keeps -7.
    const int32 expected[3][4] = {{0, 1, 2, 3}, {2, 2, 4, -7}, {-7, -7, -7, -7}};
    for (int32 f = 0; f < 3; ++f)
        for (int32 k = 0; k < 4; ++k) EXPECT_EQ(m.Faces[f].Corners[k].Normal, expected[f][k]) << f << " " << k;
    EXPECT_EQ(m.Normals[0].x, 1.0f);
    EXPECT_TRUE(std::isnan(m.Normals[1].x));
    // -0 and 0 compare equal, so only the sign bit shows that position 2's normal was the one
    // stored.
    EXPECT_TRUE(std::signbit(m.Normals[2].x));
    EXPECT_EQ(m.Normals[2].z, 1.0f);
    EXPECT_TRUE(std::isnan(m.Normals[3].x) && std::isnan(m.Normals[4].x));
}

TEST_F(Models, FaceDeleteMovesTheRestDown) {
    lib->Model3_Init(0);
    MODEL3& m = *lib->Models[0];
    ASSERT_TRUE(ArrayEnsure(m.Faces, m.FaceCapacity, 3));
    // The material numbers serve as labels that show which face ends up where.
    for (int i = 0; i < 3; ++i) m.Faces[i].Material = 10 + i;
    m.FaceCount = 3;
    EXPECT_TRUE(Model3_FaceDelete(&m, 0));
    EXPECT_EQ(m.FaceCount, 2);
    EXPECT_EQ(m.Faces[0].Material, 11);
    EXPECT_TRUE(Model3_FaceDelete(&m, 1));  // the last: only the count drops
    EXPECT_EQ(m.FaceCount, 1);
    // One face is left, so index 1 is now past the end.
    EXPECT_FALSE(Model3_FaceDelete(&m, 1));
    EXPECT_FALSE(Model3_FaceDelete(&m, -1));
}

TEST_F(Models, CopyIntoPreallocatedKeepsItsArraysAndEmptyDestinationResizes) {
    lib->Setting.PolygonMax = 100;
    ASSERT_TRUE(lib->ScratchBuffersAllocate());
    lib->Model3_Init(0);
    MODEL3& source = *lib->Models[0];
    Model3_PositionsEnsure(source, 3);
    ArrayEnsure(source.Faces, source.FaceCapacity, 1);
    source.PositionCount = 3;
    source.Positions[2] = vec3{1, 2, 3};
    source.FaceCount = 1;
    source.Faces[0].CornerCount = 3;
    source.Faces[0].Corners[2].Position = 2;
    std::snprintf(source.Materials[0].Name, NameSize, "%s", "赤");
    source.Bones[1].Tracks.reset(new BONE_TRACK[1]);
    source.BoneTrackCapacity = 1;
    // Room for five keys with two in use lets the copy be checked for the used keys apart from the
    // spare room.
    source.Bones[1].Tracks[0].Keys = PlainArrayAllocate<BONE_KEY>(5);
    source.Bones[1].Tracks[0].KeyCount = 2;
    source.Bones[1].Tracks[0].KeyCapacity = 5;
    source.Bones[1].Tracks[0].Keys[1].Frame = 30;
    source.Lighting = 0;
    source.UseVertexColors = 1;
    source.Outline = 1;
    source.OutlineWidth = 2.5f;

    lib->PreallocateNext = 1;
    lib->Model3_Init(1);
    // The address is remembered to prove that the copy writes into the existing array instead of
    // replacing it.
    const vec3* kept = lib->Models[1]->Positions.get();
    ASSERT_TRUE(lib->Model3_Copy(0, 1));
    EXPECT_EQ(lib->Models[1]->Positions.get(), kept);
    EXPECT_EQ(lib->Models[1]->Positions[2].z, 3.0f);
    EXPECT_STREQ(lib->Models[1]->Materials[0].Name, "赤");
    EXPECT_EQ(lib->Models[1]->Bones[1].Tracks[0].Keys[1].Frame, 30);
    // The file's model flags go along: a copy of a vertex-coloured, unlit,
    // outlined model looks like it.
    EXPECT_EQ(lib->Models[1]->Lighting, 0);
    EXPECT_EQ(lib->Models[1]->UseVertexColors, 1);
    EXPECT_EQ(lib->Models[1]->Outline, 1);
    EXPECT_EQ(lib->Models[1]->OutlineWidth, 2.5f);

    ASSERT_TRUE(lib->Model3_Copy(0, 9));  // empty slot, no preallocation: the copy sizes it
    EXPECT_EQ(lib->Models[9]->Faces[0].Corners[2].Position, 2);
    // The two used keys must fit; the source's spare capacity of 5 need not be carried over.
    EXPECT_GE(lib->Models[9]->Bones[1].Tracks[0].KeyCapacity, 2);

    EXPECT_FALSE(lib->Model3_Copy(5, 1));    // empty source
    EXPECT_FALSE(lib->Model3_Copy(0, 256));
    lib->Model3_Init(2);  // an existing destination without arrays cannot take the copy
    EXPECT_FALSE(lib->Model3_Copy(0, 2));
    // The refused copy must not leave the source's count of 3 on a model that has no positions
    // array.
    EXPECT_EQ(lib->Models[2]->PositionCount, 0);
}

}  // namespace
