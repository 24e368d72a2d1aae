// A written 2006060 scene on the real device and sound device: an image, a
// frame animation, a bone animation, a model, the camera and two sounds at
// their frames, then the next file; the sounds judged from the ALSA sink.
#include <gtest/gtest.h>

#include <functional>

#include "tests/win/harness.h"
#include "tests/win/sound_capture.h"
#include "tools/anim2d_write.h"
#include "tools/image_write.h"
#include "tools/qkp_write.h"
#include "tools/qkv_write.h"
#include "tools/wav_write.h"

namespace {

using namespace QKL;
using Harness::PICTURE;

using Harness::FrameStep;

using Harness::SolidPixels;

// Near-white pixels of the caption band: the 640 x 480 screen's line 430 and below, centred.
int CaptionPixels(const PICTURE& p) {
    // The count takes in a band 240 pixels wide around the middle. At a height of 720 the rows run
    // from 630 up to 705. The columns are unsigned, so the picture has to be at least 240 pixels
    // wide.
    int white = 0;
    for (uint32 y = p.Height * 420 / 480; y < p.Height * 470 / 480 && y < p.Height; ++y)
        for (uint32 x = p.Width / 2 - 120; x < p.Width / 2 + 120; ++x) {
            const uint32 c = p.At(x, y);
            // The comparison adds 0 or 1. All three channels must exceed 192, so the scene's pure
            // red, yellow and blue never count: each has at least one channel at 0.
            white += (c >> 16 & 0xff) > 0xc0 && (c >> 8 & 0xff) > 0xc0 && (c & 0xff) > 0xc0;
        }
    return white;
}

// Takes a place in the scene's own coordinates and scales it to the back buffer, so the checks
// hold at other window sizes. The result is cut to a whole pixel: at a scale of 1.5, x 203 becomes
// 304.5 and reads column 304.
uint32 At(const PICTURE& p, float x, float y) {
    return p.At(static_cast<uint32>(x * QK.ScreenScaleX), static_cast<uint32>(y * QK.ScreenScaleY));
}

constexpr uint32 Red = 0xff0000, Yellow = 0xffff00, Blue = 0x0000ff, Black = 0;

// The events are taken by value and moved in, so a caller can pass a braced list. An object's kind
// decides whether it needs a file; the camera, sound and caption objects here are built without
// one.
QKV_OBJECT_DESC Obj(const char* name, int32 kind, std::vector<SCENE_EVENT> events, const char* file = "") {
    QKV_OBJECT_DESC o;
    o.Name = name;
    o.Kind = kind;
    o.Events = std::move(events);
    o.File = file;
    return o;
}

// What the index selects depends on the object's kind: a motion counted from 0 for models and
// frame animations, but a sound or text counted from 1, where a caption's 0 shows nothing.
SCENE_EVENT At3(int32 frame, int32 index, float x, float y, float z) { return QKV_Event(frame, index, vec3{x, y, z}); }

// A failed ASSERT returns from this function only; the calling test goes on and meets the missing
// file later.
void SceneFilesWrite() {
    ASSERT_TRUE(FileBytesWrite("pic.qki", QKI_Write(40, 40, SolidPixels(40, 40, 0, 0, 255))));
    ASSERT_TRUE(FileBytesWrite("parent.qki", QKI_Write(32, 32, SolidPixels(32, 32, 255, 0, 0))));
    ASSERT_TRUE(FileBytesWrite("child.qki", QKI_Write(16, 16, SolidPixels(16, 16, 0, 255, 0))));
    ASSERT_TRUE(FileBytesWrite("pair.QKA", QKA_Write(QKA_SamplePair("parent.qki", "child.qki"))));
    ASSERT_TRUE(FileBytesWrite("strip.qki", QKI_Write(8, 8, SolidPixels(8, 8, 255, 255, 0))));
    ASSERT_TRUE(FileBytesWrite("strip.QKB", QKB_Write(QKB_SampleStrip("strip.qki"))));
    QKP_DESC bar = QKP_SampleBar();
    // The model's event at frame 10 selects motion 1, so the bar must have two motions.
    bar.Motions.resize(2);
    ASSERT_TRUE(FileBytesWrite("bar.QKP", QKP_Write(bar)));
    ASSERT_TRUE(FileBytesWrite("low.wav", WavTone(600, 0.2, 22050, 0.2)));
    ASSERT_TRUE(FileBytesWrite("high.wav", WavTone(1500, 0.2, 22050, 0.2)));

    QKV_DESC d;
    d.Length = 40;
    // Both keys hold the same position, so only the motion and the flag change at frame 10.
    QKV_OBJECT_DESC model = Obj("模型", SceneModel, {At3(0, 0, 0, -100, 0), At3(10, 1, 0, -100, 0)}, "bar.QKP");
    model.Events[1].Flag = 0;
    QKV_OBJECT_DESC camera = Obj("カメラ", SceneCamera, {At3(0, 0, 0, 15, -40), At3(30, 0, 10, 15, -40)});
    for (SCENE_EVENT& e : camera.Events) e.Target = vec3{0, 10, 0};
    // An object's place in this list is also its slot number: the frame animation is looked up as
    // slot 1, the bone animation as 2 and the model as 3. Reordering the list breaks those checks.
    d.Objects = {Obj("絵", SceneImage, {At3(0, 0, 200, 200, 0), At3(30, 0, 300, 200, 0)}, "pic.qki"),
                 Obj("コマ", SceneQKA, {At3(0, 0, 600, 300, 0)}, "pair.QKA"),
                 Obj("骨", SceneQKB, {At3(0, 0, 400, 500, 0)}, "strip.QKB"),
                 model,
                 camera,
                 Obj("音", SceneSound, {At3(0, 1, 0, 0, 0), At3(20, 2, 0, 0, 0)}),
                 Obj("字幕", SceneCaption, {At3(0, 1, 0, 0, 0), At3(25, 0, 0, 0, 0)})};
    // Events name these from 1: index 1 plays the low tone, index 2 the high one. Their different
    // pitches let one recording be judged for each separately.
    d.Sounds = {{"低", "low.wav"}, {"高", "high.wav"}};
    d.Texts = {"WWWWWW"};
    d.NextFile = "next.QKV";
    ASSERT_TRUE(FileBytesWrite("drive.QKV", QKV_Write(d)));
    // Its single object uses none of the slots filled before, so a bone animation still active
    // after the change must be a leftover.
    QKV_DESC next;
    next.Length = 5;
    next.Objects = {Obj("次", SceneKind6, {At3(0, 0, 0, 0, 0)})};
    ASSERT_TRUE(FileBytesWrite("next.QKV", QKV_Write(next)));
}

class Scene : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

TEST_F(Scene, WrittenSceneDrivesEveryKindThenChains) {
    SceneFilesWrite();
    std::vector<float> low, high;
    // The steps run inside EntryBoot, and a failed ASSERT leaves only this lambda. The tone lists
    // live outside it because they are judged after the boot returns.
    Harness::Hooks().Setup = [&] {
        QK.FadeLevelSet(1);
        QK.BackColorSet(0, 0, 0);
        // Taken before the load, so that sound recorded earlier is not judged and a tone that
        // starts too soon is still heard.
        const long before = SoundCapture::FileSize();
        QK.QKV_Load("drive.QKV");
        ASSERT_EQ(QK.SceneState, 1);
        ASSERT_EQ(QK.Anim2D.QKA_Active[1], 1);
        ASSERT_EQ(QK.Anim2D.QKB_Active[2], 1);
        ASSERT_NE(QK.Models[3], nullptr);
        ASSERT_EQ(QK.Sound.Loaded[1], 1);
        ASSERT_EQ(QK.Sound.Loaded[2], 1);

        PICTURE p = FrameStep();  // scene frame 1
        Harness::BackBufferSave("scene-frame1");
        EXPECT_EQ(QK.Scene.Time, 1);
        // The image is 40 wide and its second key, 100 to the right, is not due until frame 30. At
        // frame 1 it therefore covers 203 and leaves 300 black.
        EXPECT_EQ(At(p, 203, 200), Blue) << "the image near its first key";
        EXPECT_EQ(At(p, 300, 200), Black);
        EXPECT_EQ(At(p, 600, 300), Red) << "the frame animation placed by the scene";
        EXPECT_EQ(At(p, 450, 500), Yellow) << "the bone animation placed by the scene";
        EXPECT_EQ(QK.Models[3]->Visible, 1);
        EXPECT_GT(CaptionPixels(p), 50) << "the caption of the current key";
        EXPECT_FLOAT_EQ(QK.Objects[3]->Position[1], -100);
        for (int frame = 2; frame <= 15; ++frame) FrameStep();
        EXPECT_EQ(QK.Models[3]->Visible, 0) << "the event at frame 10 hides the model";
        EXPECT_EQ(QK.Models[3]->Motion, 1);
        // Each step overwrites p, so the checks below see frame 30 alone.
        for (int frame = 16; frame <= 30; ++frame) p = FrameStep();
        Harness::BackBufferSave("scene-frame30");
        EXPECT_EQ(At(p, 300, 200), Blue) << "the image at its second key";
        EXPECT_EQ(At(p, 200, 200), Black);
        EXPECT_EQ(CaptionPixels(p), 0) << "the caption's second key selects no text";
        EXPECT_FLOAT_EQ(QK.CameraPosition.x, 10);
        EXPECT_EQ(QK.Anim2D.QKB_Slots[2]->Frame >= 30, true);
        // Step 40 reaches the scene's length, and the change of file happens within that step: the
        // time already reads 0 for the new scene.
        for (int frame = 31; frame <= 40; ++frame) FrameStep();
        EXPECT_STREQ(QK.Scene.File, "next.QKV");
        EXPECT_EQ(QK.Scene.Time, 0);
        EXPECT_EQ(QK.SceneState, 1);
        EXPECT_EQ(QK.Anim2D.QKB_Active[2], 0) << "the next scene starts from scratch";

        // The frames above take wall-clock time, which the sink turns into
        // several seconds of output: listen to six.
        const std::vector<float> left = SoundCapture::LeftFrom(before, 6 * 48000 * 8);
        low = SoundCapture::ToneAmplitudes(left, 600);
        high = SoundCapture::ToneAmplitudes(left, 1500);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
    // Without a recording the sounds cannot be judged; the picture checks have already run.
    if (SoundCapture::FilePath().empty()) return;
    // Each sound event sounds once, whole: 0.2 s is 10 windows of 20 ms.
    EXPECT_EQ(SoundCapture::Onsets(low, 0.08f).size(), 1u);
    EXPECT_EQ(SoundCapture::Onsets(high, 0.08f).size(), 1u);
    // A tone that starts partway through a window fills only nine whole ones, so eight leaves room
    // for its edges.
    EXPECT_GE(SoundCapture::WindowsWith(low, 0.08f), 8);
    EXPECT_GE(SoundCapture::WindowsWith(high, 0.08f), 8);
}

// A scene that chains to itself loads its image again on every pass: the
// table must not fill up, and what the host loaded stays.
TEST_F(Scene, AChainThatLoopsGivesBackTheImagesItLoaded) {
    SceneFilesWrite();
    QKV_DESC loop;
    loop.Length = 2;
    // The second file is never written: a load that fails takes a table entry too, and that entry
    // must also be given back.
    loop.Objects = {Obj("絵", SceneImage, {At3(0, 0, 200, 200, 0)}, "pic.qki"),
                    Obj("欠", SceneImage, {At3(0, 0, 300, 200, 0)}, "missing.qki")};
    loop.NextFile = "loop.QKV";
    ASSERT_TRUE(FileBytesWrite("loop.QKV", QKV_Write(loop)));
    Harness::Hooks().Setup = [&] {
        // The host uses image number 0, the same as the scene's first object. The scene may take
        // over the number, but not the host's table entry.
        const int32 hostOwn = QK.ImageLoad(0, "parent.qki");
        ASSERT_GE(hostOwn, 0);
        auto used = [] {
            int32 n = 0;
            for (const IMAGE& entry : QK.ImageTable) n += entry.Used;
            return n;
        };
        QK.QKV_Load("loop.QKV");
        const int32 afterOne = used();
        EXPECT_EQ(afterOne, 3) << "the host's image, the scene's and the failed one";
        // More passes than the table has entries: losing even one entry per pass would fill it.
        for (int32 pass = 0; pass < ImageTableSize + 10; ++pass) QK.QKV_Load("loop.QKV");
        for (int frame = 0; frame < 12; ++frame) FrameStep();  // the chain reloads itself
        EXPECT_EQ(used(), afterOne);
        EXPECT_EQ(QK.SceneState, 1);
        // Has to hold before the index is used as a subscript below.
        ASSERT_GE(QK.Images[0].Index, 0);
        EXPECT_NE(QK.Images[0].Index, hostOwn);
        EXPECT_NE(QK.ImageTable[QK.Images[0].Index].Texture, nullptr);
        EXPECT_EQ(QK.ImageTable[hostOwn].Used, 1);
        EXPECT_NE(QK.ImageTable[hostOwn].Texture, nullptr) << "the host's own entry is left alone";
        EXPECT_EQ(QK.ImageTable[hostOwn].FileName, "parent.qki");
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// A frame animation whose second motion stands 200 to the right: once the
// scene's event names that motion, the sprite is drawn there.
TEST_F(Scene, FrameAnimationTakesTheMotionOfItsEvent) {
    ASSERT_TRUE(FileBytesWrite("sprite.qki", QKI_Write(32, 32, SolidPixels(32, 32, 255, 0, 0))));
    QKA_DESC qka;
    qka.Images = {QKA_IMAGE_DESC{"sprite.qki", 0, 0}};
    qka.Motions = {MOTION2D_DESC{1, "左", 20}, MOTION2D_DESC{1, "右", 20}};
    QKA_PART_DESC part;
    // One track per motion, in the order of the motions: the first stays at 0, the second stands
    // at x 200.
    part.Tracks = {{PartKey(0, 0, 0)}, {PartKey(0, 200, 0)}};
    qka.Parts = {part};
    ASSERT_TRUE(FileBytesWrite("move.QKA", QKA_Write(qka)));
    QKV_DESC d;
    d.Length = 30;
    // Both events give the same place, so a shift on the screen can come only from the motion.
    d.Objects = {Obj("コマ", SceneQKA, {At3(0, 0, 600, 300, 0), At3(5, 1, 600, 300, 0)}, "move.QKA")};
    ASSERT_TRUE(FileBytesWrite("motion.QKV", QKV_Write(d)));
    Harness::Hooks().Setup = [&] {
        QK.FadeLevelSet(1);
        QK.BackColorSet(0, 0, 0);
        QK.QKV_Load("motion.QKV");
        ASSERT_EQ(QK.SceneState, 1);
        PICTURE p = FrameStep();
        // The sprite is 32 wide, so 616 is its middle at the scene's x of 600 (600 + 16). Under
        // motion 1 the middle moves to 816 (600 + 200 + 16).
        EXPECT_EQ(At(p, 616, 316), Red) << "motion 0 at the scene's place";
        EXPECT_EQ(At(p, 816, 316), Black);
        for (int frame = 2; frame <= 8; ++frame) p = FrameStep();
        EXPECT_EQ(QK.Anim2D.QKA_Slots[0]->Motion, 1);
        EXPECT_EQ(At(p, 816, 316), Red) << "motion 1, 200 to the right";
        // The old place must be empty again: motion 1 replaces motion 0 and is not drawn beside
        // it.
        EXPECT_EQ(At(p, 616, 316), Black);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// Sound events at frames 10 and 30: each tone sounds once. (The key search
// falls back to the last event before the first one's frame; that fall-back
// once sounded the second tone at frame 1 as well.)
TEST_F(Scene, SoundEventsSoundOnlyFromTheirFrames) {
    ASSERT_TRUE(FileBytesWrite("low.wav", WavTone(600, 0.2, 22050, 0.2)));
    ASSERT_TRUE(FileBytesWrite("high.wav", WavTone(1500, 0.2, 22050, 0.2)));
    QKV_DESC d;
    d.Length = 40;
    // Neither sound has an event at frame 0, so the frames before 10 have no key of their own and
    // exercise the fall-back.
    d.Objects = {Obj("音", SceneSound, {At3(10, 1, 0, 0, 0), At3(30, 2, 0, 0, 0)})};
    d.Sounds = {{"低", "low.wav"}, {"高", "high.wav"}};
    ASSERT_TRUE(FileBytesWrite("sounds.QKV", QKV_Write(d)));
    std::vector<float> low, high;
    Harness::Hooks().Setup = [&] {
        const long before = SoundCapture::FileSize();
        QK.QKV_Load("sounds.QKV");
        ASSERT_EQ(QK.Sound.Loaded[2], 1);
        for (int frame = 1; frame <= 40; ++frame) FrameStep();
        const std::vector<float> left = SoundCapture::LeftFrom(before, 6 * 48000 * 8);
        low = SoundCapture::ToneAmplitudes(left, 600);
        high = SoundCapture::ToneAmplitudes(left, 1500);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
    if (SoundCapture::FilePath().empty()) return;
    EXPECT_EQ(SoundCapture::Onsets(low, 0.08f).size(), 1u);
    // Listening began before the load, so a tone sounded early at frame 1 would show up here as a
    // second onset.
    EXPECT_EQ(SoundCapture::Onsets(high, 0.08f).size(), 1u) << "the second tone sounds at frame 30 only";
    EXPECT_GE(SoundCapture::WindowsWith(high, 0.08f), 8);
}

}  // namespace
