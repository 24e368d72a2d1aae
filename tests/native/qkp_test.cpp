// The QKP reader, through files made by the writer tool and a few made by
// hand: round trips of every version, the version rules, refusals, clamps and
// short files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "tests/native/lib_fixture.h"
#include "model/qkp_read.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// A description that touches every field the format has.
QKP_DESC FullDescription(int32 version) {
    // Lists differ in length on purpose of use: 4 positions, 2 normals, 2 colors and 3 uvs, so an
    // index into the wrong list does not go unnoticed. Tests address entries by position
    // (Bones[1], Motions[2], Materials[1]), and the truncation tests depend on the layout too, so
    // add new entries at the end and check the expected values when anything moves.
    QKP_DESC d;
    d.Version = version;
    d.Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}};
    d.Normals = {{0, 0, -1}, {0, 1, 0}};
    d.Colors = {{255, 0, 0, 255}, {0, 255, 0, 128}};
    d.Uvs = {{0, 0}, {1, 0}, {1, 1}};
    // One skin entry per position, in the same order. ExpectGeometry compares this list by its own
    // length, so a new position needs a new entry here.
    d.Skin = {{1, 2, 0.25f, 0}, {2, 1, 1, 1}, {0, 0, 0.5f, 0}, {1, 1, 1, 1}};
    // A corner is position, normal, color and uv index, in that order. The first face has four
    // corners, which is the maximum, so a fifth pushed onto it is one too many; the second face
    // has three, so both corner counts are read.
    d.Faces = {QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 0, 1, 2}, {3, 1, 0, 2}}, 1},
               QKP_FACE_DESC{{{0, 1, 1, 0}, {2, 0, 0, 1}, {3, 1, 1, 2}}, 0}};
    // Entry 0 has no file; the two materials below refer to entries 1 and 2.
    d.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "tex/草.png"}, QKP_TEXTURE_DESC{1, "b.bmp"}};
    d.DisplacementScale = 2.5f;
    QKP_MATERIAL_DESC a, b;
    a.Name = "赤い面";
    a.Texture = 1;
    a.Color = {255, 10, 20, 255};
    a.DrawMode = 5;
    a.Flag8 = 7;
    a.Param1 = 0.5f;
    a.Param4 = 3;
    a.DoubleSided = 1;
    a.Param5 = 9;
    a.MirrorX = 1;
    a.SpecularEnable = 1;
    a.Specular[0] = 11;
    b.Name = "二番";
    b.Texture = 2;
    d.Materials = {a, b};
    d.Lighting = 0;
    d.UseVertexColors = 1;
    d.Outline = 1;
    d.OutlineWidth = 0.25f;
    d.SubdivisionLevel = 2;
    // The unused motion sits between two used ones, so a reader that skipped it without keeping
    // its slot would put run at index 1 instead of 2.
    QKP_MOTION_DESC walk, unused, run;
    walk.Name = "歩く";
    walk.FrameCount = 40;
    // One key list per material. Only material 0 has one here, so material 1 must come back with a
    // track of zero keys.
    walk.MaterialKeys = {{MATERIAL_KEY{0, 0, 1, {1, 2, 3, 4}}, MATERIAL_KEY{20, 5, 2, {0, 0, 0, 1}}}};
    unused.Used = 0;
    run.Name = "走る";
    run.FrameCount = 20;
    d.Motions = {walk, unused, run};
    QKP_BONE_DESC root{"親ボーン", 0, {{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, {}, {1, 1, 1}};
    QKP_BONE_DESC arm{"腕", 0, {{1, 2, 3}, {0, 0.6f, 0, 0.8f}, {1, 2, 1}}, {}, {5, 1, 1}};
    // One key list per motion, in the order of d.Motions: two keys for walk, none for the unused
    // motion, one for run. Frame 39 is the last of walk's 40 frames, and the rotations are unit
    // quaternions (0.36 + 0.64 = 1).
    arm.Tracks = {{BONE_KEY{0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, BONE_KEY{39, {1, 0, 0}, {0, 0.6f, 0, 0.8f}, {2, 2, 2}}},
                  {},
                  {BONE_KEY{5, {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}}}};
    QKP_BONE_DESC hand{"手", 1, {{0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}}, {}, {1, 1, 1}};
    d.Bones = {root, arm, hand};
    return d;
}

class Qkp : public LIB_FIXTURE {
protected:
    void SetUp() override {
        // The base fixture must be set up before anything here uses lib. The running test's name
        // goes into the path, so tests of this fixture do not overwrite each other's file.
        LIB_FIXTURE::SetUp();
        path = testing::TempDir() + "qkp_test_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".QKP";
    }
    // Loads bytes as the loader would: the version from offset 3.
    bool Load(const std::vector<uint8>& bytes, int32 slot = 0) {
        // Every call rewrites the same file, so a loop over many cases leaves just the last one on
        // disk.
        EXPECT_TRUE(FileBytesWrite(path.c_str(), bytes));
        // The version is taken from the bytes and handed over separately, which is why patching
        // offset 3 is enough to exercise the version rules.
        return lib->Model3_LoadNative(slot, QKP_VersionPeek(bytes.data(), bytes.size()), path.c_str());
    }
    // Dereferences the slot's pointer, so it is meant for use after a load into that slot,
    // including a refused one, which leaves a default record there.
    const MODEL3& Loaded(int32 slot = 0) { return *lib->Models[slot]; }
    const std::vector<std::string>& Messages() { return PlatformRecord::State().Messages; }
    std::string path;
};

// Compares what every supported version stores. An ASSERT here returns from this helper alone and
// the calling test carries on, so a failed count can be followed by further failures in the
// caller.
void ExpectGeometry(const QKP_DESC& d, const MODEL3& m) {
    // The four counts are asserted before the memcmp calls, which read as many bytes as the
    // description holds; with a smaller record they would run past its arrays.
    ASSERT_EQ(m.PositionCount, static_cast<int32>(d.Positions.size()));
    ASSERT_EQ(m.NormalCount, static_cast<int32>(d.Normals.size()));
    ASSERT_EQ(m.ColorCount, static_cast<int32>(d.Colors.size()));
    ASSERT_EQ(m.UvCount, static_cast<int32>(d.Uvs.size()));
    EXPECT_EQ(std::memcmp(m.Positions.get(), d.Positions.data(), d.Positions.size() * sizeof(vec3)), 0);
    EXPECT_EQ(std::memcmp(m.Normals.get(), d.Normals.data(), d.Normals.size() * sizeof(vec3)), 0);
    EXPECT_EQ(std::memcmp(m.Colors.get(), d.Colors.data(), d.Colors.size() * sizeof(color4)), 0);
    EXPECT_EQ(std::memcmp(m.Uvs.get(), d.Uvs.data(), d.Uvs.size() * sizeof(vec2)), 0);
    // The skin has no count of its own to check; the compare relies on the position count matched
    // above and on one entry per position.
    EXPECT_EQ(std::memcmp(m.VertexSkin.get(), d.Skin.data(), d.Skin.size() * sizeof(VERTEX_SKIN)), 0);
    ASSERT_EQ(m.FaceCount, static_cast<int32>(d.Faces.size()));
    for (std::size_t f = 0; f < d.Faces.size(); ++f) {
        const FACE& face = m.Faces[f];
        // Asserted first because the loop below indexes the record's corners by the description's
        // length.
        ASSERT_EQ(face.CornerCount, d.Faces[f].Corners.size());
        EXPECT_EQ(face.Material, d.Faces[f].Material);
        for (std::size_t k = 0; k < d.Faces[f].Corners.size(); ++k)
            EXPECT_EQ(std::memcmp(&face.Corners[k], &d.Faces[f].Corners[k], sizeof(CORNER)), 0) << f << "/" << k;
    }
    ASSERT_EQ(m.TextureCount, static_cast<int16>(d.Textures.size()));
    for (std::size_t t = 0; t < d.Textures.size(); ++t) {
        EXPECT_EQ(m.Textures[t].HasFile, d.Textures[t].HasFile);
        EXPECT_EQ(m.Textures[t].FileName, d.Textures[t].FileName);
    }
    ASSERT_EQ(m.MaterialCount, static_cast<int32>(d.Materials.size()));
    for (std::size_t i = 0; i < d.Materials.size(); ++i) {
        const MATERIAL& got = m.Materials[i];
        const QKP_MATERIAL_DESC& want = d.Materials[i];
        EXPECT_EQ(std::string(got.Name), want.Name);
        EXPECT_EQ(got.Texture, want.Texture);
        EXPECT_EQ(std::memcmp(&got.Color, &want.Color, sizeof(color4)), 0);
        EXPECT_EQ(got.DrawMode, want.DrawMode);
        EXPECT_EQ(got.Flag8, want.Flag8);
        EXPECT_EQ(got.Param1, want.Param1);
        EXPECT_EQ(got.Param2, want.Param2);
        EXPECT_EQ(got.Param3, want.Param3);
        EXPECT_EQ(got.Param4, want.Param4);
        EXPECT_EQ(got.DoubleSided, want.DoubleSided);
        EXPECT_EQ(got.Param5, want.Param5);
        EXPECT_EQ(got.MirrorX, want.MirrorX);
        EXPECT_EQ(got.SpecularEnable, want.SpecularEnable);
        // sizeof takes in the whole array, so the elements the description left at their defaults
        // are compared as well.
        EXPECT_EQ(std::memcmp(got.Specular, want.Specular, sizeof got.Specular), 0);
    }
    EXPECT_EQ(m.Lighting, d.Lighting);
    EXPECT_EQ(m.UseVertexColors, d.UseVertexColors);
    EXPECT_EQ(m.Outline, d.Outline);
    EXPECT_EQ(m.OutlineWidth, d.OutlineWidth);
    EXPECT_EQ(m.BoneCount, static_cast<int32>(d.Bones.size()));
}

// The newest version holds all the fields, so values are checked against the description itself,
// except for the unused motion, which has to show defaults.
TEST_F(Qkp, Version2006000RoundTripsEveryField) {
    const QKP_DESC d = FullDescription(2006000);
    ASSERT_TRUE(Load(QKP_Write(d)));
    const MODEL3& m = Loaded();
    ExpectGeometry(d, m);
    EXPECT_EQ(m.Version, 2006000);
    EXPECT_EQ(m.FileName, path);
    EXPECT_EQ(m.DisplacementScale, 2.5f);
    EXPECT_EQ(m.SubdivisionLevel, 2);
    EXPECT_EQ(m.RenderMode, 0);  // no displacement texture
    ASSERT_EQ(m.MotionCount, 3);
    EXPECT_STREQ(m.Motions[0].Name, "歩く");
    EXPECT_EQ(m.Motions[0].FrameCount, 40);
    const MATERIAL_TRACK& keys = *m.Motions[0].MaterialTracks[0];
    ASSERT_EQ(keys.KeyCount, 2);
    EXPECT_EQ(keys.Keys[1].Frame, 20);
    EXPECT_EQ(keys.Keys[1].Reserved, 5);
    EXPECT_EQ(keys.Keys[1].Texture, 2);
    EXPECT_EQ(keys.Keys[0].Values[3], 4.0f);
    // Material 1 had no key list in the description, yet its track must exist, as it is
    // dereferenced here.
    EXPECT_EQ(m.Motions[0].MaterialTracks[1]->KeyCount, 0);
    EXPECT_EQ(m.Motions[1].Used, 0);
    EXPECT_STREQ(m.Motions[1].Name, "");  // an unused motion keeps its defaults
    EXPECT_EQ(m.Motions[1].FrameCount, 60);
    EXPECT_STREQ(m.Motions[2].Name, "走る");
    EXPECT_STREQ(m.Bones[1].Name, "腕");
    EXPECT_EQ(m.Bones[2].Parent, 1);
    EXPECT_EQ(m.BonePose[1].Translation.z, 3.0f);
    EXPECT_EQ(m.BonePose[1].Rotation.y, 0.6f);
    EXPECT_EQ(m.BonePose[1].Scale.y, 2.0f);
    // One track per motion, the unused one included.
    EXPECT_EQ(m.BoneTrackCapacity, 3);
    ASSERT_EQ(m.Bones[1].Tracks[0].KeyCount, 2);
    // In this version the capacity is exactly the number of keys read; compare the fixed 5 in the
    // 2004002 test.
    EXPECT_EQ(m.Bones[1].Tracks[0].KeyCapacity, 2);
    EXPECT_EQ(m.Bones[1].Tracks[0].Keys[1].Frame, 39);
    EXPECT_EQ(m.Bones[1].Tracks[0].Keys[1].Scale.z, 2.0f);
    EXPECT_EQ(m.Bones[1].Tracks[2].Keys[0].Translation.y, 1.0f);
    EXPECT_EQ(m.Animated, 1);  // bone 1's first track has two keys
    EXPECT_EQ(m.NormalUpdate, 1);
    EXPECT_EQ(m.SourceKind, 2);
    EXPECT_NE(m.DeformedPositions, nullptr);
    // A complete, valid file must load silently: no message to the user and no log line.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(PlatformRecord::State().Log.empty());
}

// The description is the same as for 2006000, but fields this version lacks must show the record's
// defaults: displacement scale 1 instead of 2.5, subdivision level 4 instead of 2. Walk's two
// material keys are lost, while the tracks themselves still exist.
TEST_F(Qkp, Version2005000HasMotionsWithoutMaterialKeys) {
    const QKP_DESC d = FullDescription(2005000);
    ASSERT_TRUE(Load(QKP_Write(d)));
    const MODEL3& m = Loaded();
    ExpectGeometry(d, m);
    EXPECT_EQ(m.DisplacementScale, 1.0f);  // not in this version
    EXPECT_EQ(m.SubdivisionLevel, 4);
    ASSERT_EQ(m.MotionCount, 3);
    EXPECT_STREQ(m.Motions[2].Name, "走る");
    ASSERT_NE(m.Motions[0].MaterialTracks[1], nullptr);
    EXPECT_EQ(m.Motions[0].MaterialTracks[0]->KeyCount, 0);
    EXPECT_EQ(m.Bones[1].Tracks[0].Keys[1].Frame, 39);
    EXPECT_STREQ(m.Bones[1].Name, "腕");
}

TEST_F(Qkp, Version2004002TracksHoldOneZeroKey) {
    const QKP_DESC d = FullDescription(2004002);
    ASSERT_TRUE(Load(QKP_Write(d)));
    const MODEL3& m = Loaded();
    ExpectGeometry(d, m);
    // Three motions were described, but this version carries none, so the record keeps its single
    // default motion. The bone count is still 3, as ExpectGeometry checks.
    EXPECT_EQ(m.MotionCount, 1);
    EXPECT_STREQ(m.Motions[0].Name, "モーション名");
    EXPECT_STREQ(m.Bones[1].Name, "ボーン_01");  // names, parents and poses stay default
    EXPECT_EQ(m.Bones[2].Parent, 0);
    const BONE_TRACK& track = m.Bones[1].Tracks[0];
    EXPECT_EQ(track.KeyCount, 1);
    EXPECT_EQ(track.KeyCapacity, 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(track.Keys[k].Rotation.w, 0.0f);  // zero-filled
    ASSERT_NE(m.Motions[0].MaterialTracks[1], nullptr);
    // The two keys described for bone 1 do not reach the record, and one key per track is not
    // animation.
    EXPECT_EQ(m.Animated, 0);
}

// The same description without a displacement texture gives render mode 0 in the round trip test,
// so the texture index alone makes the difference.
TEST_F(Qkp, DisplacementTextureSetsRenderModeSeven) {
    QKP_DESC d = FullDescription(2006000);
    d.DisplacementTexture = 1;
    ASSERT_TRUE(Load(QKP_Write(d)));
    EXPECT_EQ(Loaded().RenderMode, 7);
    EXPECT_EQ(Loaded().DisplacementTexture, 1);
}

TEST_F(Qkp, VersionRulesAndTheirMessages) {
    // A null Message means the load must say nothing.
    struct CASE { int32 Version; bool Loaded; const char* Message; };
    // The cases keep bare pointers into these two strings, so both must outlive the array.
    const std::string old = "QKP 2004 ～ 2006 に対応しています。\n\n";
    const std::string newer = "QKP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n";
    // 2004001 and 2006001 lie just outside the accepted range of 2004002 to 2006000, so they pin
    // both ends of it.
    const CASE cases[] = {
        {2004001, false, old.c_str()}, {0, false, old.c_str()}, {2006001, false, newer.c_str()},
        {2005500, true, nullptr},  // between the known versions: nothing read, default record
    };
    for (const CASE& c : cases) {
        // Messages pile up within a test; without clearing, the size check would count those of
        // earlier cases.
        PlatformRecord::State().Messages.clear();
        QKP_DESC d = FullDescription(2006000);
        std::vector<uint8> bytes = QKP_Write(d);
        // Offset 3 follows the three-byte tag and is not aligned for an int32, hence memcpy. The
        // body stays a valid 2006000 file, so the version alone decides the outcome.
        std::memcpy(&bytes[3], &c.Version, 4);
        EXPECT_EQ(Load(bytes), c.Loaded) << c.Version;
        EXPECT_EQ(Loaded().PositionCount, 0) << c.Version;  // the slot holds a default record
        if (c.Message) {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], c.Message + path);
        } else {
            EXPECT_TRUE(Messages().empty());
        }
    }
}

// Counts beyond the record's arrays: the file is refused with a message
// naming it, and the slot holds a default record.
TEST_F(Qkp, CountsBeyondTheFixedArraysAreRefused) {
    // Break spoils one thing in a fresh full description, so each refusal has a single cause. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct CASE { const char* What; void (*Break)(QKP_DESC&); };
    // The last two cases depend on the fixture's limits, not on fixed array sizes: they need a
    // library set up for fewer than 1001 faces and 4001 positions. Raising those limits means
    // raising these numbers.
    const CASE cases[] = {
        {"five corners", [](QKP_DESC& d) { d.Faces[0].Corners.push_back(CORNER{0, 0, 0, 0}); }},
        {"129 textures", [](QKP_DESC& d) { d.Textures.resize(129); }},
        {"129 materials", [](QKP_DESC& d) { d.Materials.resize(129); }},
        {"101 motions", [](QKP_DESC& d) { d.Motions.resize(101); }},
        {"129 bones", [](QKP_DESC& d) { d.Bones.resize(129); }},
        {"too many faces", [](QKP_DESC& d) { d.Faces.resize(1001, d.Faces[1]); }},
        {"too many positions", [](QKP_DESC& d) { d.Positions.resize(4001); }},
    };
    for (const CASE& c : cases) {
        PlatformRecord::State().Messages.clear();
        QKP_DESC d = FullDescription(2006000);
        c.Break(d);
        EXPECT_FALSE(Load(QKP_Write(d))) << c.What;
        ASSERT_EQ(Messages().size(), 1u) << c.What;
        // rfind with start 0 can match at the very beginning only, so this is a "starts with"
        // test.
        EXPECT_EQ(Messages()[0].rfind("QKP ファイルが壊れています。\n", 0), 0u) << Messages()[0];
        EXPECT_NE(Messages()[0].find(path), std::string::npos);
        EXPECT_EQ(Loaded().PositionCount, 0) << c.What;
        // A default record has one material, not zero; the description has two, so 1 also shows
        // that nothing of the file was kept.
        EXPECT_EQ(Loaded().MaterialCount, 1) << c.What;
    }
}

// The face count is compared with the library's own PolygonLimit: a file
// of exactly that many faces reads whole, one more face refuses it.
TEST_F(Qkp, FaceCountAtThePolygonLimitIsReadAndOnePastItRefused) {
    lib.reset(new LIB_CORE());
    lib->Setting.PolygonMax = 12;
    ASSERT_TRUE(lib->ScratchBuffersAllocate());
    struct CASE {
        int32 Faces;
        bool Read;
    } cases[] = {{11, true}, {12, true}, {13, false}};
    for (int32 version : {2004002, 2005000, 2006000})
        for (const CASE& c : cases) {
            SCOPED_TRACE(testing::Message() << version << ": " << c.Faces << " faces");
            PlatformRecord::State().Messages.clear();
            QKP_DESC d = FullDescription(version);
            d.Faces.resize(static_cast<std::size_t>(c.Faces), d.Faces[1]);
            EXPECT_EQ(Load(QKP_Write(d)), c.Read);
            if (c.Read) {
                EXPECT_EQ(Loaded().FaceCount, c.Faces);
                EXPECT_TRUE(Messages().empty());
            } else {
                ASSERT_EQ(Messages().size(), 1u);
                EXPECT_NE(Messages()[0].find("面数 13"), std::string::npos) << Messages()[0];
                EXPECT_EQ(Loaded().FaceCount, 0);
            }
        }
}

// The writer cannot make negative counts; these are patched by hand.
TEST_F(Qkp, NegativeCountsAreRefused) {
    QKP_DESC d = FullDescription(2006000);
    d.Positions.clear();
    d.Normals.clear();
    d.Colors.clear();
    d.Uvs.clear();
    d.Faces.clear();
    std::vector<uint8> bytes = QKP_Write(d);
    const int32 minusOne = -1;
    // Offset 7 is the three-byte tag plus the four-byte version; in 2006000 the counts are four
    // bytes each.
    std::memcpy(&bytes[7], &minusOne, 4);  // the position count
    EXPECT_FALSE(Load(bytes));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("頂点数 -1"), std::string::npos);
}

