// 2D bone animations (QKB) and 2D frame animations (QKA): the readers from
// writer fixtures, the load rules and their texts, the key search, the
// deformation, the part hierarchy and what the drawing submits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim2d/screen_values.h"
#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "tests/native/lib_fixture.h"
#include "tools/anim2d_write.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

class Anim2D : public LIB_FIXTURE {
protected:
    void SetUp() override {
        LIB_FIXTURE::SetUp();
        dir = testing::TempDir();
    }
    std::string Write(const std::string& name, const std::vector<uint8>& bytes) {
        const std::string path = dir + name;
        EXPECT_TRUE(FileBytesWrite(path.c_str(), bytes));
        return path;
    }
    QKB* Qkb(int32 slot) { return lib->Anim2D.QKB_Slots[slot].get(); }
    QKA* Qka(int32 slot) { return lib->Anim2D.QKA_Slots[slot].get(); }
    std::vector<std::string>& Messages() { return PlatformRecord::State().Messages; }
    std::string dir;
};

std::string Format(const char* format, const std::string& path) {
    char text[1024];
    std::snprintf(text, sizeof text, format, path.c_str());
    return text;
}

const char* const OldText = "%s形式のバージョンが古いので\n読み込むことができません。\n\n%s";
const char* const NewText = "%s形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s";

std::string VersionText(const char* format, const char* kind, const std::string& path) {
    char text[1024];
    std::snprintf(text, sizeof text, format, kind, path.c_str());
    return text;
}

// --- QKB ------------------------------------------------------------------------

QKB_DESC RichQkb(int32 version) {
    QKB_DESC d = QKB_SampleStrip("strip.png");
    d.Version = version;
    d.Colors = {{10, 20, 30, 40}, {200, 100, 50, 255}};
    d.Faces[1].Corners[2].Color = 1;
    d.Faces.push_back(QKB_FACE_DESC{0, {CORNER2D{0, 0, 0}, CORNER2D{1, 0, 1}, CORNER2D{4, 0, 4}}, 0});
    d.Materials[0].Name = std::string(300, 'm');
    d.Materials[0].Color = color4{1, 2, 3, 4};
    d.Materials.push_back(QKB_MATERIAL_DESC{"二番", 0, {9, 8, 7, 6}, 0, 5, 1, 2, 3, 4, 77});
    d.Lighting = 0, d.UseVertexColors = 1, d.Outline = 1, d.OutlineWidth = 2.5f;
    d.Motions.push_back(MOTION2D_DESC{0, "", 0});
    d.Motions.push_back(MOTION2D_DESC{1, "三番", 90});
    d.Bones[2].Tracks.push_back({});
    d.Bones[2].Tracks.push_back({BONE_KEY2D{5, {1, 2}, 3, {4, 5}}});
    return d;
}

