// Scene scripts (QKV): a timeline of scene objects (images, 2D animations,
// models, the camera, sounds, captions), each with up to 16 keyed events, an
// optional movie and the scene that follows. One scene at a time lives in
// LIB_CORE::Scene; its operations are the library object's (QK.QKV_Load, ...).
//
// A scene object's number is the number of every slot it uses: image handle,
// QKA slot, QKB slot, model slot and object, sound slot.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "anim/math3d.h"
#include "core/qk_types.h"

namespace QKL {

inline constexpr int32 SceneEventMax = 16;
inline constexpr int32 SceneLengthMax = 18000;
inline constexpr int32 SceneObjectMax = 256;  // the model slots, the largest table a kind drives
inline constexpr int32 SceneListMax = 16;     // sound entries and texts
inline constexpr int32 SceneTextSize = 256;

enum SCENE_KIND : int32 {
    SceneImage = 0,
    SceneQKA = 1,
    SceneQKB = 2,
    SceneModel = 4,
    SceneCamera = 5,
    SceneKind6 = 6,
    SceneSound = 8,
    SceneCaption = 9,
};

inline constexpr int32 QKV_VersionOld = 2004050;
inline constexpr int32 QKV_VersionRotation = 2006000;
inline constexpr int32 QKV_VersionNewest = 2006060;

struct SCENE_EVENT {
    int32 Frame;
    uint8 Flag;   // the object is visible while this event is current
    int32 Index;  // motion for animations and models, sound slot for sounds, text for captions
    vec3 Position;
    vec3 Angles;  // degrees; the third is the 2D rotation
    quat Rotation;
    vec3 Scale;
    float Color[4];  // r, g, b, a on 0..255
    vec3 Target;     // camera
};

struct SCENE_STATE {
    vec3 Position;
    vec3 Target;
    vec3 Angles;
    quat Rotation;
    vec3 Scale;
    float Color[4];
};

struct SCENE_OBJECT {
    char Name[SceneTextSize];
    int32 EventCount;  // 1 .. 16
    int32 Kind;
    int32 Values[3];   // stored only
    SCENE_EVENT Events[SceneEventMax];
    char Folder[SceneTextSize];
    char File[SceneTextSize];
    char Extra[SceneTextSize];
    int32 EffectMode;
    int32 CurrentKey;
    int32 NextKey;
    float KeyT;
    int32 FrameTable[SceneLengthMax];  // animation frame shown at each scene frame
    SCENE_STATE State;
};

// What a scene file holds, as read.
struct SCENE_FILE {
    int32 Version = QKV_VersionNewest;
    int32 Length = 180;
    int32 ObjectCount = 0;  // clamped to SceneObjectMax
    std::unique_ptr<SCENE_OBJECT> Objects[SceneObjectMax];
    int32 MovieFlag = 0;
    char MovieTitle[SceneTextSize] = {};
    char MovieFile[SceneTextSize] = {};
    int32 SoundCount = 0;  // entries 1 .. count - 1 are used; clamped to SceneListMax
    char SoundNames[SceneListMax][SceneTextSize] = {};
    char SoundFiles[SceneListMax][SceneTextSize] = {};
    int32 TextCount = 0;
    char Texts[SceneListMax][SceneTextSize] = {};
    int32 Value = 0;
    char NextFile[SceneTextSize] = {};
};

// What reading found beyond the content.
struct QKV_REPORT {
    bool Short = false;         // the file ended before its last field
    int32 ObjectsClaimed = 0;   // the counts the file gives, before clamping
    int32 EventsClamped = 0;    // objects whose event count was outside 1..16
    int32 SoundsClaimed = 0;
    int32 TextsClaimed = 0;
    int32 LengthClaimed = 0;
};

// A zero-filled object with the defaults of a new scene's objects.
std::unique_ptr<SCENE_OBJECT> SceneObjectMake();
// The "QKV" tag and version at the start; false when the tag is not there.
bool QKV_Peek(const uint8* data, std::size_t size, int32* version);
// Reads the body of one of the three supported versions (the tag and
// version are read again). False only for a wrong tag or an unsupported version.
bool QKV_Parse(const uint8* data, std::size_t size, SCENE_FILE& scene, QKV_REPORT* report = nullptr);

// The host operations a scene calls that live in the platform half.
class SCENE_HOST {
public:
    virtual ~SCENE_HOST() = default;
    virtual int32 ImageLoad(int32 handle, const char* path) = 0;
    virtual bool SoundLoad(int32 slot, const char* path) = 0;
    virtual bool SoundPlay(int32 slot) = 0;
    virtual int32 MoviePlay(const char* path, int32 loop) = 0;
    virtual bool MoviePlaying() const = 0;
    // Stops the looping movie of path, when that is the one still playing
    // (not one the host started since).
    virtual void MovieLoopStop(const char* path) = 0;
    virtual void CameraPositionSet(float x, float y, float z) = 0;
    virtual void CameraTargetSet(float x, float y, float z) = 0;
};

// The library's one scene.
struct SCENE {
    SCENE_HOST* Host = nullptr;  // set by the platform half; null = none of its operations run
    int32 Version = QKV_VersionNewest;
    int32 Time = 0;
    int32 Length = 180;
    int32 End = 180;
    int32 ObjectCount = 2;
    std::unique_ptr<SCENE_OBJECT> Objects[SceneObjectMax];
    int32 MovieFlag = 0;
    char MovieTitle[SceneTextSize] = {};
    char MovieFile[SceneTextSize] = {};
    int32 SoundCount = 0;
    char SoundNames[SceneListMax][SceneTextSize] = {};
    char SoundFiles[SceneListMax][SceneTextSize] = {};
    int32 TextCount = 0;
    char Texts[SceneListMax][SceneTextSize] = {};
    int32 Value = 0;
    char NextFile[SceneTextSize] = {};
    // 1 while the scene's audio-only movie loops beside it: it ends with the scene.
    int32 MovieLooping = 0;
    char BaseDir[SceneTextSize] = {};
    char File[SceneTextSize] = {};
    int32 PrevKey[SceneObjectMax] = {};
    // Per sound object: the event whose frame has come, -1 before the first.
    int32 SoundHeld[SceneObjectMax] = {};
};

// The corners of a scene image: (x, y) on the 1280 x 720 screen, in the
// order top-left, top-right, bottom-right, bottom-left, from the object's
// state and half the image's size.
void SceneImageCorners(const SCENE_STATE& state, float halfWidth, float halfHeight, int32 x[4], int32 y[4]);

}  // namespace QKL
