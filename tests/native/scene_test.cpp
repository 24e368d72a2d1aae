// Scene scripts on the portable core: every version from written files,
// the load's messages and clamps, the scene clock, keys, frame tables,
// sound events and the next-file chain, driven by QKV_Update.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>

#include "anim2d/movie_kind.h"
#include "anim2d/screen_values.h"
#include "core/file_bytes.h"
#include "fuzz_shake.h"
#include "lib_fixture.h"
#include "tools/anim2d_write.h"
#include "tools/qkp_write.h"
#include "tools/qkv_write.h"

namespace {

using namespace QKL;

// What a scene asked of the platform half, with the folder it was in.
class RECORDING_HOST : public SCENE_HOST {
public:
    // Folder is the working directory at the moment of the call, since Path may be relative to it.
    // Number holds the image handle, the sound slot or the movie's loop value, depending on What.
    struct CALL {
        std::string What, Path, Folder;
        int32 Number;
    };
    std::vector<CALL> Calls;
    std::vector<int32> Played;      // sound slots, in order
    // Filled together with Played, so entry i of one belongs to entry i of the other.
    std::vector<int32> PlayedAt;    // the scene frame of each play
    // The host reads the time through this pointer when a sound plays. While it is null, plays are
    // recorded at frame -1.
    const SCENE* Scene = nullptr;
    vec3 Camera{}, Target{};
    bool Movie = false;