TEST_F(Anim2D, QkbEveryVersionReadsWhatWasWritten) {
    for (int32 version : {2004000, 2004020}) {
        SCOPED_TRACE(version);
        const std::string path = Write("rich.QKB", QKB_Write(RichQkb(version)));
        ASSERT_EQ(lib->QKB_Load(3, path.c_str()), 1);
        const QKB& r = *Qkb(3);
        EXPECT_EQ(lib->Anim2D.QKB_Active[3], 1);
        EXPECT_EQ(r.Version, version);
        EXPECT_STREQ(r.FileName, path.c_str());
        ASSERT_EQ(r.PositionCount, 6);
        EXPECT_EQ(r.ColorCount, 2);
        EXPECT_EQ(r.UvCount, 6);
        EXPECT_EQ(r.Positions[5].x, 200);
        EXPECT_EQ(r.Positions[5].y, 20);
        EXPECT_EQ(r.Colors[1].g, 100);
        EXPECT_EQ(r.Uvs[1].x, 0.5f);
        EXPECT_EQ(r.VertexSkin[1].BoneA, 1);
        EXPECT_EQ(r.VertexSkin[1].BoneB, 2);
        EXPECT_EQ(r.VertexSkin[1].WeightA, 0.5f);
        ASSERT_EQ(r.FaceCount, 3);
        EXPECT_EQ(r.Faces[1].CornerCount, 4);
        EXPECT_EQ(r.Faces[1].Corners[2].Position, 5);
        EXPECT_EQ(r.Faces[1].Corners[2].Color, 1);
        EXPECT_EQ(r.Faces[2].Used, 0);
        ASSERT_EQ(r.TextureCount, 2);
        EXPECT_EQ(r.Textures[0].HasFile, 0);
        EXPECT_STREQ(r.Textures[1].FileName, "strip.png");
        ASSERT_EQ(r.MaterialCount, 2);
        EXPECT_EQ(std::strlen(r.Materials[0].Name), 255u);  // a 300-byte name keeps 255
        EXPECT_EQ(r.Materials[0].Texture, 1);
        EXPECT_EQ(r.Materials[0].Color.a, 4);
        EXPECT_STREQ(r.Materials[1].Name, "二番");
        EXPECT_EQ(r.Materials[1].DrawMode, 0);
        EXPECT_EQ(r.Materials[1].Flag8, 5);
        EXPECT_EQ(r.Materials[1].Param4, 4);
        EXPECT_EQ(r.Materials[1].Param5, 77);
        EXPECT_EQ(r.Lighting, 0);
        EXPECT_EQ(r.UseVertexColors, 1);
        EXPECT_EQ(r.Outline, 1);
        EXPECT_EQ(r.OutlineWidth, 2.5f);
        ASSERT_EQ(r.MotionCount, 3);
        EXPECT_STREQ(r.Motions[0].Name, "曲げ");
        EXPECT_EQ(r.Motions[1].Used, 0);
        EXPECT_EQ(r.Motions[1].FrameCount, 60);  // not stored: the new record's
        EXPECT_EQ(r.Motions[2].FrameCount, 90);
        ASSERT_EQ(r.BoneCount, 3);
        EXPECT_EQ(r.BoneTrackCapacity, 3);
        EXPECT_STREQ(r.Bones[2].Name, "右");
        EXPECT_EQ(r.Bones[2].Parent, 1);
        EXPECT_EQ(r.BonePose[2].Translation.x, 100);
        ASSERT_EQ(r.Bones[2].Tracks.size(), 3u);
        EXPECT_EQ(r.Bones[2].Tracks[0].KeyCount, 2);
        EXPECT_EQ(r.Bones[2].Tracks[0].KeyCapacity, 2);
        EXPECT_EQ(r.Bones[2].Tracks[0].Keys[1].Angle, 90);
        EXPECT_EQ(r.Bones[2].Tracks[1].KeyCount, 0);
        EXPECT_EQ(r.Bones[2].Tracks[2].Keys[0].Scale.y, 5);
        EXPECT_EQ(r.Bones[1].Tracks[2].KeyCount, 0);
        EXPECT_EQ(r.SourceKind, 2);
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(Anim2D, QkbTexturesLoadTheirOwnFiles) {
    PlatformRecord::State().ImageFiles["strip.png"] = {64, 32};
    const std::string path = Write("strip.QKB", QKB_Write(QKB_SampleStrip("strip.png")));
    ASSERT_EQ(lib->QKB_Load(0, path.c_str()), 1);
    EXPECT_EQ(PlatformRecord::State().ImageFilesAsked, std::vector<std::string>{"strip.png"});
    EXPECT_NE(lib->Anim2D.QKB_Textures[0][1], 0);
    EXPECT_EQ(lib->Anim2D.QKB_Textures[0][0], 0);
    EXPECT_EQ(Qkb(0)->Textures[1].Width, 64);
    EXPECT_EQ(Qkb(0)->Textures[1].Height, 32);
    // Replacing the record and freeing every resource give the textures back.
    ASSERT_EQ(lib->QKB_Load(0, path.c_str()), 1);
    EXPECT_EQ(PlatformRecord::State().Textures.size(), 1u);
    lib->Resources_Free();
    EXPECT_EQ(Qkb(0), nullptr);
    EXPECT_EQ(lib->Anim2D.QKB_Active[0], 0);
    EXPECT_TRUE(PlatformRecord::State().Textures.empty());
}

TEST_F(Anim2D, QkbLoadRulesAndTheirTexts) {
    const std::string good = Write("good.QKB", QKB_Write(QKB_SampleStrip("")));
    QKP_DESC model = QKP_SampleCube();
    const std::string qkp = Write("cube.QKB", QKP_Write(model));
    QKB_DESC d = QKB_SampleStrip("");
    d.Version = 2003999;
    const std::string old = Write("old.QKB", QKB_Write(d));
    d.Version = 2004021;
    const std::string young = Write("new.QKB", QKB_Write(d));
    d.Version = 2004010;
    const std::string between = Write("between.QKB", QKB_Write(d));

    EXPECT_EQ(lib->QKB_Load(1, ""), 0);
    EXPECT_EQ(lib->QKB_Load(1, (dir + "missing.QKB").c_str()), 0);
    EXPECT_EQ(lib->QKB_Load(1, qkp.c_str()), 0);
    EXPECT_EQ(lib->QKB_Load(1, old.c_str()), 0);
    EXPECT_EQ(lib->QKB_Load(1, young.c_str()), 0);
    EXPECT_EQ(lib->QKB_Load(1, between.c_str()), 0);  // nothing read, nothing held
    EXPECT_EQ(lib->QKB_Load(32, good.c_str()), 0);
    EXPECT_EQ(lib->QKB_Load(-1, good.c_str()), 0);
    EXPECT_EQ(Qkb(1), nullptr);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイル名が指定されていません。",
                                                    Format("%s は、QKB形式ではありません。", qkp),
                                                    VersionText(OldText, "QKB", old), VersionText(NewText, "QKB", young)}));
    bool logged = false;
    for (const std::string& line : PlatformRecord::State().Log)
        logged = logged || line == Format("%s を開くことができませんでした。", dir + "missing.QKB");
    EXPECT_TRUE(logged);

    // A version between the two read keeps what the slot holds.
    ASSERT_EQ(lib->QKB_Load(1, good.c_str()), 1);
    EXPECT_EQ(lib->QKB_Load(1, between.c_str()), 1);
    EXPECT_EQ(Qkb(1)->BoneCount, 3);
    EXPECT_STREQ(Qkb(1)->FileName, between.c_str());
}

TEST_F(Anim2D, QkbCountsPastTheArraysAreRefusedAndEmptyTheSlot) {
    struct CASE {
        const char* Name;
        void (*Break)(QKB_DESC&);
        const char* Reason;  // the line between the box's first line and the path
    } cases[] = {
        {"bones", [](QKB_DESC& d) { d.Bones.resize(129); }, "ボーン数 129 は上限 128 を超えています"},
        {"motions", [](QKB_DESC& d) { d.Motions.resize(101); }, "モーション数 101 は上限 100 を超えています"},
        {"materials", [](QKB_DESC& d) { d.Materials.resize(129); }, "マテリアル数 129 は上限 128 を超えています"},
        {"textures", [](QKB_DESC& d) { d.Textures.resize(129); }, "テクスチャ数 129 は上限 128 を超えています"},
        {"corners", [](QKB_DESC& d) { d.Faces[0].Corners.resize(5); }, "面の頂点数 5 は上限 4 を超えています"},
    };
    const std::string good = Write("good.QKB", QKB_Write(QKB_SampleStrip("")));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        QKB_DESC d = QKB_SampleStrip("");
        c.Break(d);
        const std::string path = Write(std::string(c.Name) + ".QKB", QKB_Write(d));
        ASSERT_EQ(lib->QKB_Load(2, good.c_str()), 1);
        Messages().clear();
        EXPECT_EQ(lib->QKB_Load(2, path.c_str()), 0);
        EXPECT_EQ(Qkb(2), nullptr);
        EXPECT_EQ(lib->Anim2D.QKB_Active[2], 0);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], std::string("QKB ファイルが壊れています。\n") + c.Reason + "\n\n" + path);
    }
    // A negative material count, patched into an empty file: after the
    // header (7), the three counts (6), the face count and the texture count.
    QKB_DESC empty;
    empty.Materials.clear();
    std::vector<uint8> tail = QKB_Write(empty);
    const int32 negative = -1;
    std::memcpy(&tail[17], &negative, 4);
    QKB record;
    MODEL_READ_REPORT report;
    EXPECT_EQ(QKB_Parse(record, tail.data(), tail.size(), report), Anim2D_Refused);
    EXPECT_EQ(report.Refusal, "マテリアル数 -1 は負の数です");
}

