// QKP files of every version spelt out byte by byte here, field after field,
// without the project's writer: a layout that the writer and the reader got
// wrong the same way shows up as a wrong value. Loaded through Model3_Load,
// so the extension dispatch and the steps after the read are checked too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "tests/native/byte_spell.h"
#include "tests/native/lib_fixture.h"

namespace {

using namespace QKL;

// The parts every version shares, written the same way for each.
struct QKP_FILE {
    explicit QKP_FILE(int32 version) : V(version) { w.Raw("QKP", 3).I32(version); }
    bool Is2006() const { return V == 2006000; }
    void Count(int32 n) { Is2006() ? w.I32(n) : w.U16(static_cast<uint16>(n)); }
    // Four positions, two normals, one colour, three UVs, one skin entry each.
    void Vertices() {
        Count(4), Count(2), Count(1), Count(3);
        w.Fs({0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 1});
        w.Fs({0, 0, -1, 0.6f, 0.8f, 0});
        w.Fs({255, 128, 64, 32});
        w.Fs({0, 0, 1, 0, 0.5f, 1});
        w.U16(3).U16(1).F(0.25f).I32(0);
        w.U16(0).U16(2).F(0.75f).I32(0);
        w.U16(65535).U16(0).F(1).I32(1);  // assigned by the loader
        w.U16(1).U16(1).F(0.5f).I32(0);
    }
    void Corner(int32 p, int32 n, int32 c, int32 u) {
        if (Is2006()) w.I32(p).I32(n).I32(c).I32(u);
        else w.U16(static_cast<uint16>(p)).U16(static_cast<uint16>(n)).U16(static_cast<uint16>(c)).U16(static_cast<uint16>(u));
    }
    void FaceStart(uint8 corners) {
        if (!Is2006()) w.I32(0x7eadbeef);  // skipped
        w.U8(corners);
    }
    // A quad, a triangle and a two-corner face.
    void Faces() {
        w.U16(3);
        FaceStart(4);
        Corner(0, 0, 0, 0), Corner(1, 1, 0, 1), Corner(2, 0, 0, 2), Corner(3, 1, 0, 0);
        w.I32(1);
        FaceStart(3);
        Corner(0, 1, 0, 2), Corner(2, 0, 0, 1), Corner(1, 1, 0, 0);
        w.I32(0);
        FaceStart(2);
        Corner(3, 0, 0, 0), Corner(2, 1, 0, 1);
        w.I32(1);
    }
    void Textures() { w.U16(3).I32(0).I32(1).Str("tex\\a.png").I32(2).Str("b.bmp"); }
    void Materials() {
        w.I32(2);
        w.Str("赤").I32(1).Fs({250, 10, 20, 128}).I32(5).U8(0xa7).Fs({0.5f, -1, 2, 3}).I32(1).I32(-9).I32(1).I32(1)
            .I32(11).I32(22).I32(33);
        w.Str("").I32(2).Fs({1, 2, 3, 4}).I32(3).U8(1).Fs({0, 0, 1, 1}).I32(0).I32(4).I32(0).I32(0).I32(64).I32(65)
            .I32(66);
    }
    void Flags() { w.I32(0).I32(1).I32(1).F(0.125f); }
    void BonePose(float t) { w.Fs({t, 2 * t, 3 * t}).Fs({0, 0.6f, 0, 0.8f}).Fs({1, 2, 4}); }
    void BoneKey(int32 frame, float x) { w.I32(frame).Fs({x, 0, 0}).Fs({0, 0, 0, 1}).Fs({1, 1, 2}); }
    const int32 V;
    BYTES w;
};

class QkpBytes : public LIB_FIXTURE {
protected:
    explicit QkpBytes(int32 polygonMax = 1000) : LIB_FIXTURE(polygonMax) {}
    void SetUp() override {
        LIB_FIXTURE::SetUp();
        path = testing::TempDir() + "qkp_bytes_" + testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".qkp";
    }
    const MODEL3* Load(const std::vector<uint8>& bytes, int32 slot = 0) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return lib->Model3_Load(slot, path.c_str());
    }
    const std::vector<std::string>& Messages() { return PlatformRecord::State().Messages; }
    std::string path;
};

