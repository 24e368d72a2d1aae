// The 2D, scene, image and sound readers on files spelt out byte by byte
// here, field after field, without the project's writers: a layout the
// writers and readers got wrong the same way shows up as a wrong value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim2d/qka.h"
#include "anim2d/qkb.h"
#include "anim2d/scene.h"
#include "model/image_decode.h"
#include "sound/wave.h"
#include "tests/native/byte_spell.h"

namespace {

using namespace QKL;

// Spells files in the QKB, QKA, QKV, PSD and WAVE layouts into a byte buffer, parses them from
// memory and checks the fields that come out. The order of the calls on the buffer is the file
// layout, so moving or dropping one shifts everything after it. The values mostly differ from
// their neighbours, so that a field read from the wrong place gives a wrong number. Where a format
// has several versions, one loop writes them all and branches at the fields that differ. The short
// flag shows whether the reader wanted more bytes than were written.
TEST(FormatBytes, QkbEveryField) {
    for (int32 version : {2004000, 2004020}) {
        SCOPED_TRACE(version);
        BYTES w;
        w.Tag("QKB").I32(version);
        // The three counts come before the arrays they size: 3 positions of 2 floats, 2 colours of
        // 4 and 1 uv of 2.
        w.U16(3).U16(2).U16(1);
        w.F(1).F(2).F(3).F(4).F(5).F(6);
        w.F(10).F(20).F(30).F(40).F(50).F(60).F(70).F(80);
        w.F(0.5f).F(0.25f);
        // One skin record per position, 12 bytes each. The first bone alternates 0, 1, 0, so
        // record 1 can be told from its neighbours.
        for (int i = 0; i < 3; ++i) w.U16(static_cast<uint16>(i % 2)).U16(1).F(0.75f).I32(7);
        w.U16(2);
        // A corner is three 16-bit indices, position, colour and uv, and ten more bytes. Those ten
        // are not checked, but they must be skipped or the next corner starts in the wrong place.
        auto corner = [&](uint16 p, uint16 c, uint16 u) {
            w.U16(p).U16(c).U16(u);
            for (int k = 0; k < 10; ++k) w.U8(0xAA);
        };
        w.I32(1).U8(3);
        corner(0, 1, 0), corner(1, 1, 0), corner(2, 1, 0);
        w.I32(0);
        // The leading 0 marks the face unused. Its corners are stored all the same and have to be
        // read past.
        w.I32(0).U8(4);
        corner(0, 0, 0), corner(1, 0, 0), corner(2, 0, 0), corner(0, 0, 0);
        w.I32(0);
        w.U16(2).I32(1).Str("tex.png").I32(0);
        w.I32(1).Str("mat").I32(0).F(1).F(2).F(3).F(4).I32(1).U8(9).F(1).F(2).F(3).F(4).I32(5);
        w.I32(0).I32(1).I32(1).F(2.5f);
        // The second motion is a lone 0: an unused motion stores neither name nor length.
        w.I32(2).I32(1).Str("walk").I32(30).I32(0);
        w.I32(2);
        // A bone is its name, a number, translation, angle and scale, then one key count per
        // motion. The two zeros at the end are the root's empty tracks.
        w.Str("root").I32(0).F(0).F(0).F(0).F(1).F(1).I32(0).I32(0);
        w.Str("arm").I32(0).F(5).F(6).F(45).F(2).F(3);
        // The arm's first track has one key: its frame, then five floats in the order of the pose,
        // so the scale's y is the last, 5. The 0 on the next line is its second track.
        w.I32(1).I32(0).F(1).F(2).F(3).F(4).F(5);
        w.I32(0);
        QKB r;
        MODEL_READ_REPORT report;
        // Asserted, because the checks below index arrays that a refused file may have left empty.
        ASSERT_EQ(QKB_Parse(r, w.b.data(), w.b.size(), report), Anim2D_Read) << report.Refusal;
        EXPECT_FALSE(report.Short);
        EXPECT_EQ(r.Version, version);
        EXPECT_EQ(r.PositionCount, 3);
        EXPECT_EQ(r.ColorCount, 2);
        EXPECT_EQ(r.UvCount, 1);
        EXPECT_EQ(r.Positions[2].y, 6);
        EXPECT_EQ(r.Colors[1].a, 80);
        EXPECT_EQ(r.Uvs[0].y, 0.25f);
        EXPECT_EQ(r.VertexSkin[1].BoneA, 1);
        EXPECT_EQ(r.VertexSkin[1].WeightA, 0.75f);
        EXPECT_EQ(r.VertexSkin[1].AutoAssign, 7);
        ASSERT_EQ(r.FaceCount, 2);
        EXPECT_EQ(r.Faces[1].CornerCount, 4);
        EXPECT_EQ(r.Faces[1].Used, 0);
        EXPECT_EQ(r.Faces[0].Corners[2].Position, 2);
        EXPECT_EQ(r.Faces[0].Corners[2].Color, 1);
        EXPECT_EQ(r.TextureCount, 2);
        EXPECT_STREQ(r.Textures[0].FileName, "tex.png");
        EXPECT_EQ(r.Textures[1].HasFile, 0);
        EXPECT_EQ(r.MaterialCount, 1);
        EXPECT_STREQ(r.Materials[0].Name, "mat");
        EXPECT_EQ(r.Materials[0].Color.a, 4);
        EXPECT_EQ(r.Materials[0].DrawMode, 1);
        EXPECT_EQ(r.Materials[0].Flag8, 9);
        EXPECT_EQ(r.Materials[0].Param5, 5);
        EXPECT_EQ(r.Lighting, 0);
        EXPECT_EQ(r.UseVertexColors, 1);
        EXPECT_EQ(r.Outline, 1);
        EXPECT_EQ(r.OutlineWidth, 2.5f);
        EXPECT_EQ(r.MotionCount, 2);
        EXPECT_STREQ(r.Motions[0].Name, "walk");
        EXPECT_EQ(r.Motions[0].FrameCount, 30);
        EXPECT_EQ(r.Motions[1].Used, 0);
        EXPECT_EQ(r.Motions[1].FrameCount, 60);  // unused: the new record's
        EXPECT_EQ(r.BoneCount, 2);
        EXPECT_EQ(r.BonePose[1].Translation.x, 5);
        EXPECT_EQ(r.BonePose[1].Angle, 45);
        EXPECT_EQ(r.BonePose[1].Scale.y, 3);
        EXPECT_EQ(r.BoneTrackCapacity, 2);
        ASSERT_EQ(r.Bones[1].Tracks[0].KeyCount, 1);
        EXPECT_EQ(r.Bones[1].Tracks[0].Keys[0].Scale.y, 5);
        EXPECT_EQ(r.Bones[1].Tracks[1].KeyCount, 0);
        // Nothing in the file fills this array; the reader sizes it from the position count.
        EXPECT_EQ(r.DeformedPositions.size(), 3u);
    }
}

TEST(FormatBytes, QkaEveryVersion) {
    for (int32 version : {2004000, 2004050}) {
        SCOPED_TRACE(version);
        BYTES w;
        w.Tag("QKA").I32(version);
        // Each pivot group is as long as the name: 2 values for "ab", 5 for "c.png".
        w.I32(2).Str("ab").I32(11).I32(0).I32(22).I32(0);
        // The pivot is the first value of each group of five, 3 and 4. The -1 fillers would show
        // up if the reader took another one.
        w.Str("c.png").I32(3).I32(-1).I32(-1).I32(-1).I32(-1).I32(4).I32(-1).I32(-1).I32(-1).I32(-1);
        w.I32(1).I32(1).Str("m").I32(40);
        // The count of 3 takes in part 0, which has no record of its own: the two records that
        // follow are parts 1 and 2.
        w.I32(3);
        w.I32(1);
        // The later version alone stores part names. In the earlier one the next number follows at
        // once and the names stay empty.
        if (version == 2004050) w.Str("p1");
        w.I32(0).I32(2);
        for (int k = 0; k < 2; ++k)
            w.I32(k * 10).I32(1).F(1).F(2).F(3).F(4).F(5).I32(1).I32(9).I32(8).I32(7).I32(6);
        w.I32(1);
        if (version == 2004050) w.Str("p2");
        w.I32(1).I32(0);
        QKA r;
        MODEL_READ_REPORT report;
        ASSERT_EQ(QKA_Parse(r, w.b.data(), w.b.size(), report), Anim2D_Read) << report.Refusal;
        EXPECT_FALSE(report.Short);
        EXPECT_EQ(r.ImageCount, 2);
        EXPECT_STREQ(r.ImageFiles[1], "c.png");
        EXPECT_EQ(r.PivotX[0], 11);
        EXPECT_EQ(r.PivotY[0], 22);
        EXPECT_EQ(r.PivotX[1], 3);
        EXPECT_EQ(r.PivotY[1], 4);
        EXPECT_EQ(r.Motions[0].FrameCount, 40);
        EXPECT_EQ(r.PartCount, 3);
        EXPECT_EQ(r.PartParent[2], 1);
        ASSERT_EQ(r.Parts[1].Tracks[0].KeyCount, 2);
        const PART_KEY& key = r.Parts[1].Tracks[0].Keys[1];
        EXPECT_EQ(key.Frame, 10);
        EXPECT_EQ(key.Scale.y, 5);
        EXPECT_EQ(key.Image, 1);
        EXPECT_EQ(key.Color[0], 9);
        EXPECT_EQ(key.Color[3], 6);
        EXPECT_EQ(r.Parts[2].Tracks[0].KeyCount, 0);
        EXPECT_STREQ(r.PartNames[2], version == 2004050 ? "p2" : "");
    }
    BYTES w;
    // This version has a shorter layout: no motion name, no parts and no pivots, just image names,
    // a length and one list of frame and image pairs.
    w.Tag("QKA").I32(2003000);
    w.I32(3).I32(0).I32(5).Tag("a.png").I32(5).Tag("b.png");
    w.I32(50).I32(2).I32(0).I32(2).I32(25).I32(1);
    QKA r;
    MODEL_READ_REPORT report;
    ASSERT_EQ(QKA_Parse(r, w.b.data(), w.b.size(), report), Anim2D_Read);
    EXPECT_FALSE(report.Short);
    EXPECT_EQ(r.ImageCount, 2);
    EXPECT_STREQ(r.ImageFiles[0], "a.png");
    EXPECT_STREQ(r.ImageFiles[1], "b.png");
    EXPECT_EQ(r.Motions[0].FrameCount, 50);
    ASSERT_EQ(r.Parts[1].Tracks[0].KeyCount, 2);
    EXPECT_EQ(r.Parts[1].Tracks[0].Keys[0].Image, 1);
    // The file counts images from 1 and the reader from 0: the stored 2 and 1 come out as 1 and 0.
    EXPECT_EQ(r.Parts[1].Tracks[0].Keys[1].Image, 0);
    EXPECT_EQ(r.Parts[1].Tracks[0].Keys[1].Frame, 25);
    // This version stores no key colours, so the reader fills in 255.
    EXPECT_EQ(r.Parts[1].Tracks[0].Keys[1].Color[0], 255);
}

TEST(FormatBytes, QkvEveryVersionAndKind) {
    for (int32 version : {2004050, 2006000, 2006060}) {
        SCOPED_TRACE(version);
        BYTES w;
        w.Tag("QKV").I32(version).I32(90).I32(4);
        // Which fields an event holds depends on its kind and the file version. One of kind 4 or
        // below takes 60 bytes in 2004050, 76 with the rotation of 2006000 and 77 with the flag
        // byte of 2006060.
        auto event = [&](int32 kind, int32 frame, int32 index) {
            w.I32(frame);
            // Stored as 0 because events of the versions without this byte read as 1; a reader
            // that skipped it would be caught.
            if (version == 2006060) w.U8(0);
            w.I32(index);
            if (kind <= 5) w.F(1).F(2).F(3);
            if (kind <= 4) {
                w.F(4).F(5).F(6);
                // A unit quaternion that does not match the angles 4, 5, 6, so the check on w
                // tells a stored rotation from a computed one.
                if (version >= 2006000) w.F(0).F(0).F(0.6f).F(0.8f);
                w.F(7).F(8).F(9);
            }
            if (kind <= 4 || kind == 6) w.F(10).F(11).F(12).F(13);
            if (kind == 5) w.F(14).F(15).F(16);
        };
        const int32 kinds[4] = {SceneModel, SceneCamera, SceneSound, SceneKind6};
        for (int i = 0; i < 4; ++i) {
            // The 2 is the event count and has to match the two calls below.
            w.Str("o" + std::to_string(i)).I32(2).I32(kinds[i]).I32(1).I32(2).I32(3);
            event(kinds[i], 0, 1);
            event(kinds[i], 30, 2);
        }
        w.Str("dir").Str("m.qkp").Str("x").I32(3);  // the model's only: the others are above kind 4
        w.I32(1).Str("title").Str("mov.avi");
        // The count of 3 includes entry 0, which is not stored: the two pairs land in entries 1
        // and 2. The text list on the next line works the same way, with one text for a count of
        // 2.
        w.I32(3).Str("n1").Str("a.wav").Str("n2").Str("b.wav");
        w.I32(2).Str("t1");
        w.I32(77).Str("next.qkv");
        // A second round over the objects, after everything else. These names replace the first
        // ones, so object 3 ends as "N3" and not "o3".
        for (int i = 0; i < 4; ++i) w.Str("N" + std::to_string(i)).I32(i + 10);
        SCENE_FILE scene;
        QKV_REPORT report;
        ASSERT_TRUE(QKV_Parse(w.b.data(), w.b.size(), scene, &report));
        EXPECT_FALSE(report.Short);
        EXPECT_EQ(scene.Length, 90);
        ASSERT_EQ(scene.ObjectCount, 4);
        const SCENE_OBJECT& model = *scene.Objects[0];
        EXPECT_STREQ(model.Folder, "dir");
        EXPECT_STREQ(model.File, "m.qkp");
        EXPECT_EQ(model.Events[1].Frame, 30);
        EXPECT_EQ(model.Events[1].Index, 2);
        EXPECT_EQ(model.Events[1].Flag, version == 2006060 ? 0 : 1);
        EXPECT_EQ(model.Events[1].Angles.z, 6);
        // 2004050 stores no rotation: it is made from the angles (4, 5, 6).
        EXPECT_EQ(model.Events[1].Rotation.w, version >= 2006000 ? 0.8f : QuaternionFromEuler(4, 5, 6).w);
        EXPECT_EQ(model.Events[1].Scale.z, 9);
        EXPECT_EQ(model.Events[1].Color[3], 13);
        EXPECT_EQ(model.EffectMode, 10);
        EXPECT_EQ(scene.Objects[1]->Events[1].Position.y, 2);
        EXPECT_EQ(scene.Objects[1]->Events[1].Target.z, 16);
        EXPECT_EQ(scene.Objects[2]->Events[1].Index, 2);
        EXPECT_EQ(scene.Objects[3]->Events[1].Color[0], 10);
        EXPECT_STREQ(scene.MovieTitle, "title");
        EXPECT_STREQ(scene.MovieFile, "mov.avi");
        EXPECT_EQ(scene.SoundCount, 3);
        EXPECT_STREQ(scene.SoundFiles[2], "b.wav");
        EXPECT_STREQ(scene.SoundNames[1], "n1");
        EXPECT_EQ(scene.TextCount, 2);
        EXPECT_STREQ(scene.Texts[1], "t1");
        EXPECT_EQ(scene.Value, 77);
        EXPECT_STREQ(scene.NextFile, "next.qkv");
        EXPECT_STREQ(scene.Objects[3]->Name, "N3");
        EXPECT_EQ(scene.Objects[3]->EffectMode, 13);
    }
}

BYTES PsdHeader(uint16 channels, uint32 height, uint32 width) {
    BYTES p;
    p.Tag("8BPS").Be16(1);
    for (int i = 0; i < 6; ++i) p.U8(0);
    // Height comes before width. The 8 is the bits per channel and the 3 the RGB colour mode.
    p.Be16(channels).Be32(height).Be32(width).Be16(8).Be16(3);
    return p;
}

TEST(FormatBytes, PsdRawAndRunLength) {
    {
        // Raw RGB, 2 x 1, with image resources and a layer section to skip.
        BYTES p = PsdHeader(3, 1, 2);
        // Three sections, each led by its length: 0, 4 and 6 bytes. The last 16-bit 0 means that
        // raw pixels follow.
        p.Be32(0).Be32(4).Be32(0xdeadbeef).Be32(6).Be16(0).Be32(0).Be16(0);
        p.U8(0).U8(10).U8(0).U8(20).U8(0).U8(30);
        IMAGE_DECODE image;
        ASSERT_TRUE(PSD_Decode(p.b.data(), p.b.size(), image, 1 << 20)) << image.Refusal;
        EXPECT_EQ(image.Width, 2u);
        EXPECT_EQ(image.Height, 1u);
        EXPECT_FALSE(image.Short);
        // The planes are stored one after another, red first, and come out interleaved as blue,
        // green, red, alpha. With no alpha plane the black pixel gets alpha 0 and the other one
        // 255.
        EXPECT_EQ(image.Pixels, (std::vector<uint8>{0, 0, 0, 0, 30, 20, 10, 255}));
    }
    {
        // Run-length RGBA, 3 x 2: a row table of 2 rows x 4 channels, then one
        // run of 6 per plane, running on across the rows.
        BYTES p = PsdHeader(4, 2, 3);
        p.Be32(0).Be32(0).Be32(0).Be16(1);
        // The table claims 2 bytes for each of the 8 rows, 16 in all, while 8 follow. The image is
        // still not short, so the table is passed over and not used for lengths.
        for (int i = 0; i < 8; ++i) p.Be16(2);
        // A run byte above 128 repeats the next byte 257 minus itself times: 251 gives 6, the
        // whole 3 x 2 plane.
        for (int k = 0; k < 4; ++k) p.U8(251).U8(static_cast<uint8>(10 * (k + 1)));
        IMAGE_DECODE image;
        ASSERT_TRUE(PSD_Decode(p.b.data(), p.b.size(), image, 1 << 20)) << image.Refusal;
        EXPECT_FALSE(image.Short);
        ASSERT_EQ(image.Pixels.size(), 24u);
        // The last of the 6 pixels starts at byte 20. Reaching it with the right values shows that
        // the runs crossed the row boundary.
        EXPECT_EQ(std::vector<uint8>(image.Pixels.begin() + 20, image.Pixels.end()), (std::vector<uint8>{30, 20, 10, 40}));
    }
}

TEST(FormatBytes, WaveExtensibleAfterFactAndList) {
    BYTES format;
    // The extensible form: 2 channels of 3 bytes make a block of 6, and the 22 counts the bytes
    // after it, 2 + 4 + 16. The whole chunk is 40 bytes.
    format.U16(0xFFFE).U16(2).I32(48000).I32(48000 * 6).U16(6).U16(24).U16(22).U16(24).I32(3);
    for (int i = 0; i < 16; ++i) format.U8(static_cast<uint8>(i));
    BYTES w;
    // The RIFF size is left at 0, so parsing must not depend on it.
    w.Tag("RIFF").I32(0).Tag("WAVE");
    w.Tag("fmt ").I32(static_cast<int32>(format.b.size())).Raw(format.b.data(), format.b.size());
    w.Tag("fact").I32(4).I32(3);
    w.Tag("LIST").I32(5).Tag("INFOx").U8(0);  // odd: a pad byte follows
    w.Tag("data").I32(18);
    for (int i = 0; i < 18; ++i) w.U8(static_cast<uint8>(i));
    WAVE wave;
    WAVE_REPORT report;
    ASSERT_TRUE(WaveParse(w.b.data(), w.b.size(), wave, &report)) << report.Refusal;
    EXPECT_EQ(report.FileFormatTag, 0xFFFE);
    // The extensible tag is turned into plain 1 for the caller, while the report keeps the one
    // from the file.
    EXPECT_EQ(wave.FormatTag, 1);
    EXPECT_EQ(wave.Channels, 2);
    EXPECT_EQ(wave.SamplesPerSec, 48000u);
    EXPECT_EQ(wave.AvgBytesPerSec, 48000u * 6);
    EXPECT_EQ(wave.BlockAlign, 6);
    EXPECT_EQ(wave.BitsPerSample, 24);
    ASSERT_EQ(wave.DataSize, 18u);
    // The last byte equals its index, so the data starts right after the chunk's size and not at
    // the pad byte or a header field.
    EXPECT_EQ(wave.Data[17], 17);
}

}  // namespace