TEST_F(Anim2D, QkbShortFileKeepsWhatIsThere) {
    std::vector<uint8> bytes = QKB_Write(QKB_SampleStrip(""));
    for (std::size_t cut : {std::size_t{9}, std::size_t{40}, bytes.size() - 10}) {
        QKB record;
        MODEL_READ_REPORT report;
        EXPECT_EQ(QKB_Parse(record, bytes.data(), cut, report), Anim2D_Read);
        EXPECT_TRUE(report.Short);
        EXPECT_EQ(record.Positions.size(), record.PositionCount);
        for (int32 j = 0; j < record.BoneCount; ++j)
            for (const BONE_TRACK2D& t : record.Bones[j].Tracks) EXPECT_EQ(t.Keys.size(), static_cast<std::size_t>(t.KeyCount));
    }
}

// The log lines both loaders share: a slot outside the kind's table, and a
// file that ends before its counts do (read as far as it goes).
TEST_F(Anim2D, SlotOutsideTheTableAndAShortFileAreLogged) {
    struct CASE {
        const char* Kind;
        std::vector<uint8> Bytes;
        int32 Slots;
        int32 (LIB_CORE::*Load)(int32, const char*);
    };
    const CASE cases[] = {{"QKB", QKB_Write(QKB_SampleStrip("")), QKB_SlotCount, &LIB_CORE::QKB_Load},
                          {"QKA", QKA_Write(QKA_SamplePair("", "")), QKA_SlotCount, &LIB_CORE::QKA_Load}};
    for (const CASE& c : cases) {
        const std::string whole = Write(std::string("whole.") + c.Kind, c.Bytes);
        std::vector<uint8> cut = c.Bytes;
        cut.resize(cut.size() - 7);
        const std::string shortFile = Write(std::string("short.") + c.Kind, cut);
        PlatformRecord::State().Log.clear();
        EXPECT_EQ((lib.get()->*c.Load)(c.Slots, whole.c_str()), 0) << c.Kind;
        EXPECT_EQ((lib.get()->*c.Load)(0, shortFile.c_str()), 1) << c.Kind;
        const std::vector<std::string> expected = {
            std::string(c.Kind) + " " + whole + ": スロット " + std::to_string(c.Slots) + " は 0 ～ " +
                std::to_string(c.Slots - 1) + " の外です",
            std::string(c.Kind) + " " + shortFile + ": ファイルが途中で終わっています"};
        for (const std::string& line : expected) {
            bool logged = false;
            for (const std::string& l : PlatformRecord::State().Log) logged = logged || l == line;
            EXPECT_TRUE(logged) << line;
        }
    }
}

// Keys at 0, 20 and 40 of a 60-frame motion on bone 1.
TEST_F(Anim2D, QkbKeySearchAcrossTheWrapAndAtTheLastKey) {
    QKB_DESC d = QKB_SampleStrip("");
    d.Bones[1].Tracks = {{BONE_KEY2D{0, {0, 0}, 0, {1, 1}}, BONE_KEY2D{20, {0, 0}, 0, {1, 1}},
                          BONE_KEY2D{40, {0, 0}, 0, {1, 1}}}};
    d.Bones[2].Tracks = {{BONE_KEY2D{10, {0, 0}, 0, {1, 1}}, BONE_KEY2D{40, {0, 0}, 0, {1, 1}}}};
    ASSERT_EQ(lib->QKB_Load(0, Write("keys.QKB", QKB_Write(d)).c_str()), 1);
    struct CASE {
        int32 Frame, Bone, Index;
        float T;
    } cases[] = {
        {30, 1, 1, 0.5f},  {50, 1, 2, 0.5f},          // the wrap segment from the last key
        {40, 1, 2, 0.0f},  {20, 1, 1, 0.0f},          // exactly at a key
        {5, 2, 1, 25.0f / 30.0f}, {39, 2, 0, 29.0f / 30.0f},  // before the first key: wrapped
    };
    for (const CASE& c : cases) {
        Qkb(0)->Frame = c.Frame;
        lib->QKB_KeyFind(0);
        EXPECT_EQ(Qkb(0)->Bones[c.Bone].KeyIndex, c.Index) << c.Frame;
        EXPECT_FLOAT_EQ(Qkb(0)->Bones[c.Bone].KeyT, c.T) << c.Frame;
    }
}

// Key frames are whatever the file holds: segments between frames 4e9 apart
// (found by fuzzing, undefined in 32 bits; the sanitizer build stops on it).
TEST_F(Anim2D, QkbKeyFramesFarApartStillFindTheirSegment) {
    QKB_DESC d = QKB_SampleStrip("");
    d.Bones[2].Tracks = {{BONE_KEY2D{-2000000000, {0, 0}, 0, {1, 1}}, BONE_KEY2D{2000000000, {0, 0}, 0, {1, 1}}}};
    d.Motions[0].FrameCount = 2100000000;
    ASSERT_EQ(lib->QKB_Load(0, Write("far.QKB", QKB_Write(d)).c_str()), 1);
    Qkb(0)->Frame = 0;
    lib->QKB_KeyFind(0);
    EXPECT_EQ(Qkb(0)->Bones[2].KeyIndex, 0);
    EXPECT_FLOAT_EQ(Qkb(0)->Bones[2].KeyT, 0.5f);
    // Past the last key: the wrap segment, -2e9 - 2e9 + 2.1e9 = -1.9e9 long
    // (keys wider apart than the motion make no sense; the rule still holds).
    Qkb(0)->Frame = 2050000000;
    lib->QKB_KeyFind(0);
    EXPECT_EQ(Qkb(0)->Bones[2].KeyIndex, 1);
    EXPECT_NEAR(Qkb(0)->Bones[2].KeyT, 5e7 / -1.9e9, 1e-6);
}