// What the shared sections put into the record, whatever the version.
void ExpectShared(const MODEL3& m) {
    ASSERT_EQ(m.PositionCount, 4);
    ASSERT_EQ(m.NormalCount, 2);
    ASSERT_EQ(m.ColorCount, 1);
    ASSERT_EQ(m.UvCount, 3);
    EXPECT_EQ(m.Positions[3].x, 0);
    EXPECT_EQ(m.Positions[3].y, 2);
    EXPECT_EQ(m.Positions[3].z, 1);
    EXPECT_EQ(m.Normals[1].x, 0.6f);
    EXPECT_EQ(m.Normals[1].y, 0.8f);
    EXPECT_EQ(m.Colors[0].r, 255);
    EXPECT_EQ(m.Colors[0].a, 32);
    EXPECT_EQ(m.Uvs[2].x, 0.5f);
    EXPECT_EQ(m.Uvs[2].y, 1);
    EXPECT_EQ(m.VertexSkin[0].BoneA, 3);
    EXPECT_EQ(m.VertexSkin[0].BoneB, 1);
    EXPECT_EQ(m.VertexSkin[0].WeightA, 0.25f);
    EXPECT_EQ(m.VertexSkin[1].BoneB, 2);
    EXPECT_EQ(m.VertexSkin[1].WeightA, 0.75f);
    EXPECT_EQ(m.VertexSkin[2].AutoAssign, 1);
    EXPECT_EQ(m.VertexSkin[2].BoneB, 0);  // assigned by the loader: BoneB 0, weight 1
    EXPECT_EQ(m.VertexSkin[2].WeightA, 1);
    EXPECT_EQ(m.VertexSkin[3].AutoAssign, 0);
    EXPECT_EQ(m.VertexSkin[3].WeightA, 0.5f);

    ASSERT_EQ(m.FaceCount, 3);
    EXPECT_EQ(m.Faces[0].CornerCount, 4);
    EXPECT_EQ(m.Faces[0].Material, 1);
    EXPECT_EQ(m.Faces[0].Corners[3].Position, 3);
    EXPECT_EQ(m.Faces[0].Corners[3].Normal, 1);
    EXPECT_EQ(m.Faces[0].Corners[2].Uv, 2);
    EXPECT_EQ(m.Faces[1].CornerCount, 3);
    EXPECT_EQ(m.Faces[1].Material, 0);
    EXPECT_EQ(m.Faces[1].Corners[0].Normal, 1);
    EXPECT_EQ(m.Faces[1].Corners[0].Uv, 2);
    EXPECT_EQ(m.Faces[1].Corners[1].Position, 2);
    EXPECT_EQ(m.Faces[2].CornerCount, 2);
    EXPECT_EQ(m.Faces[2].Material, 1);
    EXPECT_EQ(m.Faces[2].Corners[1].Position, 2);
    // The face normal of the quad: (p1 - p0) x (p2 - p1), unit length.
    EXPECT_EQ(m.Faces[0].FaceNormal.x, 0);
    EXPECT_EQ(m.Faces[0].FaceNormal.y, 0);
    EXPECT_EQ(m.Faces[0].FaceNormal.z, 1);
    // The triangle 0, 2, 1 winds the other way.
    EXPECT_EQ(m.Faces[1].FaceNormal.z, -1);
    // Position 0 is on both (averaged), 3 on the quad only, and the
    // two-corner face counts for nothing.
    EXPECT_EQ(m.DeformedNormals[0].z, 0);
    EXPECT_EQ(m.DeformedNormals[3].z, 1);

    ASSERT_EQ(m.TextureCount, 3);
    EXPECT_EQ(m.Textures[0].HasFile, 0);
    EXPECT_EQ(m.Textures[1].HasFile, 1);
    EXPECT_EQ(m.Textures[1].FileName, "tex\\a.png");
    EXPECT_EQ(m.Textures[2].HasFile, 2);
    EXPECT_EQ(m.Textures[2].FileName, "b.bmp");

    ASSERT_EQ(m.MaterialCount, 2);
    const MATERIAL& a = m.Materials[0];
    EXPECT_STREQ(a.Name, "赤");
    EXPECT_EQ(a.Texture, 1);
    EXPECT_EQ(a.Color.r, 250);
    EXPECT_EQ(a.Color.g, 10);
    EXPECT_EQ(a.Color.b, 20);
    EXPECT_EQ(a.Color.a, 128);
    EXPECT_EQ(a.DrawMode, 5);
    EXPECT_EQ(a.Flag8, 0xa7);
    EXPECT_EQ(a.Param1, 0.5f);
    EXPECT_EQ(a.Param2, -1);
    EXPECT_EQ(a.Param3, 2);
    EXPECT_EQ(a.Param4, 3);
    EXPECT_EQ(a.DoubleSided, 1);
    EXPECT_EQ(a.Param5, -9);
    EXPECT_EQ(a.MirrorX, 1);
    EXPECT_EQ(a.SpecularEnable, 1);
    EXPECT_EQ(a.Specular[0], 11);
    EXPECT_EQ(a.Specular[1], 22);
    EXPECT_EQ(a.Specular[2], 33);
    const MATERIAL& b = m.Materials[1];
    EXPECT_STREQ(b.Name, "");  // an empty string, not the default name
    EXPECT_EQ(b.Texture, 2);
    EXPECT_EQ(b.Color.a, 4);
    EXPECT_EQ(b.DrawMode, 3);
    EXPECT_EQ(b.Param5, 4);
    EXPECT_EQ(b.Specular[2], 66);
    EXPECT_STREQ(m.Materials[2].Name, "グループ 2");  // beyond the count: the default

    EXPECT_EQ(m.Lighting, 0);
    EXPECT_EQ(m.UseVertexColors, 1);
    EXPECT_EQ(m.Outline, 1);
    EXPECT_EQ(m.OutlineWidth, 0.125f);

    EXPECT_EQ(m.SourceKind, 2);
    EXPECT_EQ(m.NormalUpdate, 1);
}

