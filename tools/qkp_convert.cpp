/*
 * Turns a loaded model record into a description that QKP_Write can serialize, and compares two
 * records after such a file has been read back. The conversion copies pointer-and-count arrays
 * into vectors and keeps list positions unchanged, because faces, motions and bones refer to their
 * targets by number. The comparison checks the counts first, so that the later loops can index
 * both records with the counts of the first. It stops at the first mismatch and returns it as
 * text.
 */
#include "tools/qkp_convert.h"

#include <cstring>

#include "tools/text_convert.h"

namespace QKL {

QKP_DESC QKP_FromModel(const MODEL3& m) {
    QKP_DESC d;
    // Of the versions QKP_Write handles, this is the one for which it puts out displacement,
    // subdivision level and material keys.
    d.Version = 2006000;
    d.Positions.assign(m.Positions.get(), m.Positions.get() + m.PositionCount);
    d.Normals.assign(m.Normals.get(), m.Normals.get() + m.NormalCount);
    d.Colors.assign(m.Colors.get(), m.Colors.get() + m.ColorCount);
    d.Uvs.assign(m.Uvs.get(), m.Uvs.get() + m.UvCount);
    // Skin has no count of its own: it runs parallel to the positions. Without skin data the
    // vector stays empty and QKP_Write puts one zeroed entry per position.
    if (m.VertexSkin) d.Skin.assign(m.VertexSkin.get(), m.VertexSkin.get() + m.PositionCount);
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        QKP_FACE_DESC out;
        // The corner count is capped at CornerMax so that the copy never runs past the face's
        // corner array.
        out.Corners.assign(face.Corners, face.Corners + (face.CornerCount < CornerMax ? face.CornerCount : CornerMax));
        out.Material = face.Material;
        d.Faces.push_back(out);
    }
    // A new QKP_DESC already holds one default texture, which would otherwise shift every texture
    // number by one. Materials and motions are cleared below for the same reason.
    d.Textures.clear();
    for (int32 t = 0; t < m.TextureCount; ++t)
        d.Textures.push_back(QKP_TEXTURE_DESC{m.Textures[t].HasFile, m.Textures[t].FileName});
    d.DisplacementTexture = m.DisplacementTexture;
    d.DisplacementScale = m.DisplacementScale;
    d.Materials.clear();
    for (int32 i = 0; i < m.MaterialCount; ++i) {
        const MATERIAL& from = m.Materials[i];
        QKP_MATERIAL_DESC mat;
        mat.Name = from.Name;
        mat.Texture = from.Texture;
        mat.Color = from.Color;
        mat.DrawMode = from.DrawMode;
        mat.Flag8 = from.Flag8;
        mat.Param1 = from.Param1;
        mat.Param2 = from.Param2;
        mat.Param3 = from.Param3;
        mat.Param4 = from.Param4;
        mat.DoubleSided = from.DoubleSided;
        mat.Param5 = from.Param5;
        mat.MirrorX = from.MirrorX;
        mat.SpecularEnable = from.SpecularEnable;
        std::memcpy(mat.Specular, from.Specular, sizeof mat.Specular);
        d.Materials.push_back(mat);
    }
    d.Lighting = m.Lighting;
    d.UseVertexColors = m.UseVertexColors;
    d.Outline = m.Outline;
    d.OutlineWidth = m.OutlineWidth;
    d.SubdivisionLevel = m.SubdivisionLevel;
    d.Motions.clear();
    for (int32 i = 0; i < m.MotionCount; ++i) {
        const MOTION& from = m.Motions[i];
        QKP_MOTION_DESC motion;
        motion.Used = from.Used;
        motion.Name = from.Name;
        motion.FrameCount = from.FrameCount;
        // One list is pushed per material even when there is no track, so that index t in
        // MaterialKeys stays the material number.
        for (int32 t = 0; t < m.MaterialCount; ++t) {
            std::vector<MATERIAL_KEY> keys;
            if (const MATERIAL_TRACK* track = from.MaterialTracks[t].get())
                keys.assign(track->Keys, track->Keys + (track->KeyCount < MaterialKeyMax ? track->KeyCount : MaterialKeyMax));
            motion.MaterialKeys.push_back(keys);
        }
        d.Motions.push_back(motion);
    }
    for (int32 b = 0; b < m.BoneCount; ++b) {
        const BONE& from = m.Bones[b];
        QKP_BONE_DESC bone;
        bone.Name = from.Name;
        bone.Parent = from.Parent;
        // The rest pose is kept in the record's own array, parallel to Bones, not in the bone.
        bone.Pose = m.BonePose[b];
        for (int32 i = 0; i < m.MotionCount; ++i) {
            std::vector<BONE_KEY> keys;
            // The order of the tests matters: Tracks may be null, and it may be indexed only below
            // BoneTrackCapacity. With 3 motions and a capacity of 2, the third motion gets an
            // empty list, which keeps list i belonging to motion i.
            if (from.Tracks && i < m.BoneTrackCapacity && from.Tracks[i].Keys)
                keys.assign(from.Tracks[i].Keys.get(), from.Tracks[i].Keys.get() + from.Tracks[i].KeyCount);
            bone.Tracks.push_back(keys);
        }
        d.Bones.push_back(bone);
    }
    return d;
}

