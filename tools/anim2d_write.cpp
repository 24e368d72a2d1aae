/*
 * Serialises descriptions of two 2D animation formats into byte vectors and builds small sample
 * descriptions to feed them. QKB_Write stores a skinned mesh with its bones, QKA_Write stores
 * images with a hierarchy of parts, and both append to one ANIM2D_WRITER whose Bytes they return.
 * Fields carry no tags, so the order of the Put calls is the format itself. Inconsistent
 * descriptions are written as they stand, without a check.
 */
#include "tools/anim2d_write.h"

#include <cstring>

#include "tools/byte_write.h"

namespace QKL {

namespace {

// The header and the motion table both formats share.
class ANIM2D_WRITER : public BYTE_WRITER {
public:
    void Header(const std::string& tag, int32 version) {
        // The tag goes out as bare characters, with no length or terminator.
        Bytes.insert(Bytes.end(), tag.begin(), tag.end());
        Put(version);
    }
    void Motions(const std::vector<MOTION2D_DESC>& motions) {
        Put(static_cast<int32>(motions.size()));
        for (const MOTION2D_DESC& m : motions) {
            Put(m.Used);
            // A motion whose Used is not 1 is its flag alone, yet it keeps its index and still has
            // a track in every bone or written part.
            if (m.Used != 1) continue;
            String(m.Name);
            Put(m.FrameCount);
        }
    }
};

}  // namespace

std::vector<uint8> QKB_Write(const QKB_DESC& d) {
    ANIM2D_WRITER w;
    w.Header(d.Tag, d.Version);
    // The three counts come together ahead of the arrays and are 16 bits wide, so an array of
    // 65536 entries would be counted as 0.
    w.Put(static_cast<uint16>(d.Positions.size()));
    w.Put(static_cast<uint16>(d.Colors.size()));
    w.Put(static_cast<uint16>(d.Uvs.size()));
    for (const vec2& p : d.Positions) w.Put(p);
    for (const color4& c : d.Colors) w.Put(c);
    for (const vec2& uv : d.Uvs) w.Put(uv);
    for (std::size_t i = 0; i < d.Positions.size(); ++i) {
        // Skin has no count of its own: there is one record per position. Positions beyond the end
        // of d.Skin get full weight on bone 0, and surplus skin entries are dropped.
        const VERTEX_SKIN2D s = i < d.Skin.size() ? d.Skin[i] : VERTEX_SKIN2D{0, 0, 1.0f, 0};
        w.Put(s.BoneA);
        w.Put(s.BoneB);
        w.Put(s.WeightA);
        w.Put(s.AutoAssign);
    }
    w.Put(static_cast<uint16>(d.Faces.size()));
    for (const QKB_FACE_DESC& f : d.Faces) {
        w.Put(f.Used);
        // The corner count is one byte, so a face can have at most 255 corners. Corners are
        // written even when Used is 0.
        w.Put(static_cast<uint8>(f.Corners.size()));
        for (const CORNER2D& c : f.Corners) {
            w.Put(c.Position);
            w.Put(c.Color);
            w.Put(c.Uv);
            for (int i = 0; i < 10; ++i) w.Put(static_cast<uint8>(0xCD));  // bytes the library leaves alone
        }
        w.Put(f.Material);
    }
    w.Put(static_cast<uint16>(d.Textures.size()));
    for (const QKB_TEXTURE_DESC& t : d.Textures) {
        w.Put(t.HasFile);
        // The name is present only when HasFile is 1; any other value is followed directly by the
        // next texture.
        if (t.HasFile == 1) w.String(t.FileName);
    }
    w.Put(static_cast<int32>(d.Materials.size()));
    for (const QKB_MATERIAL_DESC& m : d.Materials) {
        w.String(m.Name);
        w.Put(m.Texture);
        w.Put(m.Color);
        w.Put(m.DrawMode);
        w.Put(m.Flag8);
        w.Put(m.Param1);
        w.Put(m.Param2);
        w.Put(m.Param3);
        w.Put(m.Param4);
        w.Put(m.Param5);
    }
    w.Put(d.Lighting);
    w.Put(d.UseVertexColors);
    w.Put(d.Outline);
    w.Put(d.OutlineWidth);
    w.Motions(d.Motions);
    w.Put(static_cast<int32>(d.Bones.size()));
    for (const QKB_BONE_DESC& b : d.Bones) {
        w.String(b.Name);
        w.Put(b.Parent);
        w.Put(b.Pose.Translation);
        w.Put(b.Pose.Angle);
        w.Put(b.Pose.Scale);
        // The number of tracks is not stored, as it equals the motion count written earlier. A
        // bone with fewer tracks gets a key count of 0 for each missing one; extra tracks are left
        // out.
        for (std::size_t m = 0; m < d.Motions.size(); ++m) {
            static const std::vector<BONE_KEY2D> none;
            const std::vector<BONE_KEY2D>& keys = m < b.Tracks.size() ? b.Tracks[m] : none;
            w.Put(static_cast<int32>(keys.size()));
            for (const BONE_KEY2D& k : keys) w.Put(k);
        }
    }
    return w.Bytes;
}

std::vector<uint8> QKA_Write(const QKA_DESC& d) {
    ANIM2D_WRITER w;
    w.Header(d.Tag, d.Version);
    // This version holds a single image sequence: only the first track of the first part is
    // written, and of its keys only frame and image. Part names, pivots, positions, angles and
    // scales are lost.
    if (d.Version == 2003000) {
        // Image slot 0 is reserved and counted but has no name, so two images give a count of 3.
        // Keys therefore store Image + 1, and image 0 becomes 1.
        w.Put(static_cast<int32>(d.Images.size() + 1));
        w.Put(static_cast<int32>(0));
        for (const QKA_IMAGE_DESC& image : d.Images) w.String(image.FileName);
        w.Put(d.Motions.empty() ? 60 : d.Motions[0].FrameCount);
        const std::vector<PART_KEY> none;
        const std::vector<PART_KEY>& keys = !d.Parts.empty() && !d.Parts[0].Tracks.empty() ? d.Parts[0].Tracks[0] : none;
        w.Put(static_cast<int32>(keys.size()));
        for (const PART_KEY& k : keys) {
            w.Put(k.Frame);
            w.Put(k.Image + 1);
        }
        return w.Bytes;
    }
    w.Put(static_cast<int32>(d.Images.size()));
    for (const QKA_IMAGE_DESC& image : d.Images) {
        w.String(image.FileName);
        // A group as long as the name: the pivot first, then values no reader keeps.
        for (std::size_t i = 0; i < image.FileName.size(); ++i) w.Put(i == 0 ? image.PivotX : 7777);
        // Both groups take their length from the name, so an image with an empty name stores
        // neither pivot.
        for (std::size_t i = 0; i < image.FileName.size(); ++i) w.Put(i == 0 ? image.PivotY : 8888);
    }
    w.Motions(d.Motions);
    // The count is one above the parts that follow, because part 0 is implied and d.Parts[0] is
    // part 1. Parent uses this numbering, unlike QKB bones, where the root is an explicit entry.
    w.Put(static_cast<int32>(d.Parts.size() + 1));
    for (const QKA_PART_DESC& part : d.Parts) {
        w.Put(part.Used);
        if (part.Used != 1) continue;
        // Only version 2004050 carries part names; for other versions the parent follows the flag
        // directly.
        if (d.Version == 2004050) w.String(part.Name);
        w.Put(part.Parent);
        for (std::size_t m = 0; m < d.Motions.size(); ++m) {
            static const std::vector<PART_KEY> none;
            const std::vector<PART_KEY>& keys = m < part.Tracks.size() ? part.Tracks[m] : none;
            w.Put(static_cast<int32>(keys.size()));
            for (const PART_KEY& k : keys) w.Put(k);
        }
    }
    return w.Bytes;
}

PART_KEY PartKey(int32 frame, float x, float y, float angle, float scaleX, float scaleY, int32 image) {
    // Starting from the default key gives fields without a parameter here a defined value.
    PART_KEY key = PartKeyDefault();
    key.Frame = frame;
    key.Translation = vec2{x, y};
    key.Angle = angle;
    key.Scale = vec2{scaleX, scaleY};
    key.Image = image;
    return key;
}

QKB_DESC QKB_SampleStrip(const std::string& texture) {
    // Two bones along x: bone 1 at the strip's left end, bone 2 halfway. The
    // left half follows bone 1, the right half bone 2, the middle column both.
    QKB_DESC d;
    const float left = 0, mid = 100, right = 200, top = -20, bottom = 20;
    d.Positions = {{left, top}, {mid, top}, {right, top}, {left, bottom}, {mid, bottom}, {right, bottom}};
    d.Uvs = {{0, 0}, {0.5f, 0}, {1, 0}, {0, 1}, {0.5f, 1}, {1, 1}};
    d.Skin = {{1, 1, 1, 0}, {1, 2, 0.5f, 0}, {2, 2, 1, 0}, {1, 1, 1, 0}, {1, 2, 0.5f, 0}, {2, 2, 1, 0}};
    // Position and UV share an index because both arrays list the same six points, top row first.
    // Colour index 0 is used throughout.
    auto corner = [](uint16 i) { return CORNER2D{i, 0, i}; };
    d.Faces = {QKB_FACE_DESC{1, {corner(0), corner(1), corner(4), corner(3)}, 0},
               QKB_FACE_DESC{1, {corner(1), corner(2), corner(5), corner(4)}, 0}};
    // Texture 0 is a blank entry, so material texture 0 stands for no texture and the named file
    // is number 1.
    d.Textures = {QKB_TEXTURE_DESC{}, QKB_TEXTURE_DESC{texture.empty() ? 0 : 1, texture}};
    d.Materials[0].Texture = texture.empty() ? 0 : 1;
    d.Motions[0] = MOTION2D_DESC{1, "曲げ", 60};
    QKB_BONE_DESC root;
    root.Name = "ルート";
    QKB_BONE_DESC first;
    first.Name = "左";
    first.Pose.Translation = vec2{left, 0};
    first.Tracks = {{BONE_KEY2D{0, {0, 0}, 0, {1, 1}}}};
    QKB_BONE_DESC second;
    second.Name = "右";
    second.Parent = 1;
    // The offset is relative to bone 1, so the joint sits at x = 100, on the middle column. Its
    // track turns from 0 at frame 0 to 90 at frame 30.
    second.Pose.Translation = vec2{mid - left, 0};
    second.Tracks = {{BONE_KEY2D{0, {0, 0}, 0, {1, 1}}, BONE_KEY2D{30, {0, 0}, 90, {1, 1}}}};
    d.Bones = {root, first, second};
    return d;
}

QKA_DESC QKA_SamplePair(const std::string& parentImage, const std::string& childImage) {
    QKA_DESC d;
    d.Images = {QKA_IMAGE_DESC{parentImage, 16, 16}, QKA_IMAGE_DESC{childImage, 8, 8}};
    d.Motions[0] = MOTION2D_DESC{1, "回転", 60};
    QKA_PART_DESC parent;
    parent.Name = "親";
    // The parent moves 40 along x while turning to 90 by frame 30. The child has a single key, 64
    // along x, so any later motion of it comes from the parent.
    parent.Tracks = {{PartKey(0, 0, 0, 0), PartKey(30, 40, 0, 90)}};
    QKA_PART_DESC child;
    child.Name = "子";
    // Parent 1 is the first entry of d.Parts, while the last argument of the child's key, image 1,
    // is the second entry of d.Images.
    child.Parent = 1;
    child.Tracks = {{PartKey(0, 64, 0, 0, 1, 1, 1)}};
    d.Parts = {parent, child};
    return d;
}

}  // namespace QKL
