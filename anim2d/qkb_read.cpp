// The QKB reader and the per-frame steps of one bone animation record.
#include <cstdio>
#include <cstring>

#include "anim/motion.h"
#include "anim2d/anim2d_read.h"
#include "anim2d/qkb.h"
#include "core/byte_cursor.h"
#include "core/texts.h"

namespace QKL {

namespace {

// Forces a corner index into its list and counts each replacement, so index 7 in a list of 5
// becomes 0 and adds one to IndicesClamped. Index 0 into an empty list is returned uncounted, so
// the result alone does not prove that element 0 exists.
uint16 IndexClamp(uint16 index, uint16 count, MODEL_READ_REPORT& report) {
    if (index < count || (count == 0 && index == 0)) return index;
    ++report.IndicesClamped;
    return 0;
}

// Reads the sections in file order straight into the record. A file that ends at a count returns
// true and leaves the later sections at their defaults; false is for a refused count, which
// QKB_Parse turns into Anim2D_Refused. Each count is checked before it is stored or used to index
// a fixed array.
bool QKB_Sections(QKB& r, BYTE_CURSOR& in, MODEL_READ_REPORT& report) {
    char tag[3];
    in.Bytes(tag, 3);
    in.Read(r.Version);
    uint16 counts[3] = {};
    if (!in.Read(counts[0]) || !in.Read(counts[1]) || !in.Read(counts[2])) return true;
    r.PositionCount = counts[0], r.ColorCount = counts[1], r.UvCount = counts[2];
    r.Positions.assign(r.PositionCount, vec2{0, 0});
    r.Colors.assign(r.ColorCount, color4{0, 0, 0, 0});
    r.Uvs.assign(r.UvCount, vec2{0, 0});
    // A vertex whose skin entry is not in the file keeps bone 0 at full weight. Bone 0 has
    // identity matrices, so such a vertex stays at its rest position.
    r.VertexSkin.assign(r.PositionCount, VERTEX_SKIN2D{0, 0, 1.0f, 0});
    // (An empty list has no storage to hand the cursor.)
    if (!r.Positions.empty()) in.BytesPartial(r.Positions.data(), r.Positions.size() * sizeof(vec2));
    if (!r.Colors.empty()) in.BytesPartial(r.Colors.data(), r.Colors.size() * sizeof(color4));
    if (!r.Uvs.empty()) in.BytesPartial(r.Uvs.data(), r.Uvs.size() * sizeof(vec2));
    for (VERTEX_SKIN2D& s : r.VertexSkin) {
        in.Read(s.BoneA);
        in.Read(s.BoneB);
        in.Read(s.WeightA);
        in.Read(s.AutoAssign);
    }

    uint16 faceCount = 0;
    if (!in.Read(faceCount)) return true;
    r.Faces.assign(faceCount, FACE2D{});
    r.FaceCount = faceCount;
    for (FACE2D& f : r.Faces) {
        in.Read(f.Used);
        in.Read(f.CornerCount);
        // This must come before the corner loop, because Corners is a fixed array of CornerMax
        // entries and the count comes from the file.
        if (f.CornerCount > CornerMax) return Anim2D_CountRefuse(report, TextLocal("面の頂点数"), f.CornerCount, CornerMax);
        for (int32 c = 0; c < f.CornerCount; ++c) {
            CORNER2D& corner = f.Corners[c];
            in.Read(corner.Position);
            in.Read(corner.Color);
            in.Read(corner.Uv);
            // A corner takes 16 bytes in the file: three 16-bit indices and these ten bytes, which
            // are not kept but must be passed to reach the next corner.
            in.Skip(10);
            corner.Position = IndexClamp(corner.Position, r.PositionCount, report);
            corner.Color = IndexClamp(corner.Color, r.ColorCount, report);
            corner.Uv = IndexClamp(corner.Uv, r.UvCount, report);
        }
        in.Read(f.Material);
    }
    // Gives the deformed list its full size and the rest positions as first values; QKB_Deform
    // writes only as many entries as this list already has.
    r.DeformedPositions = r.Positions;

    uint16 textureCount = 0;
    if (!in.Read(textureCount)) return true;
    if (textureCount > TextureMax) return Anim2D_CountRefuse(report, TextLocal("テクスチャ数"), textureCount, TextureMax);
    r.TextureCount = textureCount;
    for (int32 t = 0; t < r.TextureCount; ++t) {
        TEXTURE_REF2D& texture = r.Textures[t];
        in.Read(texture.HasFile);
        if (texture.HasFile == 1) in.Name(texture.FileName);
    }

    int32 materialCount = 0;
    if (!in.Read(materialCount)) return true;
    // This count is a signed 32-bit value, unlike the 16-bit texture count, so it needs the test
    // below zero as well.
    if (materialCount < 0 || materialCount > MaterialMax) return Anim2D_CountRefuse(report, TextLocal("マテリアル数"), materialCount, MaterialMax);
    r.MaterialCount = materialCount;
    for (int32 i = 0; i < r.MaterialCount; ++i) {
        MATERIAL2D& m = r.Materials[i];
        in.Name(m.Name);
        in.Read(m.Texture);
        in.Read(m.Color);
        in.Read(m.DrawMode);
        in.Read(m.Flag8);
        in.Read(m.Param1);
        in.Read(m.Param2);
        in.Read(m.Param3);
        in.Read(m.Param4);
        in.Read(m.Param5);
    }

    in.Read(r.Lighting);
    in.Read(r.UseVertexColors);
    in.Read(r.Outline);
    in.Read(r.OutlineWidth);

    // The motions have to be read before the bones, since MotionCount sets how many tracks are
    // read for each bone. A section that merely ended early still counts as read; any other
    // failure refuses the file.
    if (const ANIM2D_SECTION motions = Anim2D_MotionsRead(in, r.Motions, r.MotionCount, report); motions != Anim2D_SectionRead)
        return motions == Anim2D_SectionEnded;

    int32 boneCount = 0;
    if (!in.Read(boneCount)) return true;
    if (boneCount < 0 || boneCount > BoneMax) return Anim2D_CountRefuse(report, TextLocal("ボーン数"), boneCount, BoneMax);
    r.BoneCount = boneCount;
    r.BoneTrackCapacity = r.MotionCount;
    for (int32 j = 0; j < r.BoneCount; ++j) {
        BONE2D& bone = r.Bones[j];
        BONE_POSE2D& pose = r.BonePose[j];
        in.Name(bone.Name);
        in.Read(bone.Parent);
        in.Read(pose.Translation);
        in.Read(pose.Angle);
        in.Read(pose.Scale);
        bone.Tracks.assign(static_cast<std::size_t>(r.MotionCount), BONE_TRACK2D{});
        for (BONE_TRACK2D& track : bone.Tracks) {
            int32 count = 0;
            // The tracks not reached keep KeyCount 0, which QKB_BonesSample treats as no movement.
            if (!in.Read(count)) break;
            Anim2D_KeysRead(in, count, track.Keys, track.KeyCount, report);
            track.KeyCapacity = track.KeyCount;
        }
    }
    return true;
}

}  // namespace

QKB::QKB() { Anim2D_MotionsDefault(Motions); }

// The version sits at the unaligned offset 3, hence the memcpy. With 5 bytes the tag is filled but
// the version is 0. The caller's tag needs room for four characters.
int32 Anim2D_HeaderPeek(const uint8* data, std::size_t size, char tag[4]) {
    tag[0] = '\0';
    if (size < 3 || !data) return 0;
    std::memcpy(tag, data, 3);
    tag[3] = '\0';
    if (size < 7) return 0;
    int32 version = 0;
    std::memcpy(&version, data + 3, 4);
    return version;
}

// A refusal leaves the record partly filled with the sections read before it. Short is only set
// here, not cleared, so a report used for several files keeps it.
ANIM2D_READ_RESULT QKB_Parse(QKB& record, const uint8* data, std::size_t size, MODEL_READ_REPORT& report) {
    BYTE_CURSOR in(data, size);
    const bool read = QKB_Sections(record, in, report);
    if (in.IsShort()) report.Short = true;
    return read ? Anim2D_Read : Anim2D_Refused;
}

// Stores KeyIndex and KeyT in each bone, where QKB_BonesSample picks them up, so it has to run
// first whenever Frame or Motion changes. A bone with no track for the motion keeps its old
// values.
void QKB_KeySegmentsFind(QKB& r) {
    if (r.Motion < 0 || r.Motion >= MotionMax) return;
    const int32 frameCount = r.Motions[r.Motion].FrameCount;
    for (int32 j = 0; j < r.BoneCount && j < BoneMax; ++j) {
        BONE2D& bone = r.Bones[j];
        if (static_cast<std::size_t>(r.Motion) >= bone.Tracks.size()) continue;
        const BONE_TRACK2D& track = bone.Tracks[r.Motion];
        KeySegmentFind(
            track.KeyCount, [&track](int32 i) { return track.Keys[i].Frame; }, r.Frame, frameCount, bone.KeyIndex,
            bone.KeyT);
    }
}

void QKB_BonesSample(QKB& r) {
    for (int32 j = 0; j < r.BoneCount && j < BoneMax; ++j) {
        BONE2D& bone = r.Bones[j];
        float* s = bone.Sampled;
        const BONE_TRACK2D* track =
            r.Motion >= 0 && static_cast<std::size_t>(r.Motion) < bone.Tracks.size() ? &bone.Tracks[r.Motion] : nullptr;
        const int32 n = track ? track->KeyCount : 0;
        if (n == 0) {
            // Zero offsets and a scale of 1 leave the bone at its rest translation, unturned and
            // unscaled by keys.
            s[0] = 0, s[1] = 0, s[2] = 0, s[3] = 1, s[4] = 1;
            continue;
        }
        auto values = [&track](int32 i, float out[5]) {
            const BONE_KEY2D& key = track->Keys[i];
            out[0] = key.Translation.x, out[1] = key.Translation.y, out[2] = key.Angle;
            out[3] = key.Scale.x, out[4] = key.Scale.y;
        };
        if (n == 1) {
            values(0, s);
            continue;
        }
        // KeyIndex belongs to the bone, not to the track, so a value outside this track's keys
        // falls back to 0 before it is used as an index.
        const int32 k = bone.KeyIndex >= 0 && bone.KeyIndex < n ? bone.KeyIndex : 0;
        // The four keys of the spline wrap round the track so that the motion loops smoothly. With
        // 4 keys and k = 3, p is 2, q is 0 and rr is 1.
        const int32 p = k - 1 < 0 ? n - 1 : k - 1;
        const int32 q = k + 1 >= n ? 0 : k + 1;
        const int32 rr = q + 1 >= n ? 0 : q + 1;
        float vp[5], vk[5], vq[5], vr[5];
        values(p, vp), values(k, vk), values(q, vq), values(rr, vr);
        for (int32 c = 0; c < 5; ++c) s[c] = CatmullRomInterpolate(vp[c], vk[c], vq[c], vr[c], bone.KeyT);
    }
}

namespace {

// Each bone after its parent, parents with lower numbers only: a bone whose
// parent comes later keeps its own transform.
void ParentsChain(const QKB& r, MATRIX* m) {
    // Ascending i means m[i] already includes its own parents when its children are multiplied by
    // it. With bone 1 under 0 and bone 2 under 1, pass 0 completes m[1] and pass 1 uses it for
    // m[2]. The loops run to BoneMax, so m must hold that many matrices.
    for (int32 i = 0; i < BoneMax - 1; ++i)
        for (int32 k = i + 1; k < BoneMax; ++k)
            if (r.Bones[k].Parent == i) MatrixMultiply(&m[k], m[k], m[i]);
}

}  // namespace

// Needs Sampled from QKB_BonesSample. The keyed translation is added to the rest translation,
// while angle and scale come from the keys alone. Bone 0 stays the identity whatever its keys say.
void QKB_PoseMatricesBuild(const QKB& r, MATRIX* pose) {
    for (int32 j = 0; j < r.BoneCount && j < BoneMax; ++j) {
        const float* s = r.Bones[j].Sampled;
        if (j == 0) MatrixIdentity(&pose[0]);
        else
            MatrixEulerCompose(&pose[j], r.BonePose[j].Translation.x + s[0], r.BonePose[j].Translation.y + s[1], 0, 0, 0,
                               -s[2], s[3], s[4], 1);
    }
    ParentsChain(r, pose);
}

// Depends only on the rest pose and the parents, so the result does not change with the frame.
void QKB_BindMatricesBuild(const QKB& r, MATRIX* bind) {
    for (int32 j = 0; j < r.BoneCount && j < BoneMax; ++j) {
        const BONE_POSE2D& rest = r.BonePose[j];
        if (j == 0) MatrixIdentity(&bind[0]);
        else MatrixEulerCompose(&bind[j], rest.Translation.x, rest.Translation.y, 0, 0, 0, rest.Angle, rest.Scale.x, rest.Scale.y, 1);
    }
    ParentsChain(r, bind);
}

void QKB_Deform(QKB& r, const MATRIX* bind, const MATRIX* pose) {
    MATRIX identity;
    MatrixIdentity(&identity);
    // NOTE: a bone the record does not hold (at or past BoneCount, or past
    // the 128 matrices) has no matrices of this frame: it stays where it is.
    auto follow = [&](uint16 bone, vec2 v) {
        const bool held = bone < r.BoneCount && bone < BoneMax;
        const MATRIX& b = held ? bind[bone] : identity;
        const MATRIX& p = held ? pose[bone] : identity;
        vec3 rest, moved;
        // Only the bone's rest origin is taken from the bind matrix; the vertex offset from it
        // then goes through the pose matrix. A vertex at (110, 50) on a bone resting at (100, 50)
        // has offset (10, 0), and lands at (210, 50) if the pose only moves the bone to (200, 50).
        VectorTransform(&rest, 0, 0, 0, b);
        VectorTransform(&moved, v.x - rest.x, v.y - rest.y, 0, p);
        return vec2{moved.x, moved.y};
    };
    const std::size_t count = r.Positions.size() < r.DeformedPositions.size() ? r.Positions.size() : r.DeformedPositions.size();
    for (std::size_t i = 0; i < count && i < r.VertexSkin.size(); ++i) {
        const VERTEX_SKIN2D& skin = r.VertexSkin[i];
        const vec2 a = follow(skin.BoneA, r.Positions[i]);
        // Weights of exactly 0 or 1, or outside that range, follow bone A alone. With WeightA
        // 0.75, a.x 100 and b.x 140, the blend gives 100 + 0.25 * 40 = 110.
        if (skin.WeightA > 0 && skin.WeightA < 1) {
            const vec2 b = follow(skin.BoneB, r.Positions[i]);
            r.DeformedPositions[i] = vec2{a.x + (1 - skin.WeightA) * (b.x - a.x), a.y + (1 - skin.WeightA) * (b.y - a.y)};
        } else {
            r.DeformedPositions[i] = a;
        }
    }
}

}  // namespace QKL