    static std::string Folder() {
        char buffer[1024];
        return getcwd(buffer, sizeof buffer) ? buffer : "";
    }
    int32 ImageLoad(int32 handle, const char* path) override {
        Calls.push_back({"image", path, Folder(), handle});
        return 0;
    }
    bool SoundLoad(int32 slot, const char* path) override {
        Calls.push_back({"sound", path, Folder(), slot});
        return true;
    }
    bool SoundPlay(int32 slot) override {
        Played.push_back(slot);
        PlayedAt.push_back(Scene ? Scene->Time : -1);
        return true;
    }
    int32 MoviePlay(const char* path, int32 loop) override {
        Calls.push_back({"movie", path, Folder(), loop});
        return 1;
    }
    bool MoviePlaying() const override { return Movie; }
    void MovieLoopStop(const char* path) override { Calls.push_back({"stop", path, Folder(), 0}); }
    void CameraPositionSet(float x, float y, float z) override { Camera = vec3{x, y, z}; }
    void CameraTargetSet(float x, float y, float z) override { Target = vec3{x, y, z}; }
};

// Gives each test a folder of its own as the working directory and puts the recording host in
// place of the platform half. File names in the tests are therefore relative, and whatever the
// scene asks for can be read from host afterwards.
class Scene : public LIB_FIXTURE {
protected:
    // The base set-up comes first because the later steps write into lib.
    void SetUp() override {
        LIB_FIXTURE::SetUp();
        char buffer[1024];
        // Remembered so that TearDown can leave the test's folder; the working directory belongs
        // to the whole process and would otherwise carry over into the next test.
        start = getcwd(buffer, sizeof buffer) ? buffer : "";
        const char* tmp = std::getenv("TEST_TMPDIR");
        dir = std::string(tmp ? tmp : "/tmp/") + "scene_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The result is ignored because the folder may exist from an earlier run. The chdir below
        // decides whether it can be used.
        mkdir(dir.c_str(), 0755);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::snprintf(lib->DataDir, sizeof lib->DataDir, "%s", dir.c_str());
        // The host gets the scene's address, not a copy, so it sees Time as it stands during each
        // update.
        host.Scene = &lib->Scene;
        lib->Scene.Host = &host;
    }
    void TearDown() override { ASSERT_EQ(chdir(start.c_str()), 0); }
    // A failed ASSERT here leaves only this helper. The test is marked as failed but carries on
    // with its next statement.
    void Write(const std::string& name, const std::vector<uint8>& bytes) { ASSERT_TRUE(FileBytesWrite(name.c_str(), bytes)); }
    // Looks the object up on every call, so after another load it gives the object of the new
    // scene.
    const SCENE_OBJECT& Object(int32 i) { return *lib->Scene.Objects[i]; }
    // While a scene plays, each update moves its time on by one frame, so this advances the scene
    // by the given number of frames.
    void Run(int frames) {
        for (int f = 0; f < frames; ++f) lib->QKV_Update();
    }
    std::string start, dir;
    RECORDING_HOST host;
};

SCENE_EVENT Event(int32 frame, int32 index, float x, float y, float z) { return QKV_Event(frame, index, vec3{x, y, z}); }

QKV_OBJECT_DESC Obj(const std::string& name, int32 kind, std::vector<SCENE_EVENT> events = {}) {
    QKV_OBJECT_DESC o;
    o.Name = name;
    o.Kind = kind;
    o.Events = std::move(events);
    return o;
}

// One object of each kind the file lays out differently, in every version.
QKV_DESC EveryKind(int32 version) {
    // The values differ from field to field, so a field read from the wrong place shows up as a
    // wrong value.
    QKV_DESC d;
    d.Version = version;
    d.Length = 240;
    QKV_OBJECT_DESC image = Obj("絵", SceneImage);
    image.Events = {Event(0, 0, 100, 200, 0), Event(60, 0, 300, 200, 0)};
    image.Events[1].Angles = vec3{0, 0, 45};
    // A unit quaternion: 0.36 + 0.64 = 1.
    image.Events[1].Rotation = quat{0, 0.6f, 0, 0.8f};
    image.Events[1].Scale = vec3{2, 3, 1};
    image.Events[1].Color[3] = 128;
    image.Events[1].Flag = 0;
    image.Folder = "img";
    image.File = "a.png";
    image.Extra = "x";
    image.EffectMode = 3;
    image.FinalName = "絵の名";
    // Differs from the first effect mode, 3, so the test can tell which of the two the reader
    // kept.
    image.FinalEffectMode = 4;
    QKV_OBJECT_DESC camera = Obj("カメラ", SceneCamera);
    camera.Events = {Event(0, 0, 0, 15, -128)};
    camera.Events[0].Target = vec3{1, 2, 3};
    QKV_OBJECT_DESC tint = Obj("色", SceneKind6);
    tint.Events = {Event(0, 0, 0, 0, 0)};
    tint.Events[0].Color[0] = 10;
    QKV_OBJECT_DESC sound = Obj("音", SceneSound);
    // The index of a sound event is the sound slot it plays, here slots 1 and 2 of the list below.
    sound.Events = {Event(0, 1, 0, 0, 0), Event(30, 2, 0, 0, 0)};
    d.Objects = {image, camera, tint, sound};
    d.MovieFlag = 1;
    d.MovieTitle = "題";
    d.MovieFile = "m.AVI";
    // These become entries 1 and 2 when read back, because entry 0 is taken; the same holds for
    // the texts.
    d.Sounds = {{"一", "1.wav"}, {"二", "2.wav"}};
    d.Texts = {"字幕"};
    d.Value = 77;
    d.NextFile = "next.QKV";
    return d;
}

TEST_F(Scene, EveryVersionReadsItsLayout) {
    for (int32 version : {QKV_VersionOld, QKV_VersionRotation, QKV_VersionNewest}) {
        SCOPED_TRACE(version);
        const std::vector<uint8> bytes = QKV_Write(EveryKind(version));
        SCENE_FILE file;
        QKV_REPORT report;
        ASSERT_TRUE(QKV_Parse(bytes.data(), bytes.size(), file, &report));
        EXPECT_FALSE(report.Short);
        EXPECT_EQ(file.Version, version);
        EXPECT_EQ(file.Length, 240);
        ASSERT_EQ(file.ObjectCount, 4);
        const SCENE_OBJECT& image = *file.Objects[0];
        EXPECT_STREQ(image.Name, "絵の名");  // the closing list's name replaces the first
        EXPECT_EQ(image.EffectMode, 4);
        EXPECT_STREQ(image.Folder, "img");
        EXPECT_STREQ(image.File, "a.png");
        EXPECT_STREQ(image.Extra, "x");
        EXPECT_EQ(image.EventCount, 2);
        EXPECT_EQ(image.Events[1].Frame, 60);
        EXPECT_EQ(image.Events[1].Position.x, 300);
        EXPECT_EQ(image.Events[1].Angles.z, 45);
        EXPECT_EQ(image.Events[1].Scale.y, 3);
        EXPECT_EQ(image.Events[1].Color[3], 128);
        // Older files carry no flag (every event shows) and no rotation.
        EXPECT_EQ(image.Events[1].Flag, version == QKV_VersionNewest ? 0 : 1);
        // A file without rotations has them made from its angles.
        if (version == QKV_VersionOld) {
            const quat made = QuaternionFromEuler(0, 0, 45);
            EXPECT_FLOAT_EQ(image.Events[1].Rotation.z, made.z);
            EXPECT_FLOAT_EQ(image.Events[1].Rotation.w, made.w);
        } else {
            EXPECT_EQ(image.Events[1].Rotation.y, 0.6f);
        }
        EXPECT_EQ(file.Objects[1]->Events[0].Target.z, 3);
        EXPECT_EQ(file.Objects[1]->Events[0].Position.y, 15);
        EXPECT_EQ(file.Objects[2]->Events[0].Color[0], 10);
        EXPECT_EQ(file.Objects[3]->Events[1].Index, 2);
        EXPECT_EQ(file.MovieFlag, 1);
        EXPECT_STREQ(file.MovieFile, "m.AVI");
        EXPECT_STREQ(file.MovieTitle, "題");
        EXPECT_EQ(file.SoundCount, 3);
        EXPECT_STREQ(file.SoundFiles[2], "2.wav");
        EXPECT_STREQ(file.SoundNames[1], "一");
        EXPECT_EQ(file.TextCount, 2);
        EXPECT_STREQ(file.Texts[1], "字幕");
        EXPECT_EQ(file.Value, 77);
        EXPECT_STREQ(file.NextFile, "next.QKV");
    }
}

TEST_F(Scene, LoadStartsTheSceneAndResolvesFromItsFolder) {
    mkdir("img", 0755);
    Write("s.QKV", QKV_Write(EveryKind(QKV_VersionNewest)));
    lib->QKV_Load("s.QKV");
    EXPECT_EQ(lib->SceneLoaded, 1);
    EXPECT_EQ(lib->SceneState, 1);
    EXPECT_EQ(lib->Scene.End, 240);
    EXPECT_STREQ(lib->Scene.File, "s.QKV");
    EXPECT_EQ(lib->Scene.BaseDir, dir);
    ASSERT_EQ(host.Calls.size(), 4u);
    EXPECT_EQ(host.Calls[0].What, "image");
    EXPECT_EQ(host.Calls[0].Folder, dir + "/img");
    // Sounds (entry 0 never) and the movie are named from the scene's folder.
    EXPECT_EQ(host.Calls[1].What + host.Calls[1].Path + host.Calls[1].Folder, "sound1.wav" + dir);
    EXPECT_EQ(host.Calls[1].Number, 1);
    EXPECT_EQ(host.Calls[2].Number, 2);
    EXPECT_EQ(host.Calls[3].What + host.Calls[3].Path + host.Calls[3].Folder, "moviem.AVI" + dir);
    EXPECT_EQ(host.Calls[3].Number, 0);  // a video plays once
    EXPECT_NE(lib->Objects[0], nullptr);  // each scene object has its object
}

// A scene's video plays once (while it plays the scene clock stands); what
// does not hold the scene (audio, a lower-case .avi) loops beside it and is
// stopped when the scene finishes or the next one replaces it.
TEST_F(Scene, MoviesLoopOnlyWhenTheyLeaveTheSceneRunning) {
    struct CASE {
        const char* File;
        int32 Loop;
        bool Next;
        std::vector<std::string> After;  // the calls after the scene's last frame
    } cases[] = {
        {"intro.AVI", 0, false, {}},
        {"intro.AVI", 0, true, {}},
        {"theme.wav", 1, false, {"stoptheme.wav"}},
        {"theme.wav", 1, true, {"stoptheme.wav"}},
        {"clip.avi", 1, false, {"stopclip.avi"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.File) + (c.Next ? " then next" : ""));
        QKV_DESC d;
        d.Length = 5;
        d.MovieFlag = 1;
        d.MovieFile = c.File;
        if (c.Next) d.NextFile = "after.QKV";
        Write("m.QKV", QKV_Write(d));
        Write("after.QKV", QKV_Write(QKV_DESC{}));
        host.Calls.clear();
        lib->QKV_Load("m.QKV");
        ASSERT_EQ(host.Calls.size(), 1u);
        EXPECT_EQ(host.Calls[0].What + host.Calls[0].Path, std::string("movie") + c.File);
        EXPECT_EQ(host.Calls[0].Number, c.Loop);
        Run(4);
        EXPECT_EQ(host.Calls.size(), 1u) << "nothing stops while the scene plays";
        Run(1);
        std::vector<std::string> after;
        for (std::size_t n = 1; n < host.Calls.size(); ++n) after.push_back(host.Calls[n].What + host.Calls[n].Path);
        EXPECT_EQ(after, c.After);
        EXPECT_EQ(lib->SceneState, c.Next ? 1 : 2);
        Run(10);
        EXPECT_EQ(host.Calls.size(), 1 + c.After.size()) << "stopped once";
    }
}

TEST_F(Scene, MessagesAndTheStatesTheyLeave) {
    Write("tag.QKV", std::vector<uint8>{'Q', 'K', 'P', 0x60, 0x9e, 0x1e, 0});
    QKV_DESC old;
    // The version is a whole number in thousandths: 2004000 is shown to the user as 2004.000.
    old.Version = 2004000;
    Write("old.QKV", QKV_Write(old));
    QKV_DESC young;
    young.Version = 2007000;
    Write("new.QKV", QKV_Write(young));
    // A reference, so back() below sees each message as it is added.
    auto& messages = PlatformRecord::State().Messages;
    // The new scene is also the one that takes the place of a refused file, so its length, objects
    // and idle state serve as the measure for the loads that follow.
    lib->QKV_New();
    EXPECT_STREQ(lib->Scene.File, "新規.QKV");
    EXPECT_EQ(lib->Scene.Length, 180);
    EXPECT_EQ(lib->Scene.ObjectCount, 2);
    EXPECT_EQ(Object(0).Kind, SceneKind6);
    EXPECT_EQ(Object(0).Events[0].Color[2], 255);
    EXPECT_EQ(lib->SceneState, 0);
    lib->QKV_Load("");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ファイル名が指定されていません。");
    // A file that cannot be opened is reported in the log and leaves state 2, unlike a file with
    // the wrong tag or version, which brings up a message and the default scene.
    lib->QKV_Load("missing.QKV");
    EXPECT_EQ(lib->SceneState, 2);
    EXPECT_EQ(PlatformRecord::State().Log.back(), "missing.QKV を開くことができませんでした。");
    lib->QKV_Load("tag.QKV");
    EXPECT_EQ(messages.back(), "tag.QKV\nこのファイルは、QKV形式ではありません。");
    // After a wrong tag the default scene stays idle, while after a wrong version it plays. The
    // difference is part of the behaviour fixed here.
    EXPECT_EQ(lib->SceneState, 0);
    EXPECT_EQ(lib->Scene.ObjectCount, 2);  // the default scene, idle
    lib->QKV_Load("old.QKV");
    EXPECT_EQ(messages.back(), "QKV形式のバージョンが古いので\n読み込むことができません。\n\nold.QKV  Ver 2004.000");
    EXPECT_EQ(lib->SceneState, 1);  // the default scene plays
    EXPECT_EQ(Object(1).Kind, SceneCamera);
    EXPECT_EQ(Object(1).Events[0].Position.z, -128);
    EXPECT_EQ(Object(1).Events[0].Target.y, 10);
    lib->QKV_Load("new.QKV");
    EXPECT_EQ(messages.back(),
              "QKV形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\nnew.QKV  Ver 2007.000");
    EXPECT_EQ(lib->SceneState, 1);
    // The end comes from the default scene's length of 180, not from the refused file.
    EXPECT_EQ(lib->Scene.End, 180);
}

TEST_F(Scene, CountsBeyondTheTablesAreClamped) {
    QKV_DESC d;
    d.Length = 99999;
    QKV_OBJECT_DESC many = Obj("多", SceneModel);
    // Twenty events are written and sixteen kept. Each event's x is its own index, so the last one
    // kept must show 15.
    for (int k = 0; k < 20; ++k) many.Events.push_back(Event(k * 10, 0, static_cast<float>(k), 0, 0));
    QKV_OBJECT_DESC none = Obj("無", SceneSound);
    // The file states that this object has no events, which the reader must turn into one, so that
    // code using the first event finds it.
    none.EventCountWritten = 0;
    d.Objects = {many, none};
    // Nineteen sounds plus entry 0 make twenty; the reader keeps entries 0 to 15 and has to step
    // over the other four.
    for (int s = 1; s < 20; ++s) d.Sounds.push_back({"n", std::to_string(s) + ".wav"});
    for (int s = 1; s < 20; ++s) d.Texts.push_back("t" + std::to_string(s));
    // This name follows the long lists. If the reader stopped at its table size without skipping
    // the rest, it would read leftover list data here.
    d.NextFile = "after.QKV";
    const std::vector<uint8> bytes = QKV_Write(d);
    SCENE_FILE file;
    QKV_REPORT report;
    ASSERT_TRUE(QKV_Parse(bytes.data(), bytes.size(), file, &report));
    EXPECT_EQ(file.Length, SceneLengthMax);
    EXPECT_EQ(file.Objects[0]->EventCount, 16);
    EXPECT_EQ(file.Objects[0]->Events[15].Position.x, 15);
    EXPECT_EQ(file.Objects[1]->EventCount, 1);
    EXPECT_EQ(file.SoundCount, 16);
    EXPECT_STREQ(file.SoundFiles[15], "15.wav");
    EXPECT_EQ(file.TextCount, 16);
    // Everything after the clamped lists is still found.
    EXPECT_STREQ(file.NextFile, "after.QKV");
    EXPECT_STREQ(file.Objects[1]->Name, "無");
    // One object was cut from twenty events to sixteen and the other raised from none to one; both
    // count as clamped.
    EXPECT_EQ(report.EventsClamped, 2);
    EXPECT_FALSE(report.Short);

    QKV_DESC crowd;
    // More objects than the scene can hold. The surplus ones have no slot, but their bytes must
    // still be passed over to reach the next-file name.
    crowd.Objects.assign(300, Obj("o", SceneKind6, {Event(0, 0, 0, 0, 0)}));
    crowd.NextFile = "n";
    const std::vector<uint8> big = QKV_Write(crowd);
    SCENE_FILE crowded;
    ASSERT_TRUE(QKV_Parse(big.data(), big.size(), crowded, &report));
    EXPECT_EQ(crowded.ObjectCount, SceneObjectMax);
    EXPECT_STREQ(crowded.NextFile, "n");
    EXPECT_FALSE(report.Short);
    // Each dropped object's own kind decides whether it has resource names.
    QKV_OBJECT_DESC named = Obj("絵", SceneImage, {Event(0, 0, 0, 0, 0)});
    named.File = "a.png";
    // Two plain objects beyond the limit are left, and an image with a file name and another plain
    // object are added after them. Skipping all four with the layout of one kind would lose the
    // reader's place.
    crowd.Objects.resize(SceneObjectMax + 2);
    crowd.Objects.push_back(named);
    crowd.Objects.push_back(Obj("o", SceneKind6, {Event(0, 0, 0, 0, 0)}));
    const std::vector<uint8> mixed = QKV_Write(crowd);
    SCENE_FILE mixedFile;
    ASSERT_TRUE(QKV_Parse(mixed.data(), mixed.size(), mixedFile, &report));
    EXPECT_STREQ(mixedFile.NextFile, "n");
    EXPECT_FALSE(report.Short);

    QKV_DESC empty;
    empty.Length = 0;
    Write("zero.QKV", QKV_Write(empty));
    lib->QKV_Load("zero.QKV");
    // The end is raised to 1, so the single update below is enough to finish the scene.
    EXPECT_EQ(lib->Scene.End, 1);
    Run(1);
    EXPECT_EQ(lib->SceneState, 2) << "a scene of length 0 plays for one frame";
}

TEST_F(Scene, KeysAndInterpolation) {
    QKV_DESC d;
    QKV_OBJECT_DESC camera = Obj("カメラ", SceneCamera);
    // Each event's x equals its frame number, which makes the expected values easy to follow.
    camera.Events = {Event(0, 0, 0, 0, 0), Event(60, 0, 60, 0, 0), Event(120, 0, 120, 0, 0)};
    QKV_OBJECT_DESC full = Obj("十六", SceneKind6);
    // Sixteen events, at frames 0 to 75, fill the event table completely. There is no seventeenth
    // entry for the key search to stop at.
    for (int k = 0; k < 16; ++k) full.Events.push_back(Event(k * 5, 0, 0, 0, 0));
    d.Objects = {camera, full};
    Write("k.QKV", QKV_Write(d));
    lib->QKV_Load("k.QKV");
    // Time is set by hand and the search called directly, so no update moves the clock in between.
    // Frame 90 lies between the events at 60 and 120, and (90 - 60) / 60 = 0.5.
    lib->Scene.Time = 90;
    lib->QKV_KeyFind();
    EXPECT_EQ(Object(0).CurrentKey, 1);
    EXPECT_EQ(Object(0).NextKey, 2);
    EXPECT_FLOAT_EQ(Object(0).KeyT, 0.5f);
    lib->QKV_ObjectStateUpdate(0, 1, 0.5f);
    // The neighbours of the last segment are clamped to the last event.
    EXPECT_FLOAT_EQ(Object(0).State.Position.x, CatmullRomInterpolate(0, 60, 120, 120, 0.5f));
    lib->Scene.Time = 130;
    lib->QKV_KeyFind();
    // Past the last event the current and next key are the same and the share is 0, so the object
    // holds its last values and no division by a zero gap can show.
    EXPECT_EQ(Object(0).CurrentKey, 2);
    EXPECT_EQ(Object(0).NextKey, 2);
    EXPECT_EQ(Object(0).KeyT, 0.0f);
    // Past the 16th event: the last one, and nothing read beyond the array.
    lib->Scene.Time = 200;
    lib->QKV_KeyFind();
    EXPECT_EQ(Object(1).CurrentKey, 15);
    // Events as far apart as their frames can be still give the share of the way.
    QKV_DESC far;
    QKV_OBJECT_DESC wide = Obj("遠", SceneCamera);
    // The gap is 4000000000 frames, more than a 32-bit signed integer holds, so the difference has
    // to be taken in a wider type. Frame 0 is then 2000000000 / 4000000000 = 0.5 of the way.
    wide.Events = {Event(-2000000000, 0, 0, 0, 0), Event(2000000000, 0, 0, 0, 0)};
    far.Objects = {wide};
    Write("far.QKV", QKV_Write(far));
    lib->QKV_Load("far.QKV");
    lib->Scene.Time = 0;
    lib->QKV_KeyFind();
    EXPECT_EQ(Object(0).CurrentKey, 0);
    EXPECT_FLOAT_EQ(Object(0).KeyT, 0.5f);
    // The scene with the extreme frames replaced the first one, so that has to be loaded again.
    lib->QKV_Load("k.QKV");
    // The camera follows the interpolated values each frame.
    lib->Scene.Time = 29;
    Run(1);
    // The first segment has no event before it, so the first event's 0 stands in for the missing
    // neighbour.
    EXPECT_FLOAT_EQ(host.Camera.x, CatmullRomInterpolate(0, 0, 60, 120, 0.5f));
}

TEST_F(Scene, FrameTablesRestartAtEachMotionAndWrapAtItsLength) {
    QKP_DESC model = QKP_SampleBar();
    model.Motions.resize(2);
    // The two lengths differ and neither divides 60 evenly into the change of motion, except
    // through a restart: counting on from frame 59 would give 10 at frame 60, not 0.
    model.Motions[0].FrameCount = 25;
    model.Motions[1].FrameCount = 40;
    Write("bar.QKP", QKP_Write(model));
    QKA_DESC qka = QKA_SamplePair("a.png", "b.png");
    qka.Motions[0].FrameCount = 7;
    Write("pair.QKA", QKA_Write(qka));
    QKV_DESC d;
    d.Length = 120;
    QKV_OBJECT_DESC m = Obj("模型", SceneModel);
    // For a model the event's index is the motion number: motion 0 from frame 0 and motion 1 from
    // frame 60.
    m.Events = {Event(0, 0, 0, 0, 0), Event(60, 1, 0, 0, 0)};
    m.File = "bar.QKP";
    QKV_OBJECT_DESC a = Obj("コマ", SceneQKA);
    a.Events = {Event(0, 0, 0, 0, 0)};
    a.File = "pair.QKA";
    d.Objects = {m, a};
    Write("t.QKV", QKV_Write(d));
    lib->QKV_Load("t.QKV");
    // Objects use the slot of their own index: the model is object 0 in model slot 0, and the
    // frame animation is object 1 in slot 1.
    ASSERT_NE(lib->Models[0], nullptr);
    const int32* table = Object(0).FrameTable;
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[24], 24);
    EXPECT_EQ(table[25], 0);  // motion 0 wraps at 25
    // 59 is two whole runs of 25 and 9 more.
    EXPECT_EQ(table[59], 9);
    EXPECT_EQ(table[60], 0);  // motion 1 starts over
    EXPECT_EQ(table[99], 39);
    // 40 frames after the change, motion 1 has played frames 0 to 39 once and wraps.
    EXPECT_EQ(table[100], 0);
    // Frame animations get tables too, with their motion's frame count.
    ASSERT_EQ(lib->Anim2D.QKA_Active[1], 1);
    EXPECT_EQ(Object(1).FrameTable[6], 6);
    EXPECT_EQ(Object(1).FrameTable[7], 0);
    // The step shows the table's frame, the motion of the current event, the object placed.
    lib->Scene.Time = 69;
    Run(1);
    EXPECT_EQ(lib->Models[0]->Motion, 1);
    EXPECT_EQ(lib->Models[0]->Frame, 0);  // choosing the motion starts it over
    Run(1);
    // At frame 71 motion 1 is already chosen, so the table's 71 - 60 = 11 is applied.
    EXPECT_EQ(lib->Models[0]->Frame, 11);
    EXPECT_EQ(lib->Anim2D.QKA_Slots[1]->Frame, Object(1).FrameTable[71]);
}