TEST_F(Anim2D, QkbClockSearchesOncePerFrameAndWraps) {
    ASSERT_EQ(lib->QKB_Load(4, Write("strip.QKB", QKB_Write(QKB_SampleStrip(""))).c_str()), 1);
    for (int32 call = 0; call < 59; ++call) lib->Anim2D_ClocksStep();
    EXPECT_EQ(Qkb(4)->Frame, 59);
    lib->Anim2D_ClocksStep();
    EXPECT_EQ(Qkb(4)->Frame, 0);
    // The search ran with the frame not yet wrapped: 60 is in the wrap segment
    // from the key at 30, at its end.
    EXPECT_EQ(Qkb(4)->Bones[2].KeyIndex, 1);
    EXPECT_FLOAT_EQ(Qkb(4)->Bones[2].KeyT, 1.0f);
    // An inactive record is still stepped.
    lib->Anim2D.QKB_Active[4] = 0;
    lib->Anim2D_ClocksStep();
    EXPECT_EQ(Qkb(4)->Frame, 1);
}

// The strip at frame 30: bone 2 (rest at x = 100) has turned 90 degrees, so
// a point d from its joint goes to the joint plus d turned by 90 degrees,
// (dx, dy) -> (-dy, dx) on this y-down screen.
TEST_F(Anim2D, QkbVerticesLandWhereTheirBonesPutThem) {
    QKB_DESC d = QKB_SampleStrip("");
    d.Positions.push_back({150, 10});
    d.Skin.push_back({2, 2, 0.0f, 0});  // weight 0: bone A alone
    d.Positions.push_back({100, -20});
    d.Skin.push_back({1, 2, 0.25f, 0});
    d.Positions.push_back({33, 44});
    d.Skin.push_back({200, 7, 1.0f, 0});  // a bone the record does not hold
    d.Positions.push_back({33, 44});
    d.Skin.push_back({1, 90, 0.5f, 0});   // blended with one
    ASSERT_EQ(lib->QKB_Load(0, Write("bend.QKB", QKB_Write(d)).c_str()), 1);
    Qkb(0)->Frame = 30;
    lib->QKB_Update();
    struct CASE {
        int32 Index;
        float X, Y;
    } cases[] = {
        {0, 0, -20},    {3, 0, 20},     // bone 1 alone: unmoved
        {2, 120, 100},  {5, 80, 100},   // bone 2 alone: (100, -20) and (100, 20) from the joint, turned
        {6, 90, 50},                    // weight 0 follows bone A: (50, 10) -> (-10, 50)
        {1, 110, -10},  {4, 90, 10},    // halfway: (100, -20) and (120, 0); (100, 20) and (80, 0)
        {7, 115, -5},                   // a quarter on A: three quarters of the way to B's (120, 0)
        {8, 33, 44},    {9, 33, 44},    // bones the record does not hold stay put
    };
    for (const CASE& c : cases) {
        EXPECT_NEAR(Qkb(0)->DeformedPositions[c.Index].x, c.X, 1e-4) << c.Index;
        EXPECT_NEAR(Qkb(0)->DeformedPositions[c.Index].y, c.Y, 1e-4) << c.Index;
    }
    // Frame 0: the rest pose.
    Qkb(0)->Frame = 0;
    lib->QKB_Update();
    EXPECT_NEAR(Qkb(0)->DeformedPositions[2].x, 200, 1e-4);
    EXPECT_NEAR(Qkb(0)->DeformedPositions[2].y, -20, 1e-4);
}

// Both samplers take the neighbours of a segment round the loop of keys:
// in segment 0 the key before is the last one, in the last segment the ones
// after are keys 0 and 1. Every segment of three and of four distinct keys.
TEST(Anim2DSample, SplineNeighboursWrapRoundTheKeys) {
    const float t = 0.3f;
    for (int32 n : {3, 4})
        for (int32 k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << n << " keys, segment " << k);
            const int32 before = (k + n - 1) % n, next = (k + 1) % n, after = (k + 2) % n;
            auto spline = [&](auto value) {
                return CatmullRomInterpolate(value(before), value(k), value(next), value(after), t);
            };
            // Distinct values per key and channel, far from a straight line.
            auto v = [](int32 key, int32 channel) { return static_cast<float>((key + 1) * (key + 2) * (channel + 3)); };

            QKB qkb;
            qkb.BoneCount = 1;
            qkb.Motion = 0;
            BONE_TRACK2D bones;
            for (int32 i = 0; i < n; ++i)
                bones.Keys.push_back(BONE_KEY2D{i * 10, {v(i, 0), v(i, 1)}, v(i, 2), {v(i, 3), v(i, 4)}});
            bones.KeyCount = n;
            qkb.Bones[0].Tracks = {bones};
            qkb.Bones[0].KeyIndex = k;
            qkb.Bones[0].KeyT = t;
            QKB_BonesSample(qkb);
            for (int32 c = 0; c < 5; ++c)
                EXPECT_FLOAT_EQ(qkb.Bones[0].Sampled[c], spline([&](int32 i) { return v(i, c); })) << "channel " << c;

            QKA qka;
            qka.PartCount = 1;
            qka.Motion = 0;
            PART_TRACK parts;
            for (int32 i = 0; i < n; ++i)
                parts.Keys.push_back(PART_KEY{i * 10, 1, {v(i, 0), v(i, 1)}, v(i, 2), {v(i, 3), v(i, 4)}, 0, {10 * i, 20, 30, 40}});
            parts.KeyCount = n;
            qka.Parts[0].Tracks = {parts};
            qka.Parts[0].KeyIndex = k;
            qka.Parts[0].KeyT = t;
            QKA_PartsSample(qka);
            const PART& part = qka.Parts[0];
            EXPECT_FLOAT_EQ(part.Translation.x, spline([&](int32 i) { return v(i, 0); }));
            EXPECT_FLOAT_EQ(part.Translation.y, spline([&](int32 i) { return v(i, 1); }));
            EXPECT_FLOAT_EQ(part.Angle, spline([&](int32 i) { return v(i, 2); }));
            EXPECT_FLOAT_EQ(part.Scale.x, spline([&](int32 i) { return v(i, 3); }));
            EXPECT_FLOAT_EQ(part.Scale.y, spline([&](int32 i) { return v(i, 4); }));
            EXPECT_EQ(part.Color[0], ChannelTruncateClamp(spline([&](int32 i) { return 10.0f * i; })));
        }
}