TEST_F(QkpBytes, Version2006000EveryField) {
    QKP_FILE q(2006000);
    q.Vertices();
    q.Faces();
    q.Textures();
    q.w.I16(0).F(2.5f);  // displacement texture, scale
    q.Materials();
    q.Flags();
    q.w.I16(3);  // subdivision
    q.w.I32(3);  // motions
    q.w.I32(1);
    q.w.I32(2).I32(0).I16(7).I16(2).Fs({1, 2, 3, 4}).I32(30).I16(-1).I16(1).Fs({5, 6, 7, 8});
    q.w.I32(0);
    q.w.Str("歩く").I32(40);
    q.w.I32(0);  // unused: four bytes only
    q.w.I32(1).I32(1).I32(12).I16(0).I16(0).Fs({0, 0, 0, 0}).I32(0).Str("走る").I32(20);
    q.w.I32(3);  // bones
    q.w.Str("根").I32(0);
    q.BonePose(0);
    q.w.I32(0).I32(0).I32(0);
    q.w.Str("腕").I32(0);
    q.BonePose(1);
    q.w.I32(2);
    q.BoneKey(0, 0), q.BoneKey(39, 5);
    q.w.I32(0).I32(1);
    q.BoneKey(3, 7);
    q.w.Str("手").I32(1);
    q.BonePose(2);
    q.w.I32(0).I32(0).I32(0);
    q.w.Raw("trailing", 8);  // ignored

    const MODEL3* got = Load(q.w.b);
    ASSERT_TRUE(got);
    const MODEL3& m = *got;
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(m.Version, 2006000);
    EXPECT_EQ(m.FileName, path);
    ExpectShared(m);
    EXPECT_EQ(m.DisplacementTexture, 0);
    EXPECT_EQ(m.DisplacementScale, 2.5f);
    EXPECT_EQ(m.RenderMode, 0);
    EXPECT_EQ(m.SubdivisionLevel, 3);

    ASSERT_EQ(m.MotionCount, 3);
    EXPECT_EQ(m.Motions[0].Used, 1);
    EXPECT_STREQ(m.Motions[0].Name, "歩く");
    EXPECT_EQ(m.Motions[0].FrameCount, 40);
    const MATERIAL_TRACK* t = m.Motions[0].MaterialTracks[0].get();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->KeyCount, 2);
    EXPECT_EQ(t->Keys[0].Frame, 0);
    EXPECT_EQ(t->Keys[0].Reserved, 7);
    EXPECT_EQ(t->Keys[0].Texture, 2);
    EXPECT_EQ(t->Keys[0].Values[3], 4);
    EXPECT_EQ(t->Keys[1].Frame, 30);
    EXPECT_EQ(t->Keys[1].Reserved, -1);
    EXPECT_EQ(t->Keys[1].Texture, 1);
    EXPECT_EQ(t->Keys[1].Values[0], 5);
    ASSERT_TRUE(m.Motions[0].MaterialTracks[1]);
    EXPECT_EQ(m.Motions[0].MaterialTracks[1]->KeyCount, 0);
    EXPECT_EQ(m.Motions[1].Used, 0);
    EXPECT_STREQ(m.Motions[1].Name, "");
    EXPECT_EQ(m.Motions[1].FrameCount, 60);
    EXPECT_STREQ(m.Motions[2].Name, "走る");
    EXPECT_EQ(m.Motions[2].FrameCount, 20);
    EXPECT_EQ(m.Motions[2].MaterialTracks[0]->KeyCount, 1);
    EXPECT_EQ(m.Motions[2].MaterialTracks[0]->Keys[0].Frame, 12);
    EXPECT_EQ(m.Motions[2].MaterialTracks[1]->KeyCount, 0);

    ASSERT_EQ(m.BoneCount, 3);
    EXPECT_STREQ(m.Bones[0].Name, "根");
    EXPECT_STREQ(m.Bones[1].Name, "腕");
    EXPECT_EQ(m.Bones[2].Parent, 1);
    EXPECT_EQ(m.BonePose[2].Translation.x, 2);
    EXPECT_EQ(m.BonePose[2].Translation.z, 6);
    EXPECT_EQ(m.BonePose[1].Rotation.y, 0.6f);
    EXPECT_EQ(m.BonePose[1].Rotation.w, 0.8f);
    EXPECT_EQ(m.BonePose[1].Scale.z, 4);
    EXPECT_STREQ(m.Bones[3].Name, "ボーン_03");
    ASSERT_TRUE(m.Bones[1].Tracks);
    EXPECT_EQ(m.BoneTrackCapacity, 3);
    const BONE_TRACK& arm0 = m.Bones[1].Tracks[0];
    ASSERT_EQ(arm0.KeyCount, 2);
    EXPECT_EQ(arm0.KeyCapacity, 2);
    EXPECT_EQ(arm0.Keys[1].Frame, 39);
    EXPECT_EQ(arm0.Keys[1].Translation.x, 5);
    EXPECT_EQ(arm0.Keys[1].Rotation.w, 1);
    EXPECT_EQ(arm0.Keys[1].Scale.z, 2);
    EXPECT_EQ(m.Bones[1].Tracks[1].KeyCount, 0);
    ASSERT_EQ(m.Bones[1].Tracks[2].KeyCount, 1);
    EXPECT_EQ(m.Bones[1].Tracks[2].Keys[0].Frame, 3);
    EXPECT_EQ(m.Bones[1].Tracks[2].Keys[0].Translation.x, 7);
    EXPECT_EQ(m.Animated, 1);  // three bones, and bone 1's first track has two keys

    // Textures with a file (has file 1 only) are loaded into their own index.
    const auto& loads = PlatformRecord::State().TexturesLoaded;
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].Index, 1);
    EXPECT_EQ(loads[0].Path, "tex\\a.png");
}