// A model of a file from before rotations were stored faces the way its
// angles say: the angles (90, 0, 0) turn it as the equivalent rotation of a
// newer file does, at the keys and between them.
TEST_F(Scene, OlderScenesTurnTheirModelsByTheirAngles) {
    Write("bar.QKP", QKP_Write(QKP_SampleBar()));
    const float h = 0.70710678f;
    auto worldAt = [&](int32 version, int frames) {
        QKV_DESC d;
        d.Version = version;
        d.Length = 60;
        QKV_OBJECT_DESC m = Obj("模型", SceneModel, {Event(0, 0, 1, 2, 3), Event(20, 0, 1, 2, 3), Event(40, 0, 1, 2, 3)});
        m.Events[0].Angles = vec3{90, 0, 0};
        m.Events[1].Angles = vec3{0, 90, 0};
        m.Events[2].Angles = vec3{0, 0, 0};
        // The rotations a newer file stores for the same turns (the angle
        // about Y first; MatrixFromQuaternion turns the opposite way to D3DX).
        m.Events[0].Rotation = quat{0, -h, 0, h};
        m.Events[1].Rotation = quat{-h, 0, 0, h};
        m.Events[2].Rotation = quat{0, 0, 0, 1};
        m.File = "bar.QKP";
        d.Objects = {m};
        Write("turn.QKV", QKV_Write(d));
        lib->QKV_Load("turn.QKV");
        Run(frames);
        lib->ObjectWorldUpdate(0);
        return lib->ObjectWorlds[0]->World;
    };
    for (int frames : {1, 10, 20, 30}) {
        SCOPED_TRACE(frames);
        const MATRIX older = worldAt(QKV_VersionOld, frames);
        const MATRIX newer = worldAt(QKV_VersionNewest, frames);
        for (int e = 0; e < 16; ++e) EXPECT_NEAR(older.m[e], newer.m[e], 1e-4f) << e;
        if (frames == 20) {
            vec3 p;
            VectorTransform(&p, 0, 1, 0, older);
            EXPECT_NEAR(p.z, 3 + 1, 1e-4f) << "(0, 1, 0) turned 90 degrees about X goes to +z";
        }
    }
    // At frame 1 the model is near the first key: (1, 0, 0) faces -z.
    const MATRIX first = worldAt(QKV_VersionOld, 1);
    vec3 p;
    VectorTransform(&p, 1, 0, 0, first);
    EXPECT_LT(p.z - 3, -0.9f);
}