// Overlong names and tracks are shortened, not refused. The surplus must still be consumed from
// the stream, or everything after it would be read from the wrong place.
TEST_F(Qkp, LongNamesAndMaterialTracksAreClamped) {
    QKP_DESC d = FullDescription(2006000);
    d.Materials[0].Name = std::string(300, 'n');
    // 256 is the shortest length that has to be cut, since 255 characters and the terminator fill
    // the name.
    d.Bones[1].Name = std::string(256, 'b');
    d.Motions[0].MaterialKeys[0].assign(20, MATERIAL_KEY{3, 0, 1, {1, 1, 1, 1}});
    // Key 15 gets a frame of its own, unlike the 3 of the others, to show that the 16 keys kept
    // are the first 16 of the 20.
    d.Motions[0].MaterialKeys[0][15].Frame = 15;
    ASSERT_TRUE(Load(QKP_Write(d)));
    const MODEL3& m = Loaded();
    EXPECT_EQ(std::string(m.Materials[0].Name), std::string(255, 'n'));
    EXPECT_EQ(std::string(m.Bones[1].Name), std::string(255, 'b'));
    EXPECT_EQ(m.Motions[0].MaterialTracks[0]->KeyCount, 16);
    EXPECT_EQ(m.Motions[0].MaterialTracks[0]->Keys[15].Frame, 15);
    EXPECT_STREQ(m.Motions[0].Name, "歩く");  // the stream stayed in step
    // The expected parent is 1, not the default 0, so it can only come from a correct read after
    // the clamped data.
    EXPECT_EQ(m.Bones[2].Parent, 1);
}

