/*
 * Turns a model description held in plain structs into the bytes of a QKP file, and fills such
 * descriptions with sample models. Data runs one way: a caller or sample function fills a
 * QKP_DESC, QKP_Write appends its sections to one byte buffer, and FileBytesWrite stores that
 * buffer. The order of the Put calls is the file layout, so moving one changes the format. Sizes
 * and indices are not checked against each other, so an inconsistent description gives an
 * inconsistent file.
 */
#include "tools/qkp_write.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/platform.h"
#include "tools/byte_write.h"

namespace QKL {

std::vector<uint8> QKP_Write(const QKP_DESC& d) {
    BYTE_WRITER w;
    // Only these two numbers are singled out. Any other Version is stored as given and gets the
    // layout between them: 16-bit counts, with a motion section.
    const bool v2006 = d.Version == 2006000;
    const bool v2004 = d.Version == 2004002;
    w.Bytes = {'Q', 'K', 'P'};
    w.Put(d.Version);

    // Counts are 32 bits in 2006000 and 16 bits otherwise, where each array can hold at most 65535
    // elements.
    auto count = [&](std::size_t n) {
        if (v2006) w.Put(static_cast<int32>(n));
        else w.Put(static_cast<uint16>(n));
    };
    count(d.Positions.size());
    count(d.Normals.size());
    count(d.Colors.size());
    count(d.Uvs.size());
    for (const vec3& p : d.Positions) w.Put(p);
    for (const vec3& n : d.Normals) w.Put(n);
    for (const color4& c : d.Colors) w.Put(c);
    for (const vec2& uv : d.Uvs) w.Put(uv);
    // The loop runs over positions because the file stores no count for skin entries: surplus ones
    // are dropped and a short list is padded.
    for (std::size_t i = 0; i < d.Positions.size(); ++i) w.Put(i < d.Skin.size() ? d.Skin[i] : VERTEX_SKIN{});

    w.Put(static_cast<uint16>(d.Faces.size()));
    for (const QKP_FACE_DESC& face : d.Faces) {
        if (!v2006) w.Put(int32{0});
        w.Put(static_cast<uint8>(face.Corners.size()));
        for (const CORNER& c : face.Corners) {
            if (v2006) {
                w.Put(c);
            } else {
                const uint16 index[4] = {static_cast<uint16>(c.Position), static_cast<uint16>(c.Normal),
                                         static_cast<uint16>(c.Color), static_cast<uint16>(c.Uv)};
                w.Put(index);
            }
        }
        w.Put(face.Material);
    }

    w.Put(static_cast<uint16>(d.Textures.size()));
    for (const QKP_TEXTURE_DESC& t : d.Textures) {
        w.Put(t.HasFile);
        if (t.HasFile) w.String(t.FileName);
    }
    if (v2006) {
        w.Put(d.DisplacementTexture);
        w.Put(d.DisplacementScale);
    }

    w.Put(static_cast<int32>(d.Materials.size()));
    for (const QKP_MATERIAL_DESC& m : d.Materials) {
        w.String(m.Name);
        w.Put(m.Texture);
        w.Put(m.Color);
        w.Put(m.DrawMode);
        w.Put(m.Flag8);
        w.Put(m.Param1);
        w.Put(m.Param2);
        w.Put(m.Param3);
        w.Put(m.Param4);
        w.Put(m.DoubleSided);
        w.Put(m.Param5);
        w.Put(m.MirrorX);
        w.Put(m.SpecularEnable);
        w.Put(m.Specular);
    }
    w.Put(d.Lighting);
    w.Put(d.UseVertexColors);
    w.Put(d.Outline);
    w.Put(d.OutlineWidth);
    if (v2006) w.Put(d.SubdivisionLevel);

    // 2004002 files have no motion section: their one motion is the default.
    const std::size_t motions = v2004 ? 1 : d.Motions.size();
    if (!v2004) {
        w.Put(static_cast<int32>(d.Motions.size()));
        for (const QKP_MOTION_DESC& motion : d.Motions) {
            w.Put(motion.Used);
            // An unused motion is its flag alone, without keys, name or frame count. It still
            // takes up an index, so each bone below writes a track for it too.
            if (motion.Used != 1) continue;
            if (v2006)
                for (std::size_t t = 0; t < d.Materials.size(); ++t) {
                    const std::vector<MATERIAL_KEY> none;
                    const auto& keys = t < motion.MaterialKeys.size() ? motion.MaterialKeys[t] : none;
                    w.Put(static_cast<int32>(keys.size()));
                    for (const MATERIAL_KEY& key : keys) w.Put(key);
                }
            w.String(motion.Name);
            w.Put(motion.FrameCount);
        }
    }

    w.Put(static_cast<int32>(d.Bones.size()));
    for (const QKP_BONE_DESC& bone : d.Bones) {
        // A 2004002 bone is one key count and nothing else. With motions at 1, only
        // KeyCounts2004[0] is used.
        if (v2004) {
            for (std::size_t m = 0; m < motions; ++m)
                w.Put(m < bone.KeyCounts2004.size() ? bone.KeyCounts2004[m] : int32{0});
            continue;
        }
        w.String(bone.Name);
        w.Put(bone.Parent);
        w.Put(bone.Pose);
        for (std::size_t m = 0; m < motions; ++m) {
            const std::vector<BONE_KEY> none;
            const auto& keys = m < bone.Tracks.size() ? bone.Tracks[m] : none;
            w.Put(static_cast<int32>(keys.size()));
            for (const BONE_KEY& key : keys) w.Put(key);
        }
    }
    return w.Bytes;
}

bool FileBytesWrite(const char* path, const std::vector<uint8>& bytes) {
    // The platform's open: under Windows the name is the library's code page
    // on any system language, as every name the library takes.
    FILE* file = Platform::FileCreate(path);
    if (!file) return false;
    // An empty vector may have no data pointer, which fwrite must not get.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a failed write; an error while
    // flushing the last buffered bytes also gives false.
    return std::fclose(file) == 0 && ok;
}

QKP_DESC QKP_SampleCube() {
    QKP_DESC d;
    for (int i = 0; i < 8; ++i)
        d.Positions.push_back(vec3{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    d.Skin.assign(8, VERTEX_SKIN{0, 0, 1.0f, 1});
    d.Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Each row goes round one side so that (p1 - p0) x (p2 - p0) points outward. For corners 0, 2,
    // 3 that is (0, 2, 0) x (2, 2, 0) = (0, 0, -4), away from the centre.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        QKP_FACE_DESC face;
        for (int k = 0; k < 4; ++k) face.Corners.push_back(CORNER{q[k], 0, 0, k});
        d.Faces.push_back(face);
    }
    d.Materials[0].Name = "箱";
    d.Bones = {QKP_BONE_DESC{"親ボーン", 0, {}, {}, {}}, QKP_BONE_DESC{"ボーン_01", 0, {}, {}, {}}};
    return d;
}

QKP_DESC QKP_SampleSphere(float radius, int32 segments, int32 rings, float uRepeat, float vRepeat, color4 colour) {
    QKP_DESC d;
    const float pi = 3.14159265f;
    // Both loops include their end. The last column lies on column 0 but carries u = uRepeat
    // instead of 0, which keeps the texture continuous at the seam. 8 segments and 4 rings give 5
    // * 9 = 45 vertices.
    for (int32 i = 0; i <= rings; ++i)
        for (int32 j = 0; j <= segments; ++j) {
            const float lat = pi * (static_cast<float>(i) / rings - 0.5f), lon = 2 * pi * static_cast<float>(j) / segments;
            const vec3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            d.Positions.push_back(vec3{n.x * radius, n.y * radius, n.z * radius});
            d.Normals.push_back(n);
            d.Uvs.push_back(vec2{uRepeat * static_cast<float>(j) / segments, vRepeat * static_cast<float>(i) / rings});
        }
    const int32 row = segments + 1;
    for (int32 i = 0; i < rings; ++i)
        for (int32 j = 0; j < segments; ++j) {
            const int32 a = i * row + j, b = a + 1, c = a + row, e = c + 1;
            int32 k[4] = {a, c, e, b};
            // In the first ring a and b are the same pole point, in the last c and e are. Both
            // reorderings only rotate a, c, e, b, so the winding stays and a repeated point
            // becomes the fourth corner. This needs at least 2 rings.
            if (i == 0) k[0] = c, k[1] = e, k[2] = b, k[3] = a;
            if (i == rings - 1) k[0] = e, k[1] = b, k[2] = a, k[3] = c;
            QKP_FACE_DESC face;
            for (int32 c4 : k) face.Corners.push_back(CORNER{c4, c4, 0, c4});
            d.Faces.push_back(face);
        }
    d.Materials[0].Color = colour;
    d.Bones.resize(2);
    return d;
}

QKP_DESC QKP_SampleBar() {
    QKP_DESC d;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) d.Positions.push_back(vec3{j ? 0.5f : -0.5f, static_cast<float>(i) * 2.0f, 0});
    d.Skin = {{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 2, 0.5f, 0}, {1, 2, 0.5f, 0}, {2, 2, 1, 0}, {2, 2, 1, 0}};
    for (int i = 0; i < 2; ++i) {
        QKP_FACE_DESC face;
        const int b = 2 * i;
        face.Corners = {CORNER{b, 0, 0, 0}, CORNER{b + 1, 0, 0, 0}, CORNER{b + 3, 0, 0, 0}, CORNER{b + 2, 0, 0, 0}};
        d.Faces.push_back(face);
    }
    d.Materials[0].Name = "棒";
    d.Motions[0].Name = "曲げ";
    d.Motions[0].FrameCount = 60;
    // The sine and cosine of 45 degrees are equal, so the quaternion (0, 0, s, s) turns 90 degrees
    // about z. The upper bone reaches it at frame 30 and is back at 59, the last of 60 frames.
    const float s = 0.70710678f;
    QKP_BONE_DESC root{"親ボーン", 0, {}, {}, {}};
    QKP_BONE_DESC lower{"下", 0, {{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, {}, {}};
    // The offset of 2 puts this joint at the middle row of positions (y = 1 * 2.0), so the two
    // must change together.
    QKP_BONE_DESC upper{"上", 1, {{0, 2, 0}, {0, 0, 0, 1}, {1, 1, 1}}, {}, {}};
    lower.Tracks = {{BONE_KEY{0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, BONE_KEY{59, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}}};
    upper.Tracks = {{BONE_KEY{0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, BONE_KEY{30, {0, 0, 0}, {0, 0, s, s}, {1, 1, 1}},
                     BONE_KEY{59, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}}};
    d.Bones = {root, lower, upper};
    return d;
}

}  // namespace QKL