// A frame or bone animation plays the motion its current event names, so
// its clock wraps where its frame table does: with motions of 25 and 40
// frames and the switch at frame 60, the frames shown (after the clock's
// step of each update) follow motion 1 from frame 60 without standing still.
TEST_F(Scene, AnimationsPlayTheMotionOfTheirEvent) {
    for (int32 kind : {SceneQKA, SceneQKB}) {
        SCOPED_TRACE(kind);
        QKA_DESC qka = QKA_SamplePair("a.png", "b.png");
        QKB_DESC qkb = QKB_SampleStrip("");
        qka.Motions = {MOTION2D_DESC{1, "短", 25}, MOTION2D_DESC{1, "長", 40}};
        qkb.Motions = qka.Motions;
        Write("two.QKA", QKA_Write(qka));
        Write("two.QKB", QKB_Write(qkb));
        QKV_DESC d;
        d.Length = 150;
        QKV_OBJECT_DESC o = Obj("動", kind, {Event(0, 0, 0, 0, 0), Event(60, 1, 0, 0, 0)});
        o.File = kind == SceneQKA ? "two.QKA" : "two.QKB";
        d.Objects = {o};
        Write("m.QKV", QKV_Write(d));
        lib->QKV_Load("m.QKV");
        for (int32 t = 1; t < 140; ++t) {
            lib->QKV_Update();
            lib->Anim2D_ClocksStep();  // the clocks run after the scene step, as in the frame loop
            const int32 motion = kind == SceneQKA ? lib->Anim2D.QKA_Slots[0]->Motion : lib->Anim2D.QKB_Slots[0]->Motion;
            const int32 frame = kind == SceneQKA ? lib->Anim2D.QKA_Slots[0]->Frame : lib->Anim2D.QKB_Slots[0]->Frame;
            const int32 length = t < 60 ? 25 : 40;
            const int32 count = t < 60 ? t % 25 : (t - 60) % 40;
            ASSERT_EQ(Object(0).FrameTable[t], count) << t;
            ASSERT_EQ(motion, t < 60 ? 0 : 1) << t;
            ASSERT_EQ(frame, (count + 1) % length) << t;
        }
    }
}

