/*
 * Loads a keyframed scene and plays it frame by frame. QKV_Load resets everything through QKV_New,
 * has QKV_Read fill Scene from the file, loads what the objects name and then builds the tables
 * that map scene frames to motion frames. After that QKV_Update advances Scene.Time, and QKV_Step
 * finds the current event of each object and hands the interpolated state to the animations,
 * models, camera and sounds. SceneState gates the playing: 1 while the scene runs, 2 once it has
 * ended or its file could not be opened. The object number doubles as the slot number of its
 * animation or model, so the tables have to stay in step.
 */
#include "anim2d/scene.h"

#include <cstdio>
#include <cstring>

#include "anim/math3d.h"
#include "anim2d/movie_kind.h"
#include "anim2d/screen_values.h"
#include "core/file_bytes.h"
#include "core/file_names.h"
#include "core/lib_core.h"

#ifdef _WIN32
#include <direct.h>
#define QKL_GETCWD _getcwd
#else
#include <unistd.h>
#define QKL_GETCWD getcwd
#endif

namespace QKL {

namespace {

// Keeps at most SceneTextSize - 1 bytes and ends the copy with a zero; a null text gives an empty
// name. The length is measured before anything is written, which overlapping names depend on.
void TextCopy(char (&out)[SceneTextSize], const char* text) {
    std::size_t n = 0;
    while (text && n < SceneTextSize - 1 && text[n]) ++n;
    if (n) std::memmove(out, text, n);  // the text may be the name being replaced
    out[n] = '\0';
}

// A failed call, for instance on a path too long for the buffer, yields an empty name instead of
// undefined contents.
void CurrentDirectory(char (&out)[SceneTextSize]) {
    if (!QKL_GETCWD(out, SceneTextSize)) out[0] = '\0';
}

}  // namespace

void LIB_CORE::QKV_ObjectNew(int32 i) {
    // The unsigned comparison rejects negative numbers too: -1 becomes 4294967295, which is past
    // the table.
    if (static_cast<uint32>(i) >= static_cast<uint32>(SceneObjectMax)) return;
    // An object already in the slot is kept, so QKV_Read can call this on objects it has just
    // taken from the file; only an empty slot gets a new one with 5 events.
    if (!Scene.Objects[i]) {
        Scene.Objects[i].reset(new SCENE_OBJECT());
        Scene.Objects[i]->EventCount = 5;
    }
    ObjectInit(i);
}

void LIB_CORE::QKV_MovieLoopEnd() {
    // The host is told which movie to stop by its name, so this has to run while Scene.MovieFile
    // still holds the name the loop was started with.
    if (Scene.MovieLooping && Scene.Host) Scene.Host->MovieLoopStop(Scene.MovieFile);
    Scene.MovieLooping = 0;
}

// Leaves a default scene of 180 frames with two objects of one event each, the second a camera.
// QKV_Load builds on this state, and it is also what remains when the file cannot be opened or has
// the wrong tag.
void LIB_CORE::QKV_New() {
    SceneLoaded = 0;
    Resources_Free();
    SCENE_HOST* host = Scene.Host;
    Scene.Version = QKV_VersionNewest;
    TextCopy(Scene.BaseDir, DataDir);
    TextCopy(Scene.File, "新規.QKV");
    Scene.Time = 0;
    // End is what QKV_Update plays up to, while Length bounds the frame tables; QKV_Load sets them
    // equal again for a loaded scene.
    Scene.Length = Scene.End = 180;
    // Emptying the slots first makes QKV_ObjectNew allocate fresh objects below instead of reusing
    // those of the previous scene.
    for (std::unique_ptr<SCENE_OBJECT>& object : Scene.Objects) object.reset();
    Scene.ObjectCount = 2;
    for (int32 i = 0; i < 2; ++i) {
        QKV_ObjectNew(i);
        SCENE_OBJECT& o = *Scene.Objects[i];
        o.Kind = i == 0 ? SceneKind6 : SceneCamera;
        o.EventCount = 1;
        for (int32& v : o.Values) v = 1;
        SCENE_EVENT& e = o.Events[0];
        e.Frame = 0;
        e.Flag = 1;
        e.Position = i == 0 ? vec3{0, 0, 0} : vec3{0, 15, -128};
        e.Target = i == 0 ? vec3{0, 0, 0} : vec3{0, 10, -5};
        e.Angles = vec3{0, 0, 0};
        e.Rotation = quat{0, 0, 0, 1};
        e.Scale = vec3{1, 1, 1};
        for (float& c : e.Color) c = 255;
    }
    Scene.MovieFlag = 0;
    Scene.MovieTitle[0] = Scene.MovieFile[0] = '\0';
    Scene.SoundCount = Scene.TextCount = 0;
    std::memset(Scene.SoundNames, 0, sizeof Scene.SoundNames);
    std::memset(Scene.SoundFiles, 0, sizeof Scene.SoundFiles);
    std::memset(Scene.Texts, 0, sizeof Scene.Texts);
    Scene.Value = 0;
    Scene.NextFile[0] = '\0';
    std::memset(Scene.PrevKey, 0, sizeof Scene.PrevKey);
    // Event 0 is a valid held event, so "none yet" has to be -1; with 0 here a sound's first event
    // would look already played.
    for (int32& held : Scene.SoundHeld) held = -1;
    Scene.Host = host;
    QKV_FrameTablesBuild();
}

// Steps 3 to 5 of a load: false when the scene stays as QKV_New left it,
// idle (a missing file ends it, a wrong tag leaves it unstarted).
bool LIB_CORE::QKV_Read(const char* path) {
    FILE_BYTES bytes;
    if (!FileBytesRead(path, bytes)) {
        LogPrint("%s を開くことができませんでした。", path);
        SceneState = 2;
        return false;
    }
    char text[1024];
    int32 version = 0;
    if (!QKV_Peek(bytes.Data, bytes.Size, &version)) {
        std::snprintf(text, sizeof text, "%s\nこのファイルは、QKV形式ではありません。", path);
        MessageShow(text);
        return false;
    }
    if (version <= 2004000) {
        // The version is shown in thousandths, so 2004000 appears as 2004.000.
        std::snprintf(text, sizeof text, "QKV形式のバージョンが古いので\n読み込むことができません。\n\n%s  Ver %4.3f", path,
                      version / 1000.0);
        MessageShow(text);
    } else if (version > QKV_VersionNewest) {
        std::snprintf(text, sizeof text,
                      "QKV形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s  Ver %4.3f",
                      path, version / 1000.0);
        MessageShow(text);
    } else {
        // The file is parsed into its own record and reaches Scene only if QKV_Parse accepts it,
        // so a version between the known ones cannot leave half a scene behind.
        SCENE_FILE file;
        QKV_REPORT report;
        if (QKV_Parse(bytes.Data, bytes.Size, file, &report)) {
            if (report.Short) LogPrint("%s: ファイルが途中で終わっています", path);
            Scene.Version = file.Version;
            Scene.Length = file.Length;
            Scene.ObjectCount = file.ObjectCount;
            for (int32 i = 0; i < SceneObjectMax; ++i) {
                // Ownership moves to Scene, and slots the file did not fill become empty. A file
                // that ends early can leave empty slots below ObjectCount, and QKV_ObjectNew fills
                // those with default objects.
                Scene.Objects[i] = std::move(file.Objects[i]);
                if (i < file.ObjectCount) QKV_ObjectNew(i);
            }
            Scene.MovieFlag = file.MovieFlag;
            std::memcpy(Scene.MovieTitle, file.MovieTitle, sizeof Scene.MovieTitle);
            std::memcpy(Scene.MovieFile, file.MovieFile, sizeof Scene.MovieFile);
            Scene.SoundCount = file.SoundCount;
            std::memcpy(Scene.SoundNames, file.SoundNames, sizeof Scene.SoundNames);
            std::memcpy(Scene.SoundFiles, file.SoundFiles, sizeof Scene.SoundFiles);
            Scene.TextCount = file.TextCount;
            std::memcpy(Scene.Texts, file.Texts, sizeof Scene.Texts);
            Scene.Value = file.Value;
            std::memcpy(Scene.NextFile, file.NextFile, sizeof Scene.NextFile);
        }
    }
    return true;
}

void LIB_CORE::QKV_Load(const char* pathIn) {
    // The path may be the scene's own next-file name, which QKV_New clears.
    char path[SceneTextSize];
    TextCopy(path, pathIn);
    if (!path[0]) {
        MessageShow("ファイル名が指定されていません。");
        return;
    }
    // The reset comes before the read, so a path that cannot be opened still ends the previous
    // scene.
    QKV_New();
    if (!QKV_Read(path)) return;

    // Must be set before QKV_FrameTablesBuild below, which returns at once while this is 0.
    SceneLoaded = 1;
    // Folders and files of the objects are resolved from the working directory at this moment, not
    // from the folder part of the path.
    CurrentDirectory(Scene.BaseDir);
    TextCopy(Scene.File, path);
    SCENE_HOST* host = Scene.Host;
    for (int32 i = 0; i < Scene.ObjectCount; ++i) {
        SCENE_OBJECT* o = Scene.Objects[i].get();
        if (!o) continue;
        // Each object starts again from the base folder; otherwise a relative folder would be
        // applied on top of the previous object's folder.
        DirectoryChange(Scene.BaseDir);
        if (o->Folder[0]) DirectoryChange(o->Folder);
        if (o->File[0]) {
            switch (o->Kind) {
                case SceneImage:
                    if (host) host->ImageLoad(i, o->File);
                    break;
                case SceneQKA:
                    // The animation slots are a separate table with its own size, so an object
                    // numbered past it loads nothing. QKV_FrameTablesBuild and QKV_Step repeat
                    // this test before they touch the slot.
                    if (i < QKA_SlotCount) QKA_Load(i, o->File);
                    break;
                case SceneQKB:
                    if (i < QKB_SlotCount) QKB_Load(i, o->File);
                    break;
                case SceneModel:
                    Model3_Init(i);
                    if (MODEL3* model = Model3_Load(i, o->File)) model->EffectMode = o->EffectMode;
                    break;
                default:
                    break;
            }
        }
        // Sounds, the movie and the next file are named from the scene's own folder.
        DirectoryChange(Scene.BaseDir);
    }
    // Entries count from 1, as the file reader stores them: a SoundCount of 3 loads entries 1 and
    // 2.
    for (int32 entry = 1; entry < Scene.SoundCount; ++entry)
        if (host) host->SoundLoad(entry, Scene.SoundFiles[entry]);
    Scene.End = Scene.Length;
    Scene.Time = 0;
    SceneState = 1;
    // A video plays once: while it plays the frame loop holds the scene
    // clock, so a looping one would hold the scene for good. Audio-only
    // media leave the scene running and loop beside it as its sound until
    // the scene finishes or another replaces it.
    if (Scene.MovieFlag == 1 && host) {
        const bool video = MovieIsVideo(Scene.MovieFile);
        if (host->MoviePlay(Scene.MovieFile, video ? 0 : 1) && !video) Scene.MovieLooping = 1;
    }
    // The tables wrap at the frame counts of the loaded motions, so they can only be built once
    // the animations and models are in place.
    QKV_FrameTablesBuild();
    FrameTimeReset();
}

// Fills FrameTable with the motion frame for every scene frame below the length. With events at 0
// and 30 naming motions 1 and 2, and motion 1 having 20 frames, scene frames 0 to 19 give 0 to 19,
// frame 20 gives 0, frame 29 gives 9 and frame 30 starts motion 2 at 0.
void LIB_CORE::QKV_FrameTablesBuild() {
    if (!SceneLoaded) return;
    const int32 length = Scene.Length < SceneLengthMax ? Scene.Length : SceneLengthMax;
    for (int32 i = 0; i < Scene.ObjectCount; ++i) {
        SCENE_OBJECT* o = Scene.Objects[i].get();
        if (!o || (o->Kind != SceneModel && o->Kind != SceneQKB && o->Kind != SceneQKA)) continue;
        const int32 n = o->EventCount < 1 ? 1 : o->EventCount > SceneEventMax ? SceneEventMax : o->EventCount;
        int32 previous = o->Events[0].Index;
        int32 count = 0;
        for (int32 t = 0; t < length; ++t) {
            int32 k = 0;
            for (int32 j = 0; j < n; ++j) {
                const int32 start = o->Events[j].Frame;
                // An event lasts until the next one's frame. The last event, or one whose
                // successor is not later, lasts to SceneLengthMax, and the first match wins: of
                // two events at frame 10, the first holds from there on. Scene frames before the
                // first event use event 0.
                const int32 end = j + 1 < n && o->Events[j + 1].Frame > start ? o->Events[j + 1].Frame : SceneLengthMax;
                if (start <= t && t < end) {
                    k = j;
                    break;
                }
            }
            const int32 index = o->Events[k].Index;
            // Only a change of motion restarts the count; two events in a row with the same Index
            // let the motion run on across the boundary.
            if (index != previous) count = 0;
            o->FrameTable[t] = count;
            ++count;
            // Each run wraps at the frame count of its motion (a motion of no
            // frames holds frame 0); without the animation it just counts on.
            int32 frames = 0;
            // Index comes from the file, so its range is checked here before it selects an entry
            // of Motions.
            bool wraps = index >= 0 && index < MotionMax;
            if (wraps && o->Kind == SceneQKB && i < QKB_SlotCount && Anim2D.QKB_Active[i] && Anim2D.QKB_Slots[i])
                frames = Anim2D.QKB_Slots[i]->Motions[index].FrameCount;
            else if (wraps && o->Kind == SceneQKA && i < QKA_SlotCount && Anim2D.QKA_Active[i] && Anim2D.QKA_Slots[i])
                frames = Anim2D.QKA_Slots[i]->Motions[index].FrameCount;
            else if (wraps && o->Kind == SceneModel && Models[i])
                frames = Models[i]->Motions[index].FrameCount;
            else
                wraps = false;
            if (wraps && count >= frames) count = 0;
            previous = index;
        }
    }
}

// Sets CurrentKey, NextKey and KeyT for each object, which QKV_Step and QKV_ObjectStateUpdate rely
// on. With events at 0, 30 and 90 and Time 45, the segment is 1 to 2 and KeyT is 15 / 60 = 0.25.
// At Time 30 the segment is the same with KeyT 0.
void LIB_CORE::QKV_KeyFind() {
    for (int32 i = 0; i < Scene.ObjectCount; ++i) {
        SCENE_OBJECT* o = Scene.Objects[i].get();
        if (!o) continue;
        const int32 n = o->EventCount < 1 ? 1 : o->EventCount > SceneEventMax ? SceneEventMax : o->EventCount;
        o->CurrentKey = o->NextKey = n - 1;
        // The last event has no successor: its segment is the end of the scene.
        for (int32 k = 0; k + 1 < n; ++k)
            if (o->Events[k].Frame <= Scene.Time && Scene.Time < o->Events[k + 1].Frame) {
                o->CurrentKey = k;
                o->NextKey = k + 1;
                break;
            }
        // Frames come from the file: the differences are taken in 64 bits,
        // so events far apart cannot overflow them.
        const int64 start = o->Events[o->CurrentKey].Frame;
        const int64 span = static_cast<int64>(o->Events[o->NextKey].Frame) - start;
        // When no segment matches, both keys are the last event and the span is 0; KeyT is then 0
        // instead of a division by zero.
        o->KeyT = span != 0 ? static_cast<float>(Scene.Time - start) / static_cast<float>(span) : 0.0f;
    }
}

// Interpolates the object's events around k by t into o.State. Nothing is handed on from here;
// QKV_Step passes on the parts each kind needs.
void LIB_CORE::QKV_ObjectStateUpdate(int32 i, int32 k, float t) {
    if (static_cast<uint32>(i) >= static_cast<uint32>(SceneObjectMax) || !Scene.Objects[i]) return;
    SCENE_OBJECT& o = *Scene.Objects[i];
    const int32 n = o.EventCount < 1 ? 1 : o.EventCount > SceneEventMax ? SceneEventMax : o.EventCount;
    k = k < 0 ? 0 : k > n - 1 ? n - 1 : k;
    // The four events are clamped at the ends, not wrapped as the bone keys are, because a scene
    // does not loop. With 3 events, k = 0 uses events 0, 0, 1, 2 and k = 2 uses 1, 2, 2, 2.
    const SCENE_EVENT& a = o.Events[k > 0 ? k - 1 : 0];
    const SCENE_EVENT& b = o.Events[k];
    const SCENE_EVENT& c = o.Events[k + 1 < n ? k + 1 : n - 1];
    const SCENE_EVENT& d = o.Events[k + 2 < n ? k + 2 : n - 1];
    auto spline = [t](float p, float q, float r, float s) { return CatmullRomInterpolate(p, q, r, s, t); };
    // Takes a pointer to member so that one lambda can spline any vec3 field of the four events,
    // component by component.
    auto vector = [&](vec3 SCENE_EVENT::*member) {
        return vec3{spline((a.*member).x, (b.*member).x, (c.*member).x, (d.*member).x),
                    spline((a.*member).y, (b.*member).y, (c.*member).y, (d.*member).y),
                    spline((a.*member).z, (b.*member).z, (c.*member).z, (d.*member).z)};
    };
    o.State.Position = vector(&SCENE_EVENT::Position);
    o.State.Target = vector(&SCENE_EVENT::Target);
    o.State.Angles = vector(&SCENE_EVENT::Angles);
    o.State.Scale = vector(&SCENE_EVENT::Scale);
    o.State.Rotation = quat{spline(a.Rotation.x, b.Rotation.x, c.Rotation.x, d.Rotation.x),
                            spline(a.Rotation.y, b.Rotation.y, c.Rotation.y, d.Rotation.y),
                            spline(a.Rotation.z, b.Rotation.z, c.Rotation.z, d.Rotation.z),
                            spline(a.Rotation.w, b.Rotation.w, c.Rotation.w, d.Rotation.w)};
    // Splining the four components separately does not keep unit length, and a rotation needs it.
    QuaternionNormalize(&o.State.Rotation);
    for (int c4 = 0; c4 < 4; ++c4) o.State.Color[c4] = spline(a.Color[c4], b.Color[c4], c.Color[c4], d.Color[c4]);
}

void LIB_CORE::QKV_Update() {
    if (SceneState != 1) return;
    // The keys are saved before QKV_Step searches anew, so PrevKey holds the key of the frame
    // before.
    for (int32 i = 0; i < Scene.ObjectCount; ++i)
        if (Scene.Objects[i]) Scene.PrevKey[i] = Scene.Objects[i]->CurrentKey;
    if (Scene.Time >= Scene.End) return;
    // The clock moves before the step, so a scene with End 180 shows frame 1 on the first call and
    // frame 180 on the 180th, which then also ends it or loads the next file.
    ++Scene.Time;
    QKV_Step();
    if (Scene.Time < Scene.End) return;
    if (Scene.NextFile[0]) {
        // The argument is a buffer inside Scene that the load itself clears; QKV_Load copies it
        // first.
        QKV_Load(Scene.NextFile);
        Scene.Time = 0;
    } else {
        SceneState = 2;
        QKV_MovieLoopEnd();
    }
    FrameTimeReset();
}

void LIB_CORE::QKV_Step() {
    QKV_KeyFind();
    SCENE_HOST* host = Scene.Host;
    // Time may reach SceneLengthMax in a scene of full length, one past the last entry of
    // FrameTable.
    const int32 time = Scene.Time < SceneLengthMax ? Scene.Time : SceneLengthMax - 1;
    for (int32 i = 0; i < Scene.ObjectCount; ++i) {
        SCENE_OBJECT* o = Scene.Objects[i].get();
        if (!o) continue;
        const int32 k = o->CurrentKey;
        switch (o->Kind) {
            case SceneSound: {
                if (SceneState != 1) break;
                // Before the first event's frame no segment holds the scene
                // frame and the key search falls back to the last event:
                // that fall-back must not sound. A sound plays when the
                // scene reaches its event's frame (an event at frame 0 at
                // the first step, scene frame 1).
                const int32 held = o->Events[k].Frame <= Scene.Time ? k : -1;
                // A sound starts only when the held event changes, not on every frame the event
                // lasts.
                if (held >= 0 && held != Scene.SoundHeld[i] && host) host->SoundPlay(o->Events[held].Index);
                Scene.SoundHeld[i] = held;
                break;
            }
            case SceneQKA:
                if (i < QKA_SlotCount && Anim2D.QKA_Active[i] && Anim2D.QKA_Slots[i]) {
                    // The frame table counts in the motion the current event
                    // names: the animation plays that motion, or its clock
                    // wraps at another motion's length and stalls at frame 0.
                    // The motion first: choosing one starts it at frame 0.
                    QKA_MotionSet(Anim2D.QKA_Slots[i].get(), o->Events[k].Index);
                    Anim2D.QKA_Slots[i]->Frame = o->FrameTable[time];
                    QKV_ObjectStateUpdate(i, k, o->KeyT);
                    QKA_PositionSet(Anim2D.QKA_Slots[i].get(), o->State.Position.x, o->State.Position.y);
                }
                break;
            case SceneQKB:
                if (i < QKB_SlotCount && Anim2D.QKB_Active[i] && Anim2D.QKB_Slots[i]) {
                    QKB_MotionSet(Anim2D.QKB_Slots[i].get(), o->Events[k].Index);
                    Anim2D.QKB_Slots[i]->Frame = o->FrameTable[time];
                    QKV_ObjectStateUpdate(i, k, o->KeyT);
                    QKB_PositionSet(Anim2D.QKB_Slots[i].get(), o->State.Position.x, o->State.Position.y);
                }
                break;
            case SceneModel:
                if (MODEL3* model = Models[i].get()) {
                    model->Frame = o->FrameTable[time];
                    if (o->Events[k].Index != model->Motion) Model3_MotionSet(model, o->Events[k].Index);
                    QKV_ObjectStateUpdate(i, k, o->KeyT);
                    // The flag is taken from the current event as it is, so visibility switches at
                    // the event's frame and is not blended.
                    model->Visible = o->Events[k].Flag;
                    OBJECT* object = Objects[i].get();
                    ObjectPositionSet(object, o->State.Position.x, o->State.Position.y, o->State.Position.z);
                    ObjectQuaternionSet(object, o->State.Rotation.x, o->State.Rotation.y, o->State.Rotation.z,
                                        o->State.Rotation.w);
                    ObjectScaleSet(object, o->State.Scale.x, o->State.Scale.y, o->State.Scale.z);
                }
                break;
            case SceneCamera:
                QKV_ObjectStateUpdate(i, k, o->KeyT);
                if (host) {
                    host->CameraPositionSet(o->State.Position.x, o->State.Position.y, o->State.Position.z);
                    host->CameraTargetSet(o->State.Target.x, o->State.Target.y, o->State.Target.z);
                }
                break;
            default:
                break;
        }
    }
}

// Returns the text to show now, or null when there is none: the scene is not running, the object
// is not a caption, the event's flag is 0, or the text is empty. The pointer leads into
// Scene.Texts, so it must not be kept across a load.
const char* LIB_CORE::QKV_Caption(int32 i) const {
    if (SceneState != 1 || static_cast<uint32>(i) >= static_cast<uint32>(Scene.ObjectCount) || !Scene.Objects[i]) return nullptr;
    const SCENE_OBJECT& o = *Scene.Objects[i];
    if (o.Kind != SceneCaption) return nullptr;
    const int32 k = o.CurrentKey < 0 ? 0 : o.CurrentKey >= SceneEventMax ? SceneEventMax - 1 : o.CurrentKey;
    const int32 index = o.Events[k].Index;
    // Texts count from 1 like the sounds, so index 0 means no text.
    if (!o.Events[k].Flag || index < 1 || index >= Scene.TextCount || index >= SceneListMax) return nullptr;
    return Scene.Texts[index][0] ? Scene.Texts[index] : nullptr;
}

// Turns and scales the image about its centre, which lies at state.Position, and gives the corners
// in order round the rectangle. Half sizes 50 and 20 at (100, 100), unturned and at scale 1, give
// x 50, 150, 150, 50 and y 80, 80, 120, 120.
void SceneImageCorners(const SCENE_STATE& state, float halfWidth, float halfHeight, int32 x[4], int32 y[4]) {
    MATRIX m;
    MatrixEulerCompose(&m, state.Position.x, state.Position.y, 0, 0, 0, -state.Angles.z, state.Scale.x, state.Scale.y, 0);
    const float cx[4] = {-halfWidth, halfWidth, halfWidth, -halfWidth};
    const float cy[4] = {-halfHeight, -halfHeight, halfHeight, halfHeight};
    for (int c = 0; c < 4; ++c) {
        vec3 p;
        VectorTransform(&p, cx[c], cy[c], 0, m);
        x[c] = ScreenTruncate(p.x);
        y[c] = ScreenTruncate(p.y);
    }
}

}  // namespace QKL
