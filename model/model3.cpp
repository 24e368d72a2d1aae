/*
 * Builds, fills, copies and edits the in-memory model record: vertex arrays, faces, materials,
 * bones and the keyframe tracks of its motions. The constructor sets defaults but allocates no
 * vertex arrays; creation with preallocation then adds them at the given limits, along with bone
 * and material tracks. Each array travels with a count of entries in use and a capacity, and the
 * blocks allocated here hold one entry more than the capacity recorded for them. Copying either
 * reallocates the destination or checks those capacities first, so the pairs must stay in step.
 * The remaining functions measure the bounds, switch the playing motion and remove a face.
 */
#include "model/model3.h"

#include <cstdio>
#include <cstring>

namespace QKL {

// The array reference fixes the size at compile time, so text that is too long is cut to NameSize
// - 1 bytes and still ends in a terminator.
static void NameSet(char (&name)[NameSize], const char* text) {
    std::snprintf(name, NameSize, "%s", text);
}

// Every key slot gets neutral values even though KeyCount becomes 0, so a slot taken into use
// later starts from ones in its last member rather than leftovers.
static void MaterialKeysReset(MATERIAL_TRACK& track) {
    for (MATERIAL_KEY& key : track.Keys) key = MATERIAL_KEY{0, 0, 0, {1, 1, 1, 1}};
    track.KeyCount = 0;
    track.KeyIndex = 0;
    track.KeyT = 0;
}

MODEL3::MODEL3() {
    for (int32 i = 0; i < MaterialMax; ++i) {
        MATERIAL& m = Materials[i];
        std::snprintf(m.Name, NameSize, "グループ %d", static_cast<int>(i));
        m.Texture = 0;
        m.Color = color4{200, 200, 200, 255};
        m.DrawMode = DrawSmooth;
        m.Flag8 = 0;
        m.Param1 = m.Param2 = 0;
        m.Param3 = m.Param4 = 1.0f;
        m.DoubleSided = 0;
        m.Param5 = 4;
        m.MirrorX = 0;
        m.SpecularEnable = 0;
        m.Specular[0] = m.Specular[1] = m.Specular[2] = 64;
    }
    for (MOTION& motion : Motions) {
        motion.Used = 0;
        NameSet(motion.Name, "");
        motion.FrameCount = 60;
    }
    // Must follow the loop above, which clears Used and the name on every motion. A new model
    // therefore has exactly one motion in use.
    Motions[0].Used = 1;
    NameSet(Motions[0].Name, "モーション名");
    for (int32 i = 0; i < BoneMax; ++i) {
        BONE& bone = Bones[i];
        if (i == 0) NameSet(bone.Name, "親ボーン");
        else std::snprintf(bone.Name, NameSize, "ボーン_%02d", static_cast<int>(i));
        // Bone 0 also gets parent 0 and so names itself; a walk up the parents has to stop at
        // index 0 instead of waiting for a negative value.
        bone.Parent = 0;
        bone.KeyOffset = bone.Position = vec3{0, 0, 0};
        // Identity rotation; with the zero offsets and unit scale the bone starts out changing
        // nothing.
        bone.Rotation = quat{0, 0, 0, 1};
        bone.Scale = vec3{1, 1, 1};
        bone.KeyIndex = 0;
        bone.KeyT = 0;
        BonePose[i] = BONE_POSE{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
    }
}

// Allocates the four per-vertex arrays together on first use. Later calls never grow them: they
// only report whether count fits, so after a first call with 100, asking for 80 returns true and
// 120 returns false.
bool Model3_PositionsEnsure(MODEL3& model, int32 count, ARRAY_FILL fill, ARRAY_FILL normalsFill) {
    if (count < 0) return false;
    if (model.Positions) return count <= model.PositionCapacity;
    // The extra entry keeps the block non-empty for a count of 0. It is not included in
    // PositionCapacity.
    const std::size_t n = static_cast<std::size_t>(count) + 1;
    model.Positions = fill == ArrayZeroed ? PlainArrayAllocate<vec3>(n) : PlainArrayAllocateUnfilled<vec3>(n);
    model.VertexSkin =
        fill == ArrayZeroed ? PlainArrayAllocate<VERTEX_SKIN>(n) : PlainArrayAllocateUnfilled<VERTEX_SKIN>(n);
    model.DeformedPositions = PlainArrayAllocate<vec3>(n);
    model.DeformedNormals =
        normalsFill == ArrayZeroed ? PlainArrayAllocate<vec3>(n) : PlainArrayAllocateUnfilled<vec3>(n);
    model.PositionCapacity = count;
    return true;
}

// Creates the track on first request and returns the same one afterwards. The model owns it;
// motion and material are used as indexes unchecked, so the caller must keep them in range.
MATERIAL_TRACK& Model3_MaterialTrackEnsure(MODEL3& model, int32 motion, int32 material) {
    std::unique_ptr<MATERIAL_TRACK>& track = model.Motions[motion].MaterialTracks[material];
    if (!track) {
        track.reset(new MATERIAL_TRACK());
        MaterialKeysReset(*track);
    }
    return *track;
}

std::unique_ptr<MODEL3> Model3_Create(bool preallocate, int32 polygonLimit, int32 vertexMax) {
    std::unique_ptr<MODEL3> model(new MODEL3());
    // Without preallocation the vertex and face arrays and the tracks stay unallocated, and the
    // limits passed in are ignored.
    if (!preallocate) return model;

    // Filled element by element by importers and mesh operations, so every
    // array starts at the maxima the library allows.
    Model3_PositionsEnsure(*model, vertexMax);
    // Needs the skin array that the call above allocates, so the order matters.
    for (int32 i = 0; i < vertexMax; ++i) model->VertexSkin[i].AutoAssign = 1;
    ArrayEnsure(model->Normals, model->NormalCapacity, vertexMax);
    ArrayEnsure(model->Colors, model->ColorCapacity, vertexMax);
    ArrayEnsure(model->Uvs, model->UvCapacity, vertexMax);
    ArrayEnsure(model->Faces, model->FaceCapacity, polygonLimit);
    // One capacity serves all bones, so every bone's track array must hold at least this many
    // entries.
    model->BoneTrackCapacity = MotionMax;
    for (BONE& bone : model->Bones) {
        bone.Tracks.reset(new BONE_TRACK[MotionMax]);
        for (int32 m = 0; m < MotionMax; ++m) {
            BONE_TRACK& track = bone.Tracks[m];
            track.Keys = PlainArrayAllocate<BONE_KEY>(PreallocatedBoneKeys);
            for (int32 k = 0; k < PreallocatedBoneKeys; ++k)
                track.Keys[k] = BONE_KEY{0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
            // Slot 0 already counts as a key, with zero offset, identity rotation and unit scale.
            // The other slots hold the same values but are spare room.
            track.KeyCount = 1;
            track.KeyCapacity = PreallocatedBoneKeys;
        }
    }
    for (int32 m = 0; m < MotionMax; ++m)
        for (int32 t = 0; t < MaterialMax; ++t) Model3_MaterialTrackEnsure(*model, m, t);
    return model;
}

// Copies count elements of one array into another, reallocating the
// destination to count + 1 entries first when resizing.
template <class T>
static void ArrayCopy(const PLAIN_ARRAY<T>& from, PLAIN_ARRAY<T>& to, int32 count, bool resize) {
    // The new block replaces the old one, whose contents are lost. A count of 0 still allocates
    // one entry.
    if (resize) to = PlainArrayAllocate<T>(static_cast<std::size_t>(count) + 1);
    // Raw byte copy, so T must stay trivially copyable. Without resizing, destination entries past
    // count keep their old values.
    if (from && count > 0) std::memcpy(to.get(), from.get(), sizeof(T) * static_cast<std::size_t>(count));
}

// Computes the axis-aligned box around the undeformed positions. On false, lo and hi are left
// untouched.
bool Model3_Bounds(const MODEL3& m, vec3& lo, vec3& hi) {
    if (m.PositionCount <= 0 || !m.Positions) return false;
    // Starting from a real vertex avoids sentinel values: a model with the single point (2, 3, 4)
    // gives lo and hi both equal to it.
    lo = hi = m.Positions[0];
    for (int32 i = 1; i < m.PositionCount; ++i) {
        const vec3& p = m.Positions[i];
        lo = vec3{p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z};
        hi = vec3{p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z};
    }
    return true;
}

// Deep copy of s into d. Any non-zero resize gives d arrays of exactly the source's size; zero
// reuses the existing ones and returns false if, say, d has room for 100 positions and s holds
// 120. The playback state of d (Motion, Frame, MotionFinished, Animated) is not changed.
bool Model3_CopyRecord(const MODEL3& s, MODEL3& d, int32 resize) {
    const bool grow = resize != 0;
    // Without resizing, a destination too small for the source is refused
    // before anything is written.
    if (!grow && (d.PositionCapacity < s.PositionCount || d.NormalCapacity < s.NormalCount ||
                  d.ColorCapacity < s.ColorCount || d.UvCapacity < s.UvCount || d.FaceCapacity < s.FaceCount ||
                  (s.PositionCount > 0 && !d.Positions) || (s.NormalCount > 0 && !d.Normals) ||
                  (s.ColorCount > 0 && !d.Colors) || (s.UvCount > 0 && !d.Uvs) || (s.FaceCount > 0 && !d.Faces)))
        return false;

    d.Version = s.Version;
    d.FileName = s.FileName;
    d.PositionCount = s.PositionCount;
    d.NormalCount = s.NormalCount;
    d.ColorCount = s.ColorCount;
    d.UvCount = s.UvCount;
    ArrayCopy(s.Positions, d.Positions, s.PositionCount, grow);
    ArrayCopy(s.Normals, d.Normals, s.NormalCount, grow);
    ArrayCopy(s.Colors, d.Colors, s.ColorCount, grow);
    ArrayCopy(s.Uvs, d.Uvs, s.UvCount, grow);
    ArrayCopy(s.VertexSkin, d.VertexSkin, s.PositionCount, grow);
    if (grow) {
        // The deformed arrays are sized to match the new positions but not copied, so they must be
        // computed again before use.
        d.DeformedPositions = PlainArrayAllocate<vec3>(static_cast<std::size_t>(s.PositionCount) + 1);
        d.DeformedNormals = PlainArrayAllocate<vec3>(static_cast<std::size_t>(s.PositionCount) + 1);
        d.Faces = PlainArrayAllocate<FACE>(static_cast<std::size_t>(s.FaceCount) + 1);
        d.PositionCapacity = s.PositionCount;
        d.NormalCapacity = s.NormalCount;
        d.ColorCapacity = s.ColorCount;
        d.UvCapacity = s.UvCount;
        d.FaceCapacity = s.FaceCount;
    }
    for (int32 f = 0; f < s.FaceCount; ++f) {
        const FACE& from = s.Faces[f];
        FACE& to = d.Faces[f];
        to.CornerCount = from.CornerCount;
        to.Material = from.Material;
        to.FaceNormal = from.FaceNormal;
        // Stops at CornerMax even if CornerCount is larger, since Corners has no more room.
        for (int32 c = 0; c < from.CornerCount && c < CornerMax; ++c) to.Corners[c] = from.Corners[c];
    }
    d.FaceCount = s.FaceCount;

    d.TextureCount = s.TextureCount;
    for (int32 t = 0; t < s.TextureCount; ++t) d.Textures[t] = s.Textures[t];
    d.DisplacementTexture = s.DisplacementTexture;
    d.DisplacementScale = s.DisplacementScale;
    d.MaterialCount = s.MaterialCount;
    for (int32 m = 0; m < s.MaterialCount; ++m) d.Materials[m] = s.Materials[m];
    std::memcpy(d.ColorScale, s.ColorScale, sizeof d.ColorScale);
    d.RenderMode = s.RenderMode;
    // The flags the model file carries with its arrays: without them a copy
    // (mode 7's displaced model among them) of a vertex-coloured or unlit
    // model is drawn in its material colours, lit, without its outline.
    d.Lighting = s.Lighting;
    d.UseVertexColors = s.UseVertexColors;
    d.Outline = s.Outline;
    d.OutlineWidth = s.OutlineWidth;

    for (int32 m = 0; m < s.MotionCount; ++m) {
        d.Motions[m].Used = s.Motions[m].Used;
        std::memcpy(d.Motions[m].Name, s.Motions[m].Name, NameSize);
        d.Motions[m].FrameCount = s.Motions[m].FrameCount;
    }

    d.BoneCount = s.BoneCount;
    // Track arrays hold at least BoneTrackCapacity entries; a destination
    // whose arrays are shorter than the source's motions gets new ones.
    const bool tracksFit = d.BoneTrackCapacity >= s.MotionCount;
    for (int32 b = 0; b < s.BoneCount; ++b) {
        const BONE& from = s.Bones[b];
        BONE& to = d.Bones[b];
        std::memcpy(to.Name, from.Name, NameSize);
        to.Parent = from.Parent;
        d.BonePose[b] = s.BonePose[b];
        // New arrays always take MotionMax entries, whatever the source uses, and the bone's
        // previous tracks are released with the old array.
        if (!to.Tracks || !tracksFit) to.Tracks.reset(new BONE_TRACK[MotionMax]);
        for (int32 m = 0; m < s.MotionCount; ++m) {
            BONE_TRACK& track = to.Tracks[m];
            // A source bone without tracks, or a motion beyond its capacity, yields a track with
            // no keys instead of a read past the array.
            const bool haveSource = from.Tracks && m < s.BoneTrackCapacity;
            const int32 keys = haveSource ? from.Tracks[m].KeyCount : 0;
            // Keys are reallocated even when resize is zero. With 5 source keys the block holds 6,
            // KeyCount is 5 and KeyCapacity is 6.
            track.Keys = PlainArrayAllocate<BONE_KEY>(static_cast<std::size_t>(keys) + 1);
            if (keys > 0) std::memcpy(track.Keys.get(), from.Tracks[m].Keys.get(), sizeof(BONE_KEY) * keys);
            track.KeyCount = keys;
            // The room actually allocated, not the source's: a larger number
            // would let a later writer run past the block.
            track.KeyCapacity = keys + 1;
        }
    }
    // The destination's track arrays hold MotionMax entries; the source's
    // motion count is what is in use.
    d.BoneTrackCapacity = s.MotionCount;
    d.MotionCount = s.MotionCount;
    return true;
}

// Returns true only when the motion actually changes. Asking for the current one still turns
// Animated on but keeps Frame, so repeated calls do not restart playback.
bool Model3_MotionSet(MODEL3* model, int32 motion) {
    if (!model || motion < 0 || motion >= model->MotionCount) return false;
    model->Animated = 1;
    if (motion == model->Motion) return false;  // playback goes on where it is
    model->Motion = motion;
    model->Frame = 0;
    model->MotionFinished = 0;
    return true;
}

bool Model3_FaceDelete(MODEL3* model, int32 face) {
    if (!model || face < 0 || face >= model->FaceCount) return false;
    // Closes the gap while keeping the order: deleting face 1 of 5 moves faces 2, 3 and 4 to 1, 2
    // and 3. Any index held elsewhere to a later face is then one too high. Capacity is unchanged.
    for (int32 f = face; f + 1 < model->FaceCount; ++f) model->Faces[f] = model->Faces[f + 1];
    --model->FaceCount;
    return true;
}

}  // namespace QKL