// A motion of no frames (or fewer) holds its animation at frame 0; an
// animation that did not load leaves the table counting.
TEST_F(Scene, FrameTablesOfMotionsWithoutFrames) {
    struct CASE {
        int32 FrameCount;
        bool Loaded;
        // At10 is the table entry expected at scene frame 10: with four frames it is 10 mod 4 = 2.
        // A length of zero or below must never be used as a divisor. The last case also has length
        // 0, but its animation is not loaded, so the table simply counts to 10.
        int32 At10;
    } cases[] = {{0, true, 0}, {-5, true, 0}, {4, true, 2}, {0, false, 10}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.FrameCount);
        QKB_DESC qkb = QKB_SampleStrip("");
        qkb.Motions[0].FrameCount = c.FrameCount;
        Write("strip.QKB", QKB_Write(qkb));
        QKV_DESC d;
        d.Length = 20;
        QKV_OBJECT_DESC b = Obj("骨", SceneQKB, {Event(0, 0, 0, 0, 0)});
        // The strip file is written in every case, so it is this missing name alone that makes the
        // last load fail.
        b.File = c.Loaded ? "strip.QKB" : "missing.QKB";
        d.Objects = {b};
        Write("z.QKV", QKV_Write(d));
        lib->QKV_Load("z.QKV");
        EXPECT_EQ(Object(0).FrameTable[0], 0);
        EXPECT_EQ(Object(0).FrameTable[10], c.At10);
    }
}

