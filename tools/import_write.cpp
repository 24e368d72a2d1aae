/*
 * Turns descriptions of LightWave and mx models into file bytes, and generates sample descriptions
 * to feed them. The LWO writer builds each chunk's body in its own vector first, because a chunk
 * states its size ahead of its data, and wraps the finished chunks in a FORM last. LWO numbers are
 * big-endian, while mx values are copied in the host's byte order. Counts and point numbers are
 * written as described, so a description can also produce a faulty file.
 */
#include "tools/import_write.h"

#include <cstring>

#include "tools/byte_write.h"

namespace QKL {

namespace {

void BigFloat(std::vector<uint8>& out, float f) {
    uint32 v;
    std::memcpy(&v, &f, 4);
    Big32(out, v);
}
// Writes exactly four bytes: a shorter tag is filled with spaces, a longer one is cut.
void Tag(std::vector<uint8>& out, const std::string& tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8>(i < static_cast<int>(tag.size()) ? tag[i] : ' '));
}
// The stated size leaves out the padding byte: a body of 5 bytes states 5 and takes 6, so the next
// chunk starts at an even offset.
void Chunk(std::vector<uint8>& out, const std::string& tag, const std::vector<uint8>& body) {
    Tag(out, tag);
    Big32(out, static_cast<uint32>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
}
// The terminator counts towards the even length: "Red" takes 4 bytes, "Blue" takes 5 and one more
// zero.
void Name(std::vector<uint8>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    if ((name.size() + 1) & 1) out.push_back(0);
}

template <class T>
void Little(std::vector<uint8>& out, T v) {
    uint8 b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

}  // namespace

LWO_SURFACE_DESC LWO_Surface(const std::string& name, bool inList) {
    LWO_SURFACE_DESC s;
    s.Name = name;
    s.InList = inList;
    return s;
}

LWO_SURFACE_DESC LWO_Surface(const std::string& name, uint8 red, uint8 green, uint8 blue, bool inList) {
    LWO_SURFACE_DESC s = LWO_Surface(name, inList);
    s.HasColor = true;
    s.Color[0] = red;
    s.Color[1] = green;
    s.Color[2] = blue;
    return s;
}

std::vector<uint8> LWO_Write(const LWO_DESC& desc) {
    std::vector<uint8> body;
    Tag(body, desc.FormType);
    for (const auto& extra : desc.ExtraChunks) Chunk(body, extra.first, extra.second);
    if (desc.WritePoints) {
        std::vector<uint8> b;
        for (const vec3& p : desc.Points) {
            BigFloat(b, p.x);
            BigFloat(b, p.y);
            BigFloat(b, p.z);
        }
        Chunk(body, "PNTS", b);
    }
    if (desc.WriteNames) {
        std::vector<uint8> b;
        for (const LWO_SURFACE_DESC& s : desc.Surfaces)
            if (s.InList) Name(b, s.Name);
        Chunk(body, "SRFS", b);
    }
    if (desc.WritePolygons) {
        std::vector<uint8> b;
        for (const LWO_POLYGON_DESC& p : desc.Polygons) {
            Big16(b, static_cast<uint16>(p.Points.size()));
            for (uint16 i : p.Points) Big16(b, i);
            // The cast keeps the bits of a negative number, so -1 is written as 0xffff. Only the
            // detail count follows it; no detail polygons are written.
            Big16(b, static_cast<uint16>(p.Surface));
            if (p.Surface < 0) Big16(b, p.DetailCount);
        }
        Chunk(body, "POLS", b);
    }
    for (const LWO_SURFACE_DESC& s : desc.Surfaces) {
        if (!s.WriteSurf) continue;
        std::vector<uint8> b;
        Name(b, s.SurfName.empty() ? s.Name : s.SurfName);
        if (s.HasColor) {
            Tag(b, "COLR");
            // Sub-chunk sizes inside SURF are 16 bits wide, unlike the 32-bit sizes Chunk writes.
            Big16(b, 4);
            b.insert(b.end(), {s.Color[0], s.Color[1], s.Color[2], 0});
        }
        Tag(b, "DIFF");  // a sub-chunk the reader passes over
        Big16(b, 2);
        Big16(b, 256);
        Chunk(body, "SURF", b);
    }
    std::vector<uint8> out;
    Tag(out, "FORM");
    // The size covers the form type and the chunks but not the 8 bytes of FORM and the size
    // itself. The sum is made in 64 bits so that a negative adjustment can be applied before the
    // cast.
    Big32(out, static_cast<uint32>(static_cast<int64>(body.size()) + desc.FormSizeAdjust));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

LWO_DESC LWO_SampleGrid(int32 cells) {
    LWO_DESC d;
    // A side of at most 255 cells keeps the point numbers below 65,536.
    const int32 side = cells < 255 ? cells : 255;
    for (int32 y = 0; y <= side; ++y)
        for (int32 x = 0; x <= side; ++x)
            d.Points.push_back(vec3{x * 0.1f, y * 0.1f, static_cast<float>((x * 7 + y * 3) % 5) * 0.01f});
    d.Surfaces = {LWO_Surface("Red", 255, 0, 0), LWO_Surface("Blue", 0, 0, 255)};
    const int32 stride = side + 1;
    // Above 255 cells a side, the polygons start over on the same grid: with 300 cells, polygon
    // 65,025 reuses cell 0.
    for (int32 c = 0; c < cells * cells; ++c) {
        const int32 cell = c % (side * side);
        const int32 x = cell % side, y = cell / side;
        const uint16 a = static_cast<uint16>(y * stride + x);
        LWO_POLYGON_DESC p;
        // The corners go round the cell. With cells = 2 the stride is 3, and cell 3 (x = 1, y = 1)
        // has a = 4 and the points 4, 5, 8, 7.
        p.Points = {a, static_cast<uint16>(a + 1), static_cast<uint16>(a + 1 + stride), static_cast<uint16>(a + stride)};
        p.Surface = static_cast<int16>(1 + (c & 1));
        d.Polygons.push_back(p);
    }
    return d;
}

// Takes the smallest square grid that holds the count, so the resize only cuts: 5 polygons need 3
// x 3 cells, of which the first 5 stay.
LWO_DESC LWO_SampleQuads(int32 polygons) {
    int32 cells = 1;
    while (cells * cells < polygons) ++cells;
    LWO_DESC d = LWO_SampleGrid(cells);
    d.Polygons.resize(static_cast<std::size_t>(polygons));
    return d;
}

std::vector<uint8> MX_Write(const MX_DESC& desc) {
    std::vector<uint8> out;
    const int32 a = desc.BlockARecords * 60 + desc.ExtraA;
    // A face takes 168 bytes: 64 for four vertices, 64 for four normals, 32 for four uvs and 8 for
    // colour, texture and material. A change to the fields written below must change this number
    // too.
    const int32 b = static_cast<int32>(desc.Faces.size()) * 168 + desc.ExtraB;
    const int32 n = static_cast<int32>(desc.Names.size()) * 16 + desc.ExtraN;
    const int32 header[8] = {0x584d, 1, a, static_cast<int32>(desc.BlockARecords), b,
                             static_cast<int32>(desc.Faces.size()), n, static_cast<int32>(desc.Names.size())};
    for (int32 v : header) Little(out, v);
    for (int32 r = 0; r < desc.BlockARecords; ++r)
        for (int32 i = 0; i < 60; ++i) out.push_back(static_cast<uint8>(r * 7 + i));
    for (const MX_FACE_DESC& f : desc.Faces) {
        for (const vec3& v : f.Vertices) {
            Little(out, v.x);
            Little(out, v.y);
            Little(out, v.z);
            Little(out, 1.0f);
        }
        for (const vec3& v : f.Normals) {
            Little(out, v.x);
            Little(out, v.y);
            Little(out, v.z);
            Little(out, 0.0f);
        }
        for (const vec2& uv : f.Uvs) {
            Little(out, uv.x);
            Little(out, uv.y);
        }
        Little(out, f.Color);
        Little(out, f.Texture);
        Little(out, f.Material);
    }
    for (const std::string& name : desc.Names) {
        // The field starts as zeros, so a name shorter than 16 bytes is padded with them.
        char field[16] = {};
        std::memcpy(field, name.data(), name.size() < 16 ? name.size() : 16);
        out.insert(out.end(), field, field + 16);
    }
    return out;
}

MX_DESC MX_SampleQuad() {
    MX_DESC d;
    d.BlockARecords = 1;
    MX_FACE_DESC f;
    const vec3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const vec2 uvs[4] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    for (int k = 0; k < 4; ++k) {
        f.Vertices[k] = corners[k];
        f.Normals[k] = vec3{0, 0, 1};
        f.Uvs[k] = uvs[k];
    }
    f.Color = 0xff8000;
    d.Faces.push_back(f);
    d.Names = {"tex"};
    return d;
}

}  // namespace QKL