TEST_F(QkpBytes, Version2005000EveryField) {
    QKP_FILE q(2005000);
    q.Vertices();
    q.Faces();
    q.Textures();
    q.Materials();
    q.Flags();
    q.w.I32(2);  // motions, without material keys
    q.w.I32(1).Str("歩く").I32(40);
    q.w.I32(1).Str("m2").I32(7);
    q.w.I32(2);  // bones
    q.w.Str("根").I32(0);
    q.BonePose(0);
    q.w.I32(0).I32(0);
    q.w.Str("腕").I32(0);
    q.BonePose(1);
    q.w.I32(1);
    q.BoneKey(5, 9);
    q.w.I32(0);

    const MODEL3* got = Load(q.w.b);
    ASSERT_TRUE(got);
    const MODEL3& m = *got;
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(m.Version, 2005000);
    ExpectShared(m);
    EXPECT_EQ(m.DisplacementTexture, 0);
    EXPECT_EQ(m.DisplacementScale, 1);
    EXPECT_EQ(m.SubdivisionLevel, 4);
    ASSERT_EQ(m.MotionCount, 2);
    EXPECT_STREQ(m.Motions[0].Name, "歩く");
    EXPECT_EQ(m.Motions[0].FrameCount, 40);
    EXPECT_STREQ(m.Motions[1].Name, "m2");
    EXPECT_EQ(m.Motions[1].FrameCount, 7);
    for (int32 mo = 0; mo < 2; ++mo)
        for (int32 t = 0; t < 2; ++t) {
            ASSERT_TRUE(m.Motions[mo].MaterialTracks[t]);
            EXPECT_EQ(m.Motions[mo].MaterialTracks[t]->KeyCount, 0);
        }
    ASSERT_EQ(m.BoneCount, 2);
    EXPECT_STREQ(m.Bones[1].Name, "腕");
    EXPECT_EQ(m.BonePose[1].Translation.y, 2);
    ASSERT_EQ(m.Bones[1].Tracks[0].KeyCount, 1);
    EXPECT_EQ(m.Bones[1].Tracks[0].Keys[0].Frame, 5);
    EXPECT_EQ(m.Bones[1].Tracks[0].Keys[0].Translation.x, 9);
    EXPECT_EQ(m.Bones[1].Tracks[1].KeyCount, 0);
    EXPECT_EQ(m.Animated, 0);  // bone 1's first track has one key
}