// Each event sounds once, when the scene reaches its frame; nothing sounds
// before the first event (the key search's fall-back to the last event is
// not a sound of its own).
TEST_F(Scene, SoundEventsPlayOnceAtTheirFrames) {
    struct CASE {
        std::vector<SCENE_EVENT> Events;
        std::vector<int32> Played, At;
    } cases[] = {
        {{Event(0, 4, 0, 0, 0), Event(30, 5, 0, 0, 0)}, {4, 5}, {1, 30}},
        {{Event(10, 3, 0, 0, 0), Event(30, 5, 0, 0, 0)}, {3, 5}, {10, 30}},
        {{Event(12, 6, 0, 0, 0)}, {6}, {12}},
        {{Event(0, 2, 0, 0, 0)}, {2}, {1}},
        {{Event(70, 7, 0, 0, 0)}, {}, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Events[0].Frame * 100 + c.Events[0].Index);
        QKV_DESC d;
        d.Length = 60;
        d.Objects = {Obj("音", SceneSound, c.Events)};
        Write("s.QKV", QKV_Write(d));
        host.Played.clear();
        host.PlayedAt.clear();
        lib->QKV_Load("s.QKV");
        Run(59);
        EXPECT_EQ(host.Played, c.Played);
        EXPECT_EQ(host.PlayedAt, c.At);
    }
}

