// The QKA readers and the per-frame steps of one frame animation record.
#include <cstdio>
#include <cstring>

#include "anim/motion.h"
#include "anim2d/anim2d_read.h"
#include "anim2d/qka.h"
#include "anim2d/screen_values.h"
#include "core/byte_cursor.h"
#include "core/texts.h"

namespace QKL {

PART_KEY PartKeyDefault() { return PART_KEY{0, 1, {0, 0}, 0, {1, 1}, 0, {255, 255, 255, 255}}; }

QKA::QKA() {
    Anim2D_MotionsDefault(Motions);
    // Parts 0 to 7 start with one resting key per motion (room for 8);
    // the others have no tracks until a file stores them, so a part the file
    // counts but leaves unused stays hidden there. A file replaces the tracks
    // of the parts it stores.
    for (int32 p = 0; p < QKA_PartsPreset; ++p) {
        Parts[p].Tracks.resize(MotionMax);
        for (PART_TRACK& track : Parts[p].Tracks) {
            track.KeyCount = 1;
            track.KeyCapacity = QKA_PresetKeyRoom;
            track.Keys.assign(1, PartKeyDefault());
        }
    }
}

namespace {

// As many of count keys as the bytes hold.
void TrackRead(BYTE_CURSOR& in, int32 count, PART_TRACK& track, MODEL_READ_REPORT& report) {
    Anim2D_KeysRead(in, count, track.Keys, track.KeyCount, report);
    // A stored track has no spare room, unlike the preset ones with room for 8.
    track.KeyCapacity = track.KeyCount;
}

// False means a refused count. A file that ends early returns true, and what it did not store
// keeps its default.
bool QKA_Sections2004(QKA& r, BYTE_CURSOR& in, MODEL_READ_REPORT& report) {
    int32 imageCount = 0;
    if (!in.Read(imageCount)) return true;
    if (imageCount < 0 || imageCount > QKA_ImageMax) return Anim2D_CountRefuse(report, TextLocal("画像数"), imageCount, QKA_ImageMax);
    r.ImageCount = imageCount;
    for (int32 i = 0; i < r.ImageCount; ++i) {
        // The name's length in bytes is also the length of each pivot group;
        // only its first value means anything.
        int32 length = 0;
        // in.Name consumes the length, so it is looked at beforehand. memcpy is used because the
        // bytes need not be aligned for an int32.
        const uint8* at = in.Peek(4);
        if (at) std::memcpy(&length, at, 4);
        if (!in.Name(r.ImageFiles[i])) break;
        if (length <= 0) continue;
        // Each group holds length values of 4 bytes: with a length of 12, one is read and 44 bytes
        // are skipped. The test above keeps the subtraction from wrapping, and 64 bits hold the
        // largest product.
        const uint64 rest = (static_cast<uint64>(length) - 1) * 4;
        in.Read(r.PivotX[i]);
        if (rest > in.Left()) break;
        in.Skip(static_cast<std::size_t>(rest));
        in.Read(r.PivotY[i]);
        if (rest > in.Left()) break;
        in.Skip(static_cast<std::size_t>(rest));
    }

    if (const ANIM2D_SECTION motions = Anim2D_MotionsRead(in, r.Motions, r.MotionCount, report); motions != Anim2D_SectionRead)
        return motions == Anim2D_SectionEnded;

    int32 partCount = 0;
    if (!in.Read(partCount)) return true;
    if (partCount < 0 || partCount > QKA_PartMax) return Anim2D_CountRefuse(report, TextLocal("パーツ数"), partCount, QKA_PartMax);
    r.PartCount = partCount;
    // Part 0 has no entry in the file. An unused part is stored as its flag alone, so nothing else
    // is read for it.
    for (int32 p = 1; p < r.PartCount; ++p) {
        int32 used = 0;
        if (!in.Read(used)) break;
        if (used != 1) continue;
        if (r.Version == 2004050) in.Name(r.PartNames[p]);
        in.Read(r.PartParent[p]);
        PART& part = r.Parts[p];
        // From here the part has MotionCount tracks and no longer the preset MotionMax, which is
        // why later steps compare the motion with Tracks.size() before indexing.
        part.Tracks.assign(static_cast<std::size_t>(r.MotionCount), PART_TRACK{});
        for (PART_TRACK& track : part.Tracks) {
            int32 count = 0;
            if (!in.Read(count)) break;
            TrackRead(in, count, track, report);
        }
    }
    return true;
}

bool QKA_Sections2003(QKA& r, BYTE_CURSOR& in, MODEL_READ_REPORT& report) {
    // Image 0 of this version is a placeholder without a name: the images
    // move down by one, and so do the key images.
    int32 imageCount = 0;
    if (!in.Read(imageCount)) return true;
    // The placeholder takes one place, so 33 stored images are allowed and 32 are kept.
    if (imageCount > QKA_ImageMax + 1) return Anim2D_CountRefuse(report, TextLocal("画像数"), imageCount, QKA_ImageMax + 1);
    for (int32 i = 0; i < imageCount; ++i) {
        int32 length = 0;
        if (!in.Read(length)) break;
        // Image 0 stores only its length, so no name bytes are passed over for it.
        if (length <= 0 || i == 0) continue;
        char* name = r.ImageFiles[i - 1];
        // The copy is cut but the cursor moves by the full length: a name of 300 bytes keeps 255,
        // and the next image still starts in the right place.
        const std::size_t kept = static_cast<std::size_t>(length) < NameSize - 1 ? static_cast<std::size_t>(length) : NameSize - 1;
        const uint8* bytes = in.Peek(static_cast<std::size_t>(length));
        if (!bytes) {
            in.Skip(static_cast<std::size_t>(length));
            break;
        }
        std::memcpy(name, bytes, kept);
        name[kept] = '\0';
        in.Skip(static_cast<std::size_t>(length));
    }
    r.ImageCount = imageCount > 0 ? imageCount - 1 : 0;

    in.Read(r.Motions[0].FrameCount);
    // The key count replaces the resting key of part 1, even when it is 0
    // (the part then stays hidden).
    int32 count = 0;
    if (in.Read(count)) {
        // Relies on the tracks the constructor gave to part 1, so the record must be a new one.
        PART_TRACK& track = r.Parts[1].Tracks[0];
        if (count < 0) count = 0;
        // A key here is two int32, a frame and an image. If the count says 5 and 20 bytes are
        // left, 2 keys are read. Everything else in a key comes from PartKeyDefault.
        const std::size_t fit = in.Left() / 8;
        const std::size_t taken = static_cast<std::size_t>(count) < fit ? static_cast<std::size_t>(count) : fit;
        track.Keys.assign(taken, PartKeyDefault());
        for (PART_KEY& key : track.Keys) {
            in.Read(key.Frame);
            in.Read(key.Image);
            // Follows the shift of the images: key image 3 becomes 2. 0 stays 0, so no index turns
            // negative.
            if (key.Image > 0) --key.Image;
        }
        track.KeyCount = track.KeyCapacity = static_cast<int32>(taken);
        // Stopping at the last whole key does not run the cursor past the end, so the short file
        // has to be noted here.
        if (taken < static_cast<std::size_t>(count)) report.Short = true;
    }
    r.MotionCount = 1;
    r.Motions[0].Used = 1;
    std::snprintf(r.Motions[0].Name, sizeof r.Motions[0].Name, "%s", "モーション名");
    r.PartCount = 2;
    r.PartParent[1] = 0;
    return true;
}

}  // namespace

ANIM2D_READ_RESULT QKA_Parse(QKA& record, const uint8* data, std::size_t size, MODEL_READ_REPORT& report) {
    BYTE_CURSOR in(data, size);
    char tag[3];
    in.Bytes(tag, 3);
    in.Read(record.Version);
    // Every version but 2003000 is read with the 2004 layout, so the caller must have sorted out
    // the others.
    const bool read = record.Version == 2003000 ? QKA_Sections2003(record, in, report) : QKA_Sections2004(record, in, report);
    if (in.IsShort()) report.Short = true;
    return read ? Anim2D_Read : Anim2D_Refused;
}

void QKA_KeySegmentsFind(QKA& r) {
    if (r.Motion < 0 || r.Motion >= MotionMax) return;
    const int32 frameCount = r.Motions[r.Motion].FrameCount;
    for (int32 p = 0; p < r.PartCount && p < QKA_PartMax; ++p) {
        PART& part = r.Parts[p];
        // Such a part keeps its old segment, which does no harm: QKA_PartsSample finds no track
        // either and hides it.
        if (static_cast<std::size_t>(r.Motion) >= part.Tracks.size()) continue;
        const PART_TRACK& track = part.Tracks[r.Motion];
        KeySegmentFind(
            track.KeyCount, [&track](int32 i) { return track.Keys[i].Frame; }, r.Frame, frameCount, part.KeyIndex,
            part.KeyT);
    }
}

void QKA_PartsSample(QKA& r) {
    for (int32 p = 0; p < r.PartCount && p < QKA_PartMax; ++p) {
        PART& part = r.Parts[p];
        const PART_TRACK* track =
            r.Motion >= 0 && static_cast<std::size_t>(r.Motion) < part.Tracks.size() ? &part.Tracks[r.Motion] : nullptr;
        const int32 n = track ? track->KeyCount : 0;
        // A part without keys is hidden but gets the resting transform, so its children are still
        // placed as if it stood at its origin.
        if (n == 0) {
            const PART_KEY rest = PartKeyDefault();
            part.Shown = 0;
            part.Translation = rest.Translation, part.Angle = rest.Angle, part.Scale = rest.Scale, part.Image = 0;
            for (int32 c = 0; c < 4; ++c) part.Color[c] = 255;
            continue;
        }
        // After a change of motion the index may come from a longer track; one that does not fit
        // falls back to key 0.
        const int32 k = part.KeyIndex >= 0 && part.KeyIndex < n ? part.KeyIndex : 0;
        const PART_KEY& key = track->Keys[k];
        // Visibility and image are taken from the segment's first key and hold until the next one;
        // only the values below are blended.
        part.Shown = key.Shown;
        part.Image = key.Image;
        if (n == 1) {
            part.Translation = key.Translation, part.Angle = key.Angle, part.Scale = key.Scale;
            for (int32 c = 0; c < 4; ++c) part.Color[c] = key.Color[c];
            continue;
        }
        // The neighbours wrap around, so the motion closes into a loop. With 4 keys and k = 3 the
        // curve uses keys 2, 3, 0 and 1; with 2 keys and k = 0 it uses 1, 0, 1 and 0.
        const int32 pp = k - 1 < 0 ? n - 1 : k - 1;
        const int32 q = k + 1 >= n ? 0 : k + 1;
        const int32 rr = q + 1 >= n ? 0 : q + 1;
        const PART_KEY &a = track->Keys[pp], &c = track->Keys[q], &d = track->Keys[rr];
        const float t = part.KeyT;
        part.Translation.x = CatmullRomInterpolate(a.Translation.x, key.Translation.x, c.Translation.x, d.Translation.x, t);
        part.Translation.y = CatmullRomInterpolate(a.Translation.y, key.Translation.y, c.Translation.y, d.Translation.y, t);
        // Angles are blended as plain numbers: from 350 to 10 degrees the part turns back through
        // 180, not forward across 0.
        part.Angle = CatmullRomInterpolate(a.Angle, key.Angle, c.Angle, d.Angle, t);
        part.Scale.x = CatmullRomInterpolate(a.Scale.x, key.Scale.x, c.Scale.x, d.Scale.x, t);
        part.Scale.y = CatmullRomInterpolate(a.Scale.y, key.Scale.y, c.Scale.y, d.Scale.y, t);
        // The curve can pass beyond its keys, so each channel is brought back into range.
        for (int32 ch = 0; ch < 4; ++ch)
            part.Color[ch] =
                ChannelTruncateClamp(CatmullRomInterpolate(static_cast<float>(a.Color[ch]), static_cast<float>(key.Color[ch]),
                                                           static_cast<float>(c.Color[ch]), static_cast<float>(d.Color[ch]), t));
    }
}

void QKA_ParentsResolve(const QKA& r, int32 parents[QKA_PartMax]) {
    const int32 count = r.PartCount < QKA_PartMax ? r.PartCount : QKA_PartMax;
    for (int32 j = 0; j < QKA_PartMax; ++j) parents[j] = 0;
    for (int32 j = 1; j < count; ++j) {
        const int32 parent = r.PartParent[j];
        if (parent <= 0 || parent >= count) continue;
        // Walk up at most count steps: coming back to j is a cycle through j.
        bool cycle = false;
        int32 at = parent;
        // The step limit ends a walk that falls into a cycle without j. If 1 and 2 are each
        // other's parent and 3 hangs on 1, then 1 and 2 become roots and 3 stays under 1.
        for (int32 step = 0; step < count && at > 0 && at < count; ++step) {
            if (at == j) {
                cycle = true;
                break;
            }
            at = r.PartParent[at];
        }
        if (!cycle) parents[j] = parent;
    }
}

void QKA_MatricesBuild(const QKA& r, bool identityLocal, MATRIX* local, MATRIX* world) {
    const int32 count = r.PartCount < QKA_PartMax ? r.PartCount : QKA_PartMax;
    int32 parents[QKA_PartMax];
    QKA_ParentsResolve(r, parents);
    for (int32 j = 0; j < count; ++j) {
        const PART& part = r.Parts[j];
        if (j == 0 || identityLocal) MatrixIdentity(&local[j]);
        else
            MatrixEulerCompose(&local[j], part.Translation.x, part.Translation.y, 0, 0, 0, -part.Angle, part.Scale.x,
                               part.Scale.y, 1);
    }
    // Parents first: a part's chain is at most count long once cycles are roots.
    bool done[QKA_PartMax] = {};
    for (int32 j = 0; j < count; ++j) {
        int32 chain[QKA_PartMax];
        int32 length = 0;
        // Collects the part and its ancestors up to a root or to one already done. For part 1
        // under 3 under 2 the chain is 1, 3, 2.
        for (int32 at = j; !done[at] && length < QKA_PartMax; at = parents[at]) {
            chain[length++] = at;
            if (parents[at] == 0) break;
        }
        // Worked from the far end, so world[parents[at]] is ready when it is multiplied in: 2,
        // then 3, then 1. done lets later parts reuse these results.
        for (int32 i = length - 1; i >= 0; --i) {
            const int32 at = chain[i];
            if (parents[at] == 0) MatrixCopy(&world[at], &local[at]);
            else MatrixMultiply(&world[at], local[at], world[parents[at]]);
            done[at] = true;
        }
    }
}

}  // namespace QKL