TEST_F(Anim2D, QkbRestAngleAndScaleAndAOneKeyTrack) {
    // Bone 2 bound turned by 90 and posed unturned: the vertex turns back by 90.
    // One key with translation (5, 0) and scale 2 holds at every frame.
    QKB_DESC d = QKB_SampleStrip("");
    d.Bones[2].Pose.Angle = 90;
    d.Bones[2].Tracks = {{BONE_KEY2D{0, {5, 0}, 0, {2, 2}}}};
    ASSERT_EQ(lib->QKB_Load(0, Write("rest.QKB", QKB_Write(d)).c_str()), 1);
    for (int32 frame : {0, 17, 59}) {
        Qkb(0)->Frame = frame;
        lib->QKB_Update();
        const float* s = Qkb(0)->Bones[2].Sampled;
        EXPECT_EQ(s[0], 5);
        EXPECT_EQ(s[3], 2);
        // (200, -20): (100, -20) from the joint, scaled by 2, moved to (105, 0).
        EXPECT_NEAR(Qkb(0)->DeformedPositions[2].x, 305, 1e-3);
        EXPECT_NEAR(Qkb(0)->DeformedPositions[2].y, -40, 1e-3);
    }
}

TEST_F(Anim2D, QkbTrianglesOfTheUsedFacesWithTheirColours) {
    QKB_DESC d = RichQkb(2004020);
    ASSERT_EQ(lib->QKB_Load(0, Write("rich.QKB", QKB_Write(d)).c_str()), 1);
    lib->QKB_PositionSet(Qkb(0), 10.7f, -5.2f);
    lib->QKB_Update();
    Qkb(0)->ColorScale[0] = 127.5f;  // half the red
    std::vector<QKB_TRIANGLES> batches;
    ASSERT_EQ(lib->QKB_TrianglesBuild(0, batches), 1);  // material 1 has draw mode 0
    // Two quads of two triangles each; the face with Used 0 is not there.
    ASSERT_EQ(batches[0].Corners.size(), 12u);
    EXPECT_EQ(batches[0].CornerCounts, (std::vector<int32>{4, 4, 4, 4}));
    const CORNER2D_DRAW& first = batches[0].Corners[0];
    EXPECT_EQ(first.X, 10);   // trunc(0 + 10.7)
    EXPECT_EQ(first.Y, -25);  // trunc(-20 - 5.2)
    EXPECT_EQ(first.Red, 5);  // trunc(127.5 / 255 x 10)
    EXPECT_EQ(first.Green, 20);
    // The second quad's third corner takes colour 1.
    const CORNER2D_DRAW& coloured = batches[0].Corners[6 + 2];
    EXPECT_EQ(coloured.Red, 100);
    EXPECT_EQ(coloured.Alpha, 255);
    EXPECT_EQ(coloured.U, 1.0f);
    // The next frame reuses the batch with the same contents.
    const std::vector<CORNER2D_DRAW> corners = batches[0].Corners;
    ASSERT_EQ(lib->QKB_TrianglesBuild(0, batches), 1);
    ASSERT_EQ(batches[0].Corners.size(), corners.size());
    EXPECT_EQ(batches[0].Corners[8].Red, corners[8].Red);
    lib->QKB_Free(0);
    EXPECT_EQ(lib->QKB_TrianglesBuild(0, batches), 0);
}

// --- QKA ------------------------------------------------------------------------

QKA_DESC RichQka(int32 version) {
    QKA_DESC d = QKA_SamplePair("a.png", "b.png");
    d.Version = version;
    d.Motions.push_back(MOTION2D_DESC{1, "二番", 30});
    d.Parts[0].Tracks.push_back({PartKey(3, 1, 2, 3, 4, 5, 1)});
    d.Parts.push_back(QKA_PART_DESC{0, "", 0, {}});
    return d;
}

// Names of 256 bytes or more are cut before a double-byte character that
// would straddle the 255th byte, in every name the two readers keep.
TEST_F(Anim2D, LongNamesKeepWholeCharacters) {
    const std::string name = std::string(254, 'a') + "\x83\x41" + "tail";  // "ア" across bytes 255 and 256
    const std::string kept(254, 'a');
    QKB_DESC b = QKB_SampleStrip("");
    b.Materials[0].Name = name;
    b.Motions[0].Name = name;
    b.Bones[1].Name = name;
    b.Textures.push_back(QKB_TEXTURE_DESC{1, name});
    ASSERT_EQ(lib->QKB_Load(0, Write("long.QKB", QKB_Write(b)).c_str()), 1);
    EXPECT_EQ(Qkb(0)->Materials[0].Name, kept);
    EXPECT_EQ(Qkb(0)->Motions[0].Name, kept);
    EXPECT_EQ(Qkb(0)->Bones[1].Name, kept);
    EXPECT_EQ(Qkb(0)->Textures[b.Textures.size() - 1].FileName, kept);
    QKA_DESC a = QKA_SamplePair(name, "b.png");
    a.Version = 2004050;
    a.Motions[0].Name = name;
    a.Parts[0].Name = name;  // part 1: part 0 is never stored
    ASSERT_EQ(lib->QKA_Load(0, Write("long.QKA", QKA_Write(a)).c_str()), 1);
    EXPECT_EQ(Qka(0)->Motions[0].Name, kept);
    EXPECT_EQ(Qka(0)->PartNames[1], kept);
    EXPECT_EQ(Qka(0)->ImageFiles[0], kept);
}

