#include <cstring>
#include <vector>

#include "anim2d/scene.h"
#include "core/byte_cursor.h"

namespace QKL {

// Events start with scale 1, colour 255 and no rotation, so fields that a kind or an older version
// does not store keep a neutral value.
std::unique_ptr<SCENE_OBJECT> SceneObjectMake() {
    std::unique_ptr<SCENE_OBJECT> object(new SCENE_OBJECT());
    object->EventCount = 5;
    for (SCENE_EVENT& e : object->Events) {
        e.Scale = vec3{1, 1, 1};
        for (float& c : e.Color) c = 255;
        e.Rotation = quat{0, 0, 0, 1};
    }
    return object;
}

bool QKV_Peek(const uint8* data, std::size_t size, int32* version) {
    if (size < 7 || std::memcmp(data, "QKV", 3) != 0) return false;
    std::memcpy(version, data + 3, 4);
    return true;
}

namespace {

// Fields of an event by the kind of its object and the file's version.
void EventRead(BYTE_CURSOR& in, SCENE_EVENT& e, int32 kind, int32 version) {
    in.Read(e.Frame);
    // Only the newest version stores the flag; events of the older ones count as switched on.
    e.Flag = 1;
    if (version == QKV_VersionNewest) in.Read(e.Flag);
    in.Read(e.Index);
    // Which fields follow depends on the kind: 0 to 4 hold position, angles, scale and colour, 5
    // holds position and target, 6 holds colour alone. Other kinds end after the index.
    if (kind >= 0 && kind <= 5) in.Read(e.Position);
    if (kind >= 0 && kind <= 4) {
        in.Read(e.Angles);
        if (version >= QKV_VersionRotation) in.Read(e.Rotation);
        in.Read(e.Scale);
    }
    if ((kind >= 0 && kind <= 4) || kind == 6) in.Read(e.Color);
    if (kind == 5) in.Read(e.Target);
}

// The strings of the file into fixed names; a list beyond its table is read past.
void NameList(BYTE_CURSOR& in, int32 count, char (*first)[SceneTextSize], char (*second)[SceneTextSize]) {
    char scratch[SceneTextSize];
    // Entry 0 is not in the file: a count of 4 means three stored entries, 1 to 3. Stopping at a
    // short cursor keeps a huge claimed count from looping on.
    for (int32 i = 1; i < count && !in.IsShort(); ++i) {
        in.Name(i < SceneListMax ? first[i] : scratch);
        if (second) in.Name(i < SceneListMax ? second[i] : scratch);
    }
}

}  // namespace

bool QKV_Parse(const uint8* data, std::size_t size, SCENE_FILE& scene, QKV_REPORT* report) {
    QKV_REPORT ignored;
    if (!report) report = &ignored;
    *report = QKV_REPORT{};
    int32 version = 0;
    if (!QKV_Peek(data, size, &version)) return false;
    if (version != QKV_VersionOld && version != QKV_VersionRotation && version != QKV_VersionNewest) return false;
    BYTE_CURSOR in(data, size);
    in.Skip(7);
    scene.Version = version;
    int32 length = 0, count = 0;
    in.Read(length);
    in.Read(count);
    report->LengthClaimed = length;
    report->ObjectsClaimed = count;
    // Frame tables hold 18000 frames; a scene plays for at least one.
    scene.Length = length < 1 ? 1 : length > SceneLengthMax ? SceneLengthMax : length;
    if (count < 0) count = 0;
    scene.ObjectCount = count < SceneObjectMax ? count : SceneObjectMax;

    // Objects past the table are read into a scratch record and dropped;
    // their kinds are kept, since each decides what the later lists hold
    // for that object.
    std::unique_ptr<SCENE_OBJECT> scratch = SceneObjectMake();
    std::vector<int32> droppedKinds;
    auto object = [&](int32 i) -> SCENE_OBJECT& {
        if (i >= SceneObjectMax) {
            const std::size_t at = static_cast<std::size_t>(i - SceneObjectMax);
            scratch->Kind = at < droppedKinds.size() ? droppedKinds[at] : 0;
            return *scratch;
        }
        if (!scene.Objects[i]) scene.Objects[i] = SceneObjectMake();
        return *scene.Objects[i];
    };
    for (int32 i = 0; i < count && !in.IsShort(); ++i) {
        SCENE_OBJECT& o = object(i);
        in.Name(o.Name);
        int32 events = 0;
        in.Read(events);
        in.Read(o.Kind);
        if (i >= SceneObjectMax) droppedKinds.push_back(o.Kind);
        for (int32& v : o.Values) in.Read(v);
        // All the events in the file are read; the object keeps its 16 first.
        const int32 kept = events < 1 ? 1 : events > SceneEventMax ? SceneEventMax : events;
        if (kept != events) ++report->EventsClamped;
        o.EventCount = kept;
        SCENE_EVENT extra{};
        for (int32 k = 0; k < events && !in.IsShort(); ++k) EventRead(in, k < SceneEventMax ? o.Events[k] : extra, o.Kind, version);
    }
    // Files before rotations were stored turn their objects by the angles
    // alone, and the scene step places models by the rotation: it is made
    // from the angles as an object's own angles turn it. Each event's
    // quaternion is taken on the side of its predecessor's, so the spline
    // between them takes the short way round.
    if (version < QKV_VersionRotation)
        for (int32 i = 0; i < scene.ObjectCount; ++i) {
            SCENE_OBJECT* o = scene.Objects[i].get();
            if (!o || o->Kind < 0 || o->Kind > 4) continue;
            for (int32 k = 0; k < o->EventCount; ++k) {
                SCENE_EVENT& e = o->Events[k];
                quat q = QuaternionFromEuler(e.Angles.x, e.Angles.y, e.Angles.z);
                if (k > 0) {
                    const quat& p = o->Events[k - 1].Rotation;
                    if (p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w < 0) q = quat{-q.x, -q.y, -q.z, -q.w};
                }
                e.Rotation = q;
            }
        }
    for (int32 i = 0; i < count && !in.IsShort(); ++i) {
        SCENE_OBJECT& o = object(i);
        if (o.Kind > 4) continue;
        in.Name(o.Folder);
        in.Name(o.File);
        in.Name(o.Extra);
        in.Read(o.EffectMode);
    }
    in.Read(scene.MovieFlag);
    if (scene.MovieFlag == 1) {
        in.Name(scene.MovieTitle);
        in.Name(scene.MovieFile);
    }
    int32 sounds = 0, texts = 0;
    in.Read(sounds);
    report->SoundsClaimed = sounds;
    NameList(in, sounds, scene.SoundNames, scene.SoundFiles);
    scene.SoundCount = sounds < 0 ? 0 : sounds > SceneListMax ? SceneListMax : sounds;
    in.Read(texts);
    report->TextsClaimed = texts;
    NameList(in, texts, scene.Texts, nullptr);
    scene.TextCount = texts < 0 ? 0 : texts > SceneListMax ? SceneListMax : texts;
    in.Read(scene.Value);
    in.Name(scene.NextFile);
    for (int32 i = 0; i < count && !in.IsShort(); ++i) {
        SCENE_OBJECT& o = object(i);
        in.Name(o.Name);
        in.Read(o.EffectMode);
    }
    report->Short = in.IsShort();
    return true;
}

}  // namespace QKL