TEST_F(QkpBytes, Version2004002EveryField) {
    QKP_FILE q(2004002);
    q.Vertices();
    q.Faces();
    q.Textures();
    q.Materials();
    q.Flags();
    q.w.I32(3);  // bones: one key count each for the single default motion
    q.w.I32(0).I32(5).I32(1);

    const MODEL3* got = Load(q.w.b);
    ASSERT_TRUE(got);
    const MODEL3& m = *got;
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(m.Version, 2004002);
    ExpectShared(m);
    ASSERT_EQ(m.MotionCount, 1);
    EXPECT_STREQ(m.Motions[0].Name, "モーション名");
    EXPECT_EQ(m.Motions[0].FrameCount, 60);
    ASSERT_TRUE(m.Motions[0].MaterialTracks[1]);
    ASSERT_EQ(m.BoneCount, 3);
    EXPECT_STREQ(m.Bones[1].Name, "ボーン_01");
    EXPECT_EQ(m.BonePose[1].Rotation.w, 1);
    EXPECT_EQ(m.Bones[0].Tracks[0].KeyCount, 0);
    const BONE_TRACK& t = m.Bones[1].Tracks[0];
    EXPECT_EQ(t.KeyCount, 1);
    EXPECT_EQ(t.KeyCapacity, 5);
    for (int32 k = 0; k < 5; ++k) EXPECT_EQ(t.Keys[k].Scale.x, 0) << k;
    EXPECT_EQ(m.Bones[2].Tracks[0].KeyCount, 1);
    EXPECT_EQ(m.Animated, 0);
}

// A 2006000 file of one triangle and one material whose texture references
// are the case's: the format keeps each as it stands, whether or not the
// texture list reaches it (a reference to a texture that is not there draws
// without one); only what lies outside the record's 128 textures is made 0.
TEST_F(QkpBytes, TextureReferencesAreKeptAsRead) {
    struct CASE { uint16 Textures; int16 Displacement; int32 Material; int16 Key;
                  int16 WantDisplacement; int32 WantMaterial; int16 WantKey; int32 WantMode; };
    const CASE cases[] = {
        {1, 1, 2, 3, 1, 2, 3, 7},           // beyond the list, inside the record
        {3, 2, 1, 2, 2, 1, 2, 7},
        {1, 0, 0, 0, 0, 0, 0, 0},
        {1, -2, 127, 127, -2, 127, 127, 0},  // not above 0: no displacement
        {2, 1, 128, -1, 1, 0, 0, 7},         // outside the record's textures
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Textures << " textures, displacement " << c.Displacement);
        QKP_FILE q(2006000);
        q.w.I32(3).I32(0).I32(0).I32(0).Fs({0, 0, 0, 1, 0, 0, 0, 1, 0});
        for (int i = 0; i < 3; ++i) q.w.U16(0).U16(0).F(1).I32(0);
        q.w.U16(1).U8(3).I32(0).I32(0).I32(0).I32(0).I32(1).I32(0).I32(0).I32(0).I32(2).I32(0).I32(0).I32(0).I32(0);
        q.w.U16(c.Textures);
        for (int t = 0; t < c.Textures; ++t) q.w.I32(0);
        q.w.I16(c.Displacement).F(1);
        q.w.I32(1).Str("m").I32(c.Material).Fs({1, 1, 1, 1}).I32(4).U8(0).Fs({0, 0, 1, 1}).I32(0).I32(4).I32(0).I32(0)
            .I32(64).I32(64).I32(64);
        q.Flags();
        q.w.I16(4);
        q.w.I32(1).I32(1).I32(1).I32(0).I16(0).I16(c.Key).Fs({1, 1, 1, 1}).Str("m").I32(60);
        q.w.I32(0);
        const MODEL3* m = Load(q.w.b);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->TextureCount, c.Textures);
        EXPECT_EQ(m->DisplacementTexture, c.WantDisplacement);
        EXPECT_EQ(m->Materials[0].Texture, c.WantMaterial);
        EXPECT_EQ(m->Motions[0].MaterialTracks[0]->Keys[0].Texture, c.WantKey);
        EXPECT_EQ(m->RenderMode, c.WantMode);
    }
}

