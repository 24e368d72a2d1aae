/*
 * Serialises a QKV_DESC in one forward pass: header, objects with their events, file names, movie,
 * sounds, texts, then a closing list that goes through the objects again. The version and each
 * object's Kind together decide which event fields are written. QKV_Event also supplies the filler
 * for events that are claimed but not given. Nothing is validated, so a description can produce a
 * file that contradicts itself.
 */
#include "tools/qkv_write.h"

#include <cstring>

#include "tools/byte_write.h"

namespace QKL {

// Fields not set here, such as Angles and Target, keep what SCENE_EVENT{} gives them.
SCENE_EVENT QKV_Event(int32 frame, int32 index, vec3 position) {
    SCENE_EVENT e{};
    e.Frame = frame;
    e.Flag = 1;
    e.Index = index;
    e.Position = position;
    e.Rotation = quat{0, 0, 0, 1};
    e.Scale = vec3{1, 1, 1};
    for (float& c : e.Color) c = 255;
    return e;
}

std::vector<uint8> QKV_Write(const QKV_DESC& d) {
    BYTE_WRITER out;
    out.Bytes.insert(out.Bytes.end(), d.Tag.begin(), d.Tag.end());
    out.Put(d.Version);
    out.Put(d.Length);
    out.Put(static_cast<int32>(d.Objects.size()));
    for (const QKV_OBJECT_DESC& o : d.Objects) {
        out.String(o.Name);
        // With 2 events given and a claimed count of 5, the loop below adds 3 default events at
        // frame 0; with a claimed count of 1 the second event is left out.
        const int32 count = o.EventCountWritten >= 0 ? o.EventCountWritten : static_cast<int32>(o.Events.size());
        out.Put(count);
        out.Put(o.Kind);
        for (int32 v : o.Values) out.Put(v);
        for (int32 k = 0; k < count; ++k) {
            const SCENE_EVENT e = k < static_cast<int32>(o.Events.size()) ? o.Events[k] : QKV_Event(0);
            out.Put(e.Frame);
            if (d.Version == QKV_VersionNewest) out.Put(e.Flag);
            out.Put(e.Index);
            // Kinds 0 to 4 carry position, angles, scale and colour, kind 5 position and target,
            // kind 6 colour alone.
            if (o.Kind >= 0 && o.Kind <= 5) out.Put(e.Position);
            if (o.Kind >= 0 && o.Kind <= 4) {
                out.Put(e.Angles);
                if (d.Version >= QKV_VersionRotation) out.Put(e.Rotation);
                out.Put(e.Scale);
            }
            if ((o.Kind >= 0 && o.Kind <= 4) || o.Kind == 6) out.Put(e.Color);
            if (o.Kind == 5) out.Put(e.Target);
        }
    }
    for (const QKV_OBJECT_DESC& o : d.Objects) {
        if (o.Kind > 4) continue;
        out.String(o.Folder);
        out.String(o.File);
        out.String(o.Extra);
        out.Put(o.EffectMode);
    }
    out.Put(d.MovieFlag);
    if (d.MovieFlag == 1) {
        out.String(d.MovieTitle);
        out.String(d.MovieFile);
    }
    // The count includes the unwritten entry 0, so 3 sounds write 4, but an empty list writes 0
    // and not 1.
    out.Put(static_cast<int32>(d.Sounds.empty() ? 0 : d.Sounds.size() + 1));
    for (const auto& s : d.Sounds) {
        out.String(s.first);
        out.String(s.second);
    }
    out.Put(static_cast<int32>(d.Texts.empty() ? 0 : d.Texts.size() + 1));
    for (const std::string& t : d.Texts) out.String(t);
    out.Put(d.Value);
    out.String(d.NextFile);
    for (const QKV_OBJECT_DESC& o : d.Objects) {
        out.String(o.FinalName.empty() ? o.Name : o.FinalName);
        out.Put(o.FinalEffectMode >= 0 ? o.FinalEffectMode : o.EffectMode);
    }
    return out.Bytes;
}

}  // namespace QKL