TEST_F(Anim2D, QkaEveryVersionReadsWhatWasWritten) {
    PlatformRecord::State().ImageFiles["a.png"] = {100, 50};
    PlatformRecord::State().ImageFiles["b.png"] = {33, 21};
    for (int32 version : {2004000, 2004050}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(lib->QKA_Load(5, Write("rich.QKA", QKA_Write(RichQka(version))).c_str()), 1);
        const QKA& r = *Qka(5);
        EXPECT_EQ(r.Version, version);
        EXPECT_EQ(r.Slot, 5);
        EXPECT_EQ(r.Visible, 1);
        ASSERT_EQ(r.ImageCount, 2);
        EXPECT_STREQ(r.ImageFiles[1], "b.png");
        // 2004000 stores no pivots it keeps: the middle of each image.
        EXPECT_EQ(r.PivotX[0], version == 2004050 ? 16 : 50);
        EXPECT_EQ(r.PivotY[0], version == 2004050 ? 16 : 25);
        EXPECT_EQ(r.PivotX[1], version == 2004050 ? 8 : 16);
        EXPECT_EQ(r.PivotY[1], version == 2004050 ? 8 : 10);
        EXPECT_EQ(lib->Anim2D.QKA_ImageInfo[5][0].Width, 100);
        ASSERT_EQ(r.MotionCount, 2);
        EXPECT_STREQ(r.Motions[0].Name, "回転");
        EXPECT_EQ(r.Motions[1].FrameCount, 30);
        ASSERT_EQ(r.PartCount, 4);
        EXPECT_STREQ(r.PartNames[1], version == 2004050 ? "親" : "");
        EXPECT_EQ(r.PartParent[2], 1);
        ASSERT_EQ(r.Parts[1].Tracks.size(), 2u);
        EXPECT_EQ(r.Parts[1].Tracks[0].KeyCount, 2);
        EXPECT_EQ(r.Parts[1].Tracks[0].Keys[1].Angle, 90);
        EXPECT_EQ(r.Parts[1].Tracks[1].Keys[0].Image, 1);
        EXPECT_EQ(r.Parts[1].Tracks[1].Keys[0].Scale.y, 5);
        EXPECT_EQ(r.Parts[2].Tracks[1].KeyCount, 0);
        EXPECT_EQ(r.Parts[3].Tracks.size(), 100u);  // not stored: the new record's
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(Anim2D, Qka2003MovesTheImagesDownByOne) {
    QKA_DESC d;
    d.Version = 2003000;
    d.Images = {QKA_IMAGE_DESC{"a.png"}, QKA_IMAGE_DESC{"b.png"}};
    d.Motions[0].FrameCount = 45;
    QKA_PART_DESC part;
    part.Tracks = {{PartKey(0, 0, 0, 0, 1, 1, 1), PartKey(10, 0, 0, 0, 1, 1, 0), PartKey(20, 0, 0, 0, 1, 1, -1)}};
    d.Parts = {part};  // written as key images 2, 1 and 0
    PlatformRecord::State().ImageFiles["a.png"] = {10, 20};
    ASSERT_EQ(lib->QKA_Load(0, Write("old.QKA", QKA_Write(d)).c_str()), 1);
    const QKA& r = *Qka(0);
    ASSERT_EQ(r.ImageCount, 2);
    EXPECT_STREQ(r.ImageFiles[0], "a.png");
    EXPECT_STREQ(r.ImageFiles[1], "b.png");
    EXPECT_EQ(r.PivotX[0], 5);
    EXPECT_EQ(r.PivotY[1], 16);  // b.png did not load: 32 x 32
    EXPECT_EQ(r.MotionCount, 1);
    EXPECT_STREQ(r.Motions[0].Name, "モーション名");
    EXPECT_EQ(r.Motions[0].FrameCount, 45);
    EXPECT_EQ(r.PartCount, 2);
    const PART_TRACK& track = r.Parts[1].Tracks[0];
    ASSERT_EQ(track.KeyCount, 3);
    EXPECT_EQ(track.Keys[0].Image, 1);
    EXPECT_EQ(track.Keys[1].Image, 0);
    EXPECT_EQ(track.Keys[2].Image, 0);
    EXPECT_EQ(track.Keys[1].Frame, 10);
    EXPECT_EQ(track.Keys[1].Shown, 1);
    EXPECT_EQ(track.Keys[1].Color[3], 255);
}

// A 2003000 file whose part has no keys leaves it keyless, so hidden.
TEST_F(Anim2D, Qka2003WithoutKeysShowsNothing) {
    QKA_DESC d;
    d.Version = 2003000;
    d.Images = {QKA_IMAGE_DESC{"a.png"}};
    d.Parts = {QKA_PART_DESC{}};
    PlatformRecord::State().ImageFiles["a.png"] = {10, 20};
    ASSERT_EQ(lib->QKA_Load(0, Write("nokeys.QKA", QKA_Write(d)).c_str()), 1);
    EXPECT_EQ(Qka(0)->Parts[1].Tracks[0].KeyCount, 0);
    lib->QKA_Update();
    lib->QKA_MatricesUpdate();
    QKA_QUAD quads[QKA_PartMax];
    EXPECT_EQ(Qka(0)->Parts[1].Shown, 0);
    EXPECT_EQ(lib->QKA_QuadsBuild(0, quads), 0);
}

TEST_F(Anim2D, QkaLoadRulesAndTheirTexts) {
    QKA_DESC d = QKA_SamplePair("a.png", "b.png");
    const std::string qkb = Write("strip.QKA", QKB_Write(QKB_SampleStrip("")));
    d.Version = 2002999;
    const std::string old = Write("old.QKA", QKA_Write(d));
    d.Version = 2004051;
    const std::string young = Write("new.QKA", QKA_Write(d));
    d.Version = 2004010;
    const std::string between = Write("between.QKA", QKA_Write(d));
    EXPECT_EQ(lib->QKA_Load(0, ""), 0);
    EXPECT_EQ(lib->QKA_Load(0, qkb.c_str()), 0);
    EXPECT_EQ(Qka(0), nullptr);  // a wrong tag never reaches the slot
    EXPECT_EQ(lib->QKA_Load(0, old.c_str()), 0);
    ASSERT_NE(Qka(0), nullptr);  // the right tag makes a new active record first
    EXPECT_EQ(lib->Anim2D.QKA_Active[0], 1);
    EXPECT_EQ(lib->QKA_Load(0, young.c_str()), 0);
    EXPECT_EQ(lib->QKA_Load(8, between.c_str()), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイル名が指定されていません。",
                                                    Format("%s は、QKA形式ではありません。", qkb),
                                                    VersionText(OldText, "QKA", old), VersionText(NewText, "QKA", young)}));
    EXPECT_EQ(lib->QKA_Load(0, (dir + "missing.QKA").c_str()), 0);
    EXPECT_EQ(PlatformRecord::State().Log.back(), Format("%s を開くことができませんでした。", dir + "missing.QKA"));
    // A version in between reads nothing but loads.
    EXPECT_EQ(lib->QKA_Load(0, between.c_str()), 1);
    EXPECT_EQ(Qka(0)->ImageCount, 0);
    EXPECT_STREQ(Qka(0)->FileName, between.c_str());
}