std::string QKP_ModelDifference(const MODEL3& a, const MODEL3& b) {
    // Gives an empty string for equal counts, otherwise a text such as "faces 12 → 10".
    auto count = [](const char* what, int32 x, int32 y) {
        return x == y ? std::string() : std::string(what) + " " + std::to_string(x) + " → " + std::to_string(y);
    };
    for (const std::string& d :
         {count("positions", a.PositionCount, b.PositionCount), count("normals", a.NormalCount, b.NormalCount),
          count("colors", a.ColorCount, b.ColorCount), count("uvs", a.UvCount, b.UvCount),
          count("faces", a.FaceCount, b.FaceCount), count("materials", a.MaterialCount, b.MaterialCount),
          count("textures", a.TextureCount, b.TextureCount), count("bones", a.BoneCount, b.BoneCount),
          count("motions", a.MotionCount, b.MotionCount)})
        if (!d.empty()) return d;
    // With no positions the pointers may be null, which memcmp must not get even for length zero.
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
    if (a.PositionCount && std::memcmp(a.Positions.get(), b.Positions.get(), sizeof(vec3) * a.PositionCount) != 0)
        return "positions differ";
    if (a.UvCount && std::memcmp(a.Uvs.get(), b.Uvs.get(), sizeof(vec2) * a.UvCount) != 0) return "uvs differ";
    for (int32 f = 0; f < a.FaceCount; ++f) {
        const FACE& x = a.Faces[f];
        const FACE& y = b.Faces[f];
        bool same = x.CornerCount == y.CornerCount && x.Material == y.Material;
        // Both corner counts are known to be equal here, so one bound serves both faces; CornerMax
        // keeps the index inside the arrays.
        for (int32 k = 0; same && k < x.CornerCount && k < CornerMax; ++k)
            same = x.Corners[k].Position == y.Corners[k].Position && x.Corners[k].Uv == y.Corners[k].Uv &&
                   x.Corners[k].Color == y.Corners[k].Color;
        if (!same) return "face " + std::to_string(f) + " differs";
    }
    for (int32 i = 0; i < a.MaterialCount; ++i) {
        const MATERIAL& x = a.Materials[i];
        const MATERIAL& y = b.Materials[i];
        // Names are compared after conversion to UTF-8, not in the form in which the records store
        // them.
        if (TextToUTF8(x.Name) != TextToUTF8(y.Name) || x.Texture != y.Texture || x.DrawMode != y.DrawMode ||
            std::memcmp(&x.Color, &y.Color, sizeof x.Color) != 0)
            return "material " + std::to_string(i) + " differs";
    }
    // A file name counts only when HasFile is set, because QKP_Write leaves the name out otherwise
    // and it could not come back.
    for (int32 t = 0; t < a.TextureCount; ++t)
        if (a.Textures[t].HasFile != b.Textures[t].HasFile ||
            (a.Textures[t].HasFile && a.Textures[t].FileName != b.Textures[t].FileName))
            return "texture " + std::to_string(t) + " differs";
    return "";
}

}  // namespace QKL