TEST_F(Scene, NextFileChainsAndTheLastEnds) {
    QKV_DESC first;
    // Two updates leave the scene at time 2; the third reaches the length of 3 and loads the next
    // file within the same update.
    first.Length = 3;
    first.NextFile = "second.QKV";
    first.Objects = {Obj("一", SceneKind6, {Event(0, 0, 0, 0, 0)})};
    QKV_DESC second;
    second.Length = 2;
    second.Objects = {Obj("二", SceneKind6, {Event(0, 0, 0, 0, 0)}),
                      Obj("三", SceneKind6, {Event(0, 0, 0, 0, 0)})};
    Write("first.QKV", QKV_Write(first));
    Write("second.QKV", QKV_Write(second));
    lib->QKV_Load("first.QKV");
    Run(2);
    EXPECT_EQ(lib->Scene.Time, 2);
    EXPECT_STREQ(lib->Scene.File, "first.QKV");
    Run(1);
    EXPECT_STREQ(lib->Scene.File, "second.QKV");
    // The new scene starts at 0 and gets its first step in the following update.
    EXPECT_EQ(lib->Scene.Time, 0);
    EXPECT_EQ(lib->SceneState, 1);
    EXPECT_EQ(lib->Scene.ObjectCount, 2);
    // The second scene names no next file, so reaching its length of 2 sets state 2 instead of
    // loading anything.
    Run(2);
    EXPECT_EQ(lib->SceneState, 2);
    Run(5);
    EXPECT_EQ(lib->Scene.Time, 2);  // a finished scene stands still
}