TEST_F(Anim2D, QkaCountsPastTheArraysAreRefused) {
    struct CASE {
        const char* Name;
        void (*Break)(QKA_DESC&);
        const char* Reason;
    } cases[] = {
        {"images", [](QKA_DESC& d) { d.Images.resize(33, QKA_IMAGE_DESC{"x"}); }, "画像数 33 は上限 32 を超えています"},
        {"motions", [](QKA_DESC& d) { d.Motions.resize(101); }, "モーション数 101 は上限 100 を超えています"},
        {"parts", [](QKA_DESC& d) { d.Parts.resize(32); }, "パーツ数 33 は上限 32 を超えています"},  // 33 with part 0
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        QKA_DESC d = QKA_SamplePair("a.png", "b.png");
        c.Break(d);
        Messages().clear();
        const std::string path = Write(std::string(c.Name) + ".QKA", QKA_Write(d));
        EXPECT_EQ(lib->QKA_Load(1, path.c_str()), 0);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], std::string("QKA ファイルが壊れています。\n") + c.Reason + "\n\n" + path);
        ASSERT_NE(Qka(1), nullptr);
        EXPECT_EQ(Qka(1)->ImageCount, 0);  // a fresh record, nothing half-read
        EXPECT_EQ(Qka(1)->MotionCount, 1);
        EXPECT_EQ(Qka(1)->PartCount, 2);
    }
    // 32 parts with part 0 fit, and the last of them keeps all its 12 keys
    // (tracks are as long as the file says, for every part).
    QKA_DESC d = QKA_SamplePair("a.png", "b.png");
    d.Parts.resize(31);
    for (int32 k = 0; k < 12; ++k) d.Parts[30].Tracks.resize(1), d.Parts[30].Tracks[0].push_back(PartKey(k * 5, static_cast<float>(k), 0));
    EXPECT_EQ(lib->QKA_Load(1, Write("fit.QKA", QKA_Write(d)).c_str()), 1);
    EXPECT_EQ(Qka(1)->PartCount, 32);
    ASSERT_EQ(Qka(1)->Parts[31].Tracks.size(), 1u);
    EXPECT_EQ(Qka(1)->Parts[31].Tracks[0].KeyCount, 12);
    Qka(1)->Frame = 55;
    lib->QKA_Update();
    EXPECT_EQ(Qka(1)->Parts[31].KeyIndex, 11);
    EXPECT_EQ(Qka(1)->Parts[31].Translation.x, 11);
}