// A quad's indices at the edges of lists of 5 positions, 3 normals, no
// colours and 2 UVs: the last entry and 0 (even into the empty list) are
// kept, one past the last and negative ones become 0 and are counted.
TEST_F(Qkp, QuadIndicesAtTheEdgesOfTheirListsAreKeptOrClamped) {
    struct CASE {
        CORNER Read;
        CORNER Kept;
        int32 Clamped;
    };
    const CASE cases[] = {
        {{4, 2, 0, 1}, {4, 2, 0, 1}, 0},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {{5, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {{0, 3, 0, 0}, {0, 0, 0, 0}, 1},
        {{0, 0, 1, 0}, {0, 0, 0, 0}, 1},
        {{0, 0, 0, 2}, {0, 0, 0, 0}, 1},
        {{-1, 0, -1, 0}, {0, 0, 0, 0}, 2},
        {{4, 0x7fffffff, 0, 1}, {4, 0, 0, 1}, 1},
    };
    for (const CASE& c : cases) {
        QKP_DESC d;
        d.Version = 2006000;
        d.Positions.assign(5, vec3{1, 2, 3});
        d.Normals.assign(3, vec3{0, 0, 1});
        d.Uvs.assign(2, vec2{0, 0});
        d.Faces.resize(2);
        for (QKP_FACE_DESC& face : d.Faces) face.Corners = {CORNER{0, 0, 0, 0}, c.Read, CORNER{2, 1, 0, 1}, CORNER{3, 2, 0, 0}};
        const std::vector<uint8> bytes = QKP_Write(d);
        std::unique_ptr<MODEL3> m = Model3_Create(false, lib->PolygonLimit, lib->VertexMax);
        MODEL_READ_REPORT report;
        ASSERT_EQ(QKP_Parse(*m, 2006000, bytes.data(), bytes.size(), QKP_LIMITS{lib->VertexMax, lib->PolygonLimit}, report),
                  QKP_Read);
        const CORNER& got = m->Faces[1].Corners[1];
        EXPECT_EQ(got.Position, c.Kept.Position) << c.Read.Position << " " << c.Read.Normal << " " << c.Read.Color << " " << c.Read.Uv;
        EXPECT_EQ(got.Normal, c.Kept.Normal) << c.Read.Normal;
        EXPECT_EQ(got.Color, c.Kept.Color) << c.Read.Color;
        EXPECT_EQ(got.Uv, c.Kept.Uv) << c.Read.Uv;
        EXPECT_EQ(m->Faces[1].Corners[3].Normal, 2) << "the other corners stay";
        EXPECT_EQ(report.IndicesClamped, 2 * c.Clamped) << c.Read.Position << " " << c.Read.Normal;
    }
}

// A bad count refuses the file, but a bad index is merely set to 0 and logged, and the load
// succeeds.
TEST_F(Qkp, ReferencesOutsideTheirListsBecomeZero) {
    QKP_DESC d = FullDescription(2006000);
    // Each index fails its own list: 99 of 4 positions, a negative normal, color 7 of 2, and uv 3
    // of 3, which is one past the last. This corner held 1 in all four places before, so a 0 is
    // the reader's doing.
    d.Faces[0].Corners[1] = CORNER{99, -4, 7, 3};
    d.Faces[1].Material = 200;
    d.Materials[1].Texture = 128;
    d.Bones[2].Parent = 500;
    ASSERT_TRUE(Load(QKP_Write(d)));
    const MODEL3& m = Loaded();
    EXPECT_EQ(m.Faces[0].Corners[1].Position, 0);
    EXPECT_EQ(m.Faces[0].Corners[1].Normal, 0);
    EXPECT_EQ(m.Faces[0].Corners[1].Color, 0);
    EXPECT_EQ(m.Faces[0].Corners[1].Uv, 0);
    EXPECT_EQ(m.Faces[1].Material, 0);
    EXPECT_EQ(m.Materials[1].Texture, 0);
    EXPECT_EQ(m.Bones[2].Parent, 0);
    EXPECT_EQ(m.Faces[0].Corners[2].Position, 2);  // good ones stay
    EXPECT_GE(lib->Models[0]->BoneCount, 3);
    bool logged = false;
    for (const std::string& line : PlatformRecord::State().Log) logged |= line.find("範囲外") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Every prefix of a file of each version loads without refusal, reads no
// byte past its end, and keeps defaults for what it does not hold.
TEST_F(Qkp, EveryTruncationLoadsWhatIsThere) {
    for (int32 version : {2004002, 2005000, 2006000}) {
        const std::vector<uint8> whole = QKP_Write(FullDescription(version));
        // Seven bytes are the tag and the version, the least that still tells the loader which
        // rules apply. The loop stops one byte short of the whole file.
        for (std::size_t length = 7; length < whole.size(); ++length) {
            PlatformRecord::State().Messages.clear();
            const std::vector<uint8> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_TRUE(Load(part)) << version << " cut at " << length;
            EXPECT_TRUE(Messages().empty());
            const MODEL3& m = Loaded();
            for (int32 t = 0; t < m.BoneCount && t < BoneMax; ++t) {
                // A cut before the bone data can leave a bone without tracks.
                if (!m.Bones[t].Tracks) continue;
                // A cut file may announce more keys than it holds; the count must never exceed
                // what was allocated, because users of a track walk it by KeyCount.
                for (int32 k = 0; k < m.MotionCount; ++k)
                    EXPECT_LE(m.Bones[t].Tracks[k].KeyCount, m.Bones[t].Tracks[k].KeyCapacity);
            }
        }
    }
}

// Each cut parsed from a heap copy of exactly its size (a mapped file hides a
// read past the end from AddressSanitizer): the positions are the prefix of
// the whole file's that fits, and the rest of the announced ones are 0.
TEST_F(Qkp, TruncatedPositionsAreThePrefixThatFits) {
    for (int32 version : {2004002, 2005000, 2006000}) {
        const QKP_DESC d = FullDescription(version);
        const std::vector<uint8> whole = QKP_Write(d);
        // The four counts take four bytes each in 2006000 and two each in the older versions, so
        // the positions start at offset 23 or 15.
        const std::size_t countsEnd = 7 + (version == 2006000 ? 16 : 8);  // tag, version, four counts
        const int32 announced = static_cast<int32>(d.Positions.size());
        for (std::size_t length = 7; length < whole.size(); ++length) {
            const std::unique_ptr<uint8[]> bytes(new uint8[length]);
            std::memcpy(bytes.get(), whole.data(), length);
            // A new record for each cut, so that values from a longer or earlier parse cannot pass
            // for this one's.
            std::unique_ptr<MODEL3> m = Model3_Create(false, lib->PolygonLimit, lib->VertexMax);
            MODEL_READ_REPORT report;
            // Calls the parser directly, without file or loader, so the buffer's exact size is the
            // one limit it is given.
            ASSERT_EQ(QKP_Parse(*m, version, bytes.get(), length, QKP_LIMITS{lib->VertexMax, lib->PolygonLimit}, report),
                      QKP_Read) << version << " cut at " << length;
            EXPECT_TRUE(report.Short) << length;
            // The counts themselves are cut here, so there is no announced number to compare with.
            if (length < countsEnd) continue;
            ASSERT_EQ(m->PositionCount, announced) << length;
            // For example, 2006000 cut at 40 leaves 17 bytes of positions; with 12-byte vectors
            // one fits and 5 bytes remain. Position 0 must match, position 1 is skipped below, and
            // positions 2 and 3 must be 0.
            const std::size_t fit = std::min<std::size_t>((length - countsEnd) / sizeof(vec3), d.Positions.size());
            for (std::size_t i = 0; i < d.Positions.size(); ++i) {
                const vec3 want = i < fit ? d.Positions[i] : vec3{0, 0, 0};
                if (i == fit && (length - countsEnd) % sizeof(vec3)) continue;  // the position the cut runs through
                EXPECT_EQ(std::memcmp(&m->Positions[i], &want, sizeof(vec3)), 0) << version << " cut " << length << " position " << i;
            }
        }
    }
}

// Lists of a megabyte and more are copied their own way: read whole, and
// cut inside the UVs or the skin, they keep the prefix that fits and zeros
// after it, as the short lists do.
TEST_F(Qkp, LargeVertexListsAreReadWholeOrAsThePrefixThatFits) {
    constexpr int32 Count = 140001;  // UVs and skin both past a megabyte, and not whole blocks of 64 bytes
    lib->Setting.PolygonMax = (Count + 3) / 4;
    ASSERT_TRUE(lib->ScratchBuffersAllocate());
    QKP_DESC d;
    d.Version = 2006000;
    for (int32 i = 0; i < Count; ++i) {
        d.Positions.push_back(vec3{static_cast<float>(i), 1, 2});
        d.Uvs.push_back(vec2{static_cast<float>(i) * 0.5f, -static_cast<float>(i)});
        d.Skin.push_back(VERTEX_SKIN{static_cast<uint16>(i % 7), static_cast<uint16>(i % 5), static_cast<float>(i % 11) / 10, 0});
    }
    const std::vector<uint8> whole = QKP_Write(d);
    const std::size_t uvsAt = 23 + sizeof(vec3) * Count, skinAt = uvsAt + sizeof(vec2) * Count;
    struct CUT {
        const char* Where;
        std::size_t Length;
    };
    const CUT cuts[] = {{"whole", whole.size()},
                        {"inside the UVs", uvsAt + sizeof(vec2) * 70000 + 3},
                        {"inside the skin", skinAt + sizeof(VERTEX_SKIN) * 100001},
                        {"at the skin's last entry", skinAt + sizeof(VERTEX_SKIN) * (Count - 1) + 5}};
    for (const CUT& cut : cuts) {
        const std::unique_ptr<uint8[]> bytes(new uint8[cut.Length]);
        std::memcpy(bytes.get(), whole.data(), cut.Length);
        std::unique_ptr<MODEL3> m = Model3_Create(false, lib->PolygonLimit, lib->VertexMax);
        MODEL_READ_REPORT report;
        ASSERT_EQ(QKP_Parse(*m, 2006000, bytes.get(), cut.Length, QKP_LIMITS{lib->VertexMax, lib->PolygonLimit}, report), QKP_Read)
            << cut.Where;
        ASSERT_EQ(m->UvCount, Count) << cut.Where;
        // Entries wholly in the file, the one the cut runs through (left
        // unchecked), and zeros after it.
        auto fits = [&](std::size_t at, std::size_t size) {
            return cut.Length <= at ? std::size_t(0) : std::min<std::size_t>((cut.Length - at) / size, Count);
        };
        const std::size_t uvs = fits(uvsAt, sizeof(vec2)), skin = fits(skinAt, sizeof(VERTEX_SKIN));
        const bool uvCut = cut.Length > uvsAt && cut.Length < skinAt && (cut.Length - uvsAt) % sizeof(vec2);
        const bool skinCut = cut.Length > skinAt && cut.Length < whole.size() && (cut.Length - skinAt) % sizeof(VERTEX_SKIN);
        for (std::size_t i = 0; i < static_cast<std::size_t>(Count); ++i) {
            const vec2 uv = i < uvs ? d.Uvs[i] : vec2{0, 0};
            const VERTEX_SKIN sk = i < skin ? d.Skin[i] : VERTEX_SKIN{0, 0, 0, 0};
            if (!(uvCut && i == uvs)) {
                ASSERT_EQ(std::memcmp(&m->Uvs[i], &uv, sizeof uv), 0) << cut.Where << " UV " << i;
            }
            if (!(skinCut && i == skin)) {
                ASSERT_EQ(std::memcmp(&m->VertexSkin[i], &sk, sizeof sk), 0) << cut.Where << " skin " << i;
            }
        }
        EXPECT_EQ(report.Short, cut.Length < whole.size()) << cut.Where;
    }
}

TEST_F(Qkp, BoneKeysPastTheEndKeepThoseThatAreThere) {
    QKP_DESC d = FullDescription(2006000);
    // Leaves bone 1 as the last bone and walk as the only motion, so that its two keys end the
    // file.
    d.Bones.resize(2);
    d.Motions.resize(1);
    std::vector<uint8> bytes = QKP_Write(d);
    // 20 bytes are less than a whole key, so the second one is partly there; it must be dropped
    // entirely, not kept half filled.
    bytes.resize(bytes.size() - 20);  // the second key of bone 1 is cut
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Loaded().Bones[1].Tracks[0].KeyCount, 1);
    // A w of 1 proves the first key came from the file, as a zero-filled key would have 0.
    EXPECT_EQ(Loaded().Bones[1].Tracks[0].Keys[0].Rotation.w, 1.0f);
}

TEST_F(Qkp, MissingFileLeavesTheDefaultRecord) {
    // A missing file counts as a successful load, with one log line as the only trace. Load is
    // bypassed because it would create the file, so the version is passed by hand.
    EXPECT_TRUE(lib->Model3_LoadNative(4, 2006000, (path + ".none").c_str()));
    EXPECT_EQ(Loaded(4).PositionCount, 0);
    EXPECT_EQ(Loaded(4).FileName, path + ".none");
    ASSERT_EQ(PlatformRecord::State().Log.size(), 1u);
}

}  // namespace