TEST_F(Scene, ImageCornersTurnScaleAndMove) {
    SCENE_STATE state{};
    state.Position = vec3{100, 50, 0};
    state.Scale = vec3{2, 1, 1};
    int32 x[4], y[4];
    // 10 and 5 are half the width and half the height around the position. The left edge is 100 -
    // 10 * 2 = 80 and the top is 50 - 5 = 45; corner 2 is the opposite one, at 120 and 55.
    SceneImageCorners(state, 10, 5, x, y);
    EXPECT_EQ(x[0], 80);
    EXPECT_EQ(y[0], 45);
    EXPECT_EQ(x[2], 120);
    EXPECT_EQ(y[2], 55);
    state.Scale = vec3{1, 1, 1};
    state.Angles.z = 90;  // a quarter turn: the top-left corner goes to the top-right
    SceneImageCorners(state, 10, 5, x, y);
    // The top-left offset (-10, -5) turns into (5, -10), which gives (105, 40). A difference of
    // one is allowed because the sine and cosine are not exact before the change to whole pixels.
    EXPECT_NEAR(x[0], 105, 1);
    EXPECT_NEAR(y[0], 40, 1);
}

// Colours and corners from a file's extreme values keep their side of the
// range: a channel far above 255 is 255, a corner far right stays right.
TEST(SceneImage, ExtremeValuesArePinnedNotWrapped) {
    // Fractions are cut off, not rounded, so 127.9 gives 127. Converting a float outside the
    // integer's range, or one that is not a number, is undefined in C++, so the limits have to be
    // applied before the conversion.
    const std::pair<float, int32> channels[] = {{300.0f, 255}, {-20.0f, 0},        {127.9f, 127}, {1e10f, 255},
                                                {-1e10f, 0},   {std::nanf(""), 0}, {255.5f, 255}};
    for (const auto& c : channels) EXPECT_EQ(ChannelTruncateClamp(c.first), c.second) << c.first;
    SCENE_STATE state{};
    state.Position = vec3{640, 360, 0};
    // Half the width becomes 10 * 1e10 = 1e11, far outside 32 bits. A wrapped result could put the
    // right edge on the left.
    state.Scale = vec3{1e10f, 1, 1};
    int32 x[4], y[4];
    SceneImageCorners(state, 10, 5, x, y);
    // Only the side and a generous distance are checked, so the exact limit can change without
    // breaking the test.
    EXPECT_LT(x[0], -1000000);
    EXPECT_GT(x[1], 1000000) << "the right edge far right: the image covers the screen";
    // The vertical scale is 1, so y stays exact at 360 - 5 = 355.
    EXPECT_EQ(y[0], 355);
}

TEST(MovieKind, VideosByTheirExtensionAsWritten) {
    // The extension must be in capitals, have its dot and end the path. A bare AVI, a folder
    // called dir.AVI and a further .bak after it all fail.
    const std::pair<const char*, bool> cases[] = {{"intro.AVI", true}, {"intro.avi", false}, {"a.MPG", true},
                                                  {"a.WMV", true},     {"list.ASX", true},   {"beep.wav", false},
                                                  {"AVI", false},      {"dir.AVI/x", false}, {"clip.AVI.bak", false}};
    for (const auto& c : cases) EXPECT_EQ(MovieIsVideo(c.first), c.second) << c.first;
}

extern "C" int QKL_FuzzQkv(const uint8_t* data, size_t size);

TEST(FuzzSmoke, QkvSeedsTruncationsAndFlips) {
    std::mt19937 random(20060060);
    for (int32 version : {QKV_VersionOld, QKV_VersionRotation, QKV_VersionNewest})
        SeedShake(QKL_FuzzQkv, QKV_Write(EveryKind(version)), random);
}

}  // namespace