// Parent at (40, 0) turned 90 and scaled 2 at frame 30; child 64 along the
// parent's x; images 32 x 32 (pivot 16, 16) and 16 x 16 (pivot 8, 8).
TEST_F(Anim2D, QkaChildFollowsItsParent) {
    PlatformRecord::State().ImageFiles["a.png"] = {32, 32};
    PlatformRecord::State().ImageFiles["b.png"] = {16, 16};
    QKA_DESC d = QKA_SamplePair("a.png", "b.png");
    d.Parts[0].Tracks = {{PartKey(0, 0, 0, 0), PartKey(30, 40, 0, 90, 2, 2)}};
    ASSERT_EQ(lib->QKA_Load(2, Write("pair.QKA", QKA_Write(d)).c_str()), 1);
    lib->QKA_PositionSet(Qka(2), 100, 200);
    Qka(2)->Frame = 30;
    lib->QKA_Update();
    lib->QKA_MatricesUpdate();
    QKA_QUAD quads[QKA_PartMax];
    ASSERT_EQ(lib->QKA_QuadsBuild(2, quads), 2);
    // Parent: its corners (-16, -16) .. (16, 16) scaled by 2 and turned
    // ((x, y) -> (-y, x)), then at (40, 0) + (100, 200).
    EXPECT_EQ(quads[0].Part, 1);
    EXPECT_EQ(quads[0].Corners[0].X, 140 + 32);
    EXPECT_EQ(quads[0].Corners[0].Y, 200 - 32);
    EXPECT_EQ(quads[0].Corners[1].X, 140 + 32);
    EXPECT_EQ(quads[0].Corners[1].Y, 200 + 32);
    // Child: (64 + x, y) in the parent's frame: (-2y, 2(64 + x)) + (140, 200).
    EXPECT_EQ(quads[1].Part, 2);
    const int32 corners[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    for (int32 c = 0; c < 4; ++c) {
        EXPECT_EQ(quads[1].Corners[c].X, 140 - 2 * corners[c][1]) << c;
        EXPECT_EQ(quads[1].Corners[c].Y, 200 + 2 * (64 + corners[c][0])) << c;
    }
    EXPECT_EQ(quads[1].Corners[2].U, 0.99f);
    EXPECT_EQ(quads[1].Corners[3].V, 0.99f);
    EXPECT_EQ(quads[1].Texture, lib->Anim2D.QKA_ImageTextures[2][1]);
    // Hidden with every resource: still active, not drawn.
    lib->Resources_Free();
    EXPECT_EQ(lib->Anim2D.QKA_Active[2], 1);
    EXPECT_EQ(lib->QKA_QuadsBuild(2, quads), 0);
}

TEST_F(Anim2D, QkaParentsThatCannotBeParentsAreRoots) {
    QKA r;
    r.PartCount = 7;
    const int32 parents[7] = {0, 2, 1, 1, 99, 4, 6};  // 1 and 2 a cycle, 3 under 1, 4 outside, 5 under 4, 6 itself
    std::memcpy(r.PartParent, parents, sizeof parents);
    int32 resolved[QKA_PartMax];
    QKA_ParentsResolve(r, resolved);
    const int32 expected[7] = {0, 0, 0, 1, 0, 4, 0};
    for (int32 j = 0; j < 7; ++j) EXPECT_EQ(resolved[j], expected[j]) << j;
    for (int32 j = 1; j < 7; ++j) r.Parts[j].Translation = vec2{static_cast<float>(j), 0};
    MATRIX local[QKA_PartMax + 1], world[QKA_PartMax + 1];
    QKA_MatricesBuild(r, false, local, world);
    EXPECT_EQ(world[3].m[12], 4);  // 3 + its parent 1
    EXPECT_EQ(world[5].m[12], 9);
    EXPECT_EQ(world[2].m[12], 2);
}

TEST_F(Anim2D, QkaSamplingShownImageAndColour) {
    PlatformRecord::State().ImageFiles["a.png"] = {8, 8};
    QKA_DESC d = QKA_SamplePair("a.png", "b.png");
    PART_KEY keys[4] = {PartKey(0, 0, 0), PartKey(10, 0, 0), PartKey(20, 0, 0), PartKey(30, 0, 0)};
    // Red overshoots above 255 and green below 0 in the segment 10..20.
    const int32 red[4] = {0, 255, 255, 0}, green[4] = {255, 0, 0, 255};
    for (int32 k = 0; k < 4; ++k) keys[k].Color[0] = red[k], keys[k].Color[1] = green[k];
    keys[1].Shown = 0;  // hides 10..19 although 20 shows again
    keys[2].Image = 5;  // an image the animation does not have
    d.Parts[0].Tracks = {{keys[0], keys[1], keys[2], keys[3]}};
    d.Parts.pop_back();
    ASSERT_EQ(lib->QKA_Load(0, Write("colour.QKA", QKA_Write(d)).c_str()), 1);
    QKA_QUAD quads[QKA_PartMax];
    struct CASE {
        int32 Frame, Shown, Red, Green, Quads;
    } cases[] = {{15, 0, 255, 0, 0}, {19, 0, 255, 0, 0}, {25, 1, 127, 127, 0}, {5, 1, 127, 127, 1}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Frame);
        Qka(0)->Frame = c.Frame;
        lib->QKA_Update();
        lib->QKA_MatricesUpdate();
        const PART& part = Qka(0)->Parts[1];
        EXPECT_EQ(part.Shown, c.Shown);
        if (c.Frame != 25 && c.Frame != 5) {
            EXPECT_EQ(part.Color[0], c.Red);
            EXPECT_EQ(part.Color[1], c.Green);
        }
        EXPECT_EQ(lib->QKA_QuadsBuild(0, quads), c.Quads);  // frame 25 shows image 5: skipped
    }
    // The clock of an inactive slot stands still.
    lib->Anim2D.QKA_Active[0] = 0;
    Qka(0)->Frame = 7;
    lib->Anim2D_ClocksStep();
    EXPECT_EQ(Qka(0)->Frame, 7);
    lib->Anim2D.QKA_Active[0] = 1;
    lib->Anim2D_ClocksStep();
    EXPECT_EQ(Qka(0)->Frame, 8);
}

// Parts a file counts but leaves unused keep the new record's tracks: one
// resting key (shown, image 0) for parts up to 7, none (hidden) from 8 on.
TEST_F(Anim2D, QkaUnusedPartsShowOnlyBelowEight) {
    PlatformRecord::State().ImageFiles["a.png"] = {8, 8};
    QKA_DESC d = QKA_SamplePair("a.png", "b.png");
    d.Parts.resize(9);  // parts 1 .. 9
    for (std::size_t p = 1; p < d.Parts.size(); ++p) d.Parts[p].Used = 0;
    ASSERT_EQ(lib->QKA_Load(0, Write("unused.QKA", QKA_Write(d)).c_str()), 1);
    ASSERT_EQ(Qka(0)->PartCount, 10);
    EXPECT_EQ(Qka(0)->Parts[7].Tracks.size(), 100u);
    EXPECT_EQ(Qka(0)->Parts[7].Tracks[0].KeyCapacity, 8);
    EXPECT_TRUE(Qka(0)->Parts[8].Tracks.empty());
    lib->QKA_Update();
    lib->QKA_MatricesUpdate();
    QKA_QUAD quads[QKA_PartMax];
    const int32 count = lib->QKA_QuadsBuild(0, quads);
    std::vector<int32> parts;
    for (int32 q = 0; q < count; ++q) parts.push_back(quads[q].Part);
    EXPECT_EQ(parts, (std::vector<int32>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Qka(0)->Parts[8].Shown, 0);
    EXPECT_EQ(Qka(0)->Parts[9].Shown, 0);
}

}  // namespace