// The counts are unsigned: 16-bit ones above 32767 are read as they stand.
class QkpBytesLarge : public QkpBytes {
protected:
    QkpBytesLarge() : QkpBytes(65000) {}
};

TEST_F(QkpBytesLarge, SixteenBitCountsAreUnsigned) {
    const int32 positions = 40000, faces = 33000;
    for (int32 version : {2004002, 2005000, 2006000}) {
        SCOPED_TRACE(version);
        QKP_FILE q(version);
        q.Count(positions), q.Count(0), q.Count(0), q.Count(0);
        for (int32 i = 0; i < positions; ++i) q.w.Fs({static_cast<float>(i), 0, 0});
        for (int32 i = 0; i < positions; ++i) q.w.U16(1).U16(0).F(1).I32(0);
        q.w.U16(static_cast<uint16>(faces));
        for (int32 f = 0; f < faces; ++f) {
            q.FaceStart(3);
            q.Corner(39999 - f % 3, 0, 0, 0), q.Corner(f % 40000, 0, 0, 0), q.Corner(32768 + f % 3, 0, 0, 0);
            q.w.I32(0);
        }
        q.w.U16(1).I32(0);
        if (version == 2006000) q.w.I16(0).F(1);
        const MODEL3* m = Load(q.w.b);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->PositionCount, positions);
        EXPECT_EQ(m->Positions[39999].x, 39999);
        ASSERT_EQ(m->FaceCount, faces);
        EXPECT_EQ(m->Faces[faces - 1].Corners[0].Position, 39999 - (faces - 1) % 3);
        EXPECT_EQ(m->Faces[faces - 1].Corners[1].Position, faces - 1);
        EXPECT_EQ(m->Faces[faces - 1].Corners[2].Position, 32768 + (faces - 1) % 3);
        EXPECT_EQ(m->TextureCount, 1);
    }
}

// A file that ends inside a face's corners: what the file does not hold is 0,
// not what an earlier face left behind.
TEST_F(QkpBytes, FaceCutShortHoldsZeroCorners) {
    for (int32 version : {2004002, 2005000, 2006000}) {
        SCOPED_TRACE(version);
        QKP_FILE q(version);
        q.Count(3), q.Count(3), q.Count(3), q.Count(3);
        q.w.Fs({0, 0, 0, 1, 0, 0, 0, 1, 0});
        q.w.Fs({0, 0, 1, 0, 0, 1, 0, 0, 1});
        q.w.Fs({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        q.w.Fs({0, 0, 1, 0, 0, 1});
        for (int i = 0; i < 3; ++i) q.w.U16(0).U16(0).F(1).I32(0);
        q.w.U16(3);
        for (int f = 0; f < 2; ++f) {
            q.FaceStart(3);
            q.Corner(1, 2, 1, 2), q.Corner(2, 1, 2, 1), q.Corner(1, 1, 1, 1);
            q.w.I32(0);
        }
        q.FaceStart(3);
        q.Corner(2, 2, 2, 2);  // and the file ends
        const MODEL3* m = Load(q.w.b);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->FaceCount, 3);
        EXPECT_EQ(m->Faces[1].Corners[0].Position, 1);
        const FACE& cut = m->Faces[2];
        for (int32 k = 1; k < CornerMax; ++k) {
            EXPECT_EQ(cut.Corners[k].Position, 0) << k;
            EXPECT_EQ(cut.Corners[k].Normal, 0) << k;
            EXPECT_EQ(cut.Corners[k].Uv, 0) << k;
        }
    }
}

// A parent past the bones in use but inside the record's 128 is kept as
// read; only one outside the record becomes 0.
TEST_F(QkpBytes, BoneParentsAreKeptInsideTheRecord) {
    struct CASE { int32 Parent, Want; };
    for (const CASE& c : {CASE{1, 1}, CASE{5, 5}, CASE{127, 127}, CASE{128, 0}, CASE{-1, 0}}) {
        SCOPED_TRACE(c.Parent);
        QKP_FILE q(2005000);
        q.w.U16(0).U16(0).U16(0).U16(0).U16(0).U16(1).I32(0);
        q.w.I32(1).Str("m").I32(0).Fs({1, 1, 1, 1}).I32(4).U8(0).Fs({0, 0, 1, 1}).I32(0).I32(4).I32(0).I32(0).I32(64)
            .I32(64).I32(64);
        q.Flags();
        q.w.I32(1).I32(1).Str("m").I32(60);
        q.w.I32(3);
        for (int32 parent : {0, 0, c.Parent}) {
            q.w.Str("b").I32(parent);
            q.BonePose(1);
            q.w.I32(0);
        }
        const MODEL3* m = Load(q.w.b);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->BoneCount, 3);
        EXPECT_EQ(m->Bones[2].Parent, c.Want);
    }
}

// Whether the model moves: more than two bones or more than one motion, and
// bone 1's first track with more than one key. Names of a negative length
// are empty and take no bytes; a motion whose used word is 2 is four bytes.
TEST_F(QkpBytes, AnimatedFollowsBoneOnesFirstTrack) {
    struct CASE { int32 Bones, Motions, Keys, Animated; };
    const CASE cases[] = {{2, 1, 2, 0}, {2, 2, 2, 1}, {3, 1, 2, 1}, {3, 1, 1, 0}, {3, 2, 0, 0}, {1, 2, 0, 0}, {0, 3, 0, 0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Bones << " bones, " << c.Motions << " motions, " << c.Keys << " keys");
        QKP_FILE q(2005000);
        q.w.U16(0).U16(0).U16(0).U16(0).U16(0).U16(1).I32(0);
        q.w.I32(1).I32(-3).I32(0).Fs({1, 1, 1, 1}).I32(4).U8(0).Fs({0, 0, 1, 1}).I32(0).I32(4).I32(0).I32(0).I32(64)
            .I32(64).I32(64);
        q.Flags();
        q.w.I32(c.Motions);
        for (int32 mo = 0; mo < c.Motions; ++mo) {
            if (mo == 2) q.w.I32(2);  // not used
            else q.w.I32(1).I32(-1).I32(30 + mo);
        }
        q.w.I32(c.Bones);
        for (int32 b = 0; b < c.Bones; ++b) {
            q.w.I32(0).I32(0);
            q.BonePose(1);
            for (int32 mo = 0; mo < c.Motions; ++mo) {
                const int32 keys = b == 1 && mo == 0 ? c.Keys : 0;
                q.w.I32(keys);
                for (int32 k = 0; k < keys; ++k) q.BoneKey(k * 10, 1);
            }
        }
        const MODEL3* m = Load(q.w.b);
        ASSERT_TRUE(m);
        for (const std::string& line : PlatformRecord::State().Log) EXPECT_EQ(line.find("途中"), std::string::npos) << line;
        EXPECT_STREQ(m->Materials[0].Name, "");
        ASSERT_EQ(m->MotionCount, c.Motions);
        EXPECT_STREQ(m->Motions[0].Name, "");
        EXPECT_EQ(m->Motions[1].FrameCount, c.Motions > 1 ? 31 : 60);
        if (c.Motions > 2) {
            EXPECT_EQ(m->Motions[2].Used, 2);
            EXPECT_EQ(m->Motions[2].FrameCount, 60);
        }
        EXPECT_EQ(m->BoneCount, c.Bones);
        EXPECT_EQ(m->Animated, c.Animated);
    }
}

// No path at all is a file that cannot be opened, whatever the version.
TEST_F(QkpBytes, NullPathIsAFileThatCannotBeOpened) {
    EXPECT_TRUE(lib->Model3_LoadNative(3, 2006000, nullptr));
    ASSERT_TRUE(lib->Models[3]);
    EXPECT_EQ(lib->Models[3]->PositionCount, 0);
    EXPECT_EQ(lib->Models[3]->FileName, "");
    EXPECT_FALSE(lib->Model3_LoadNative(3, 2007000, nullptr));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("QKP形式のバージョンが新しいので", 0), 0u);
}

}  // namespace
