/*
 * Turns a description of meshes and materials into the bytes of a .x file. X_Write puts down the
 * 16-byte header, then Emit walks the description in file order and calls an X_EMIT, whose text or
 * binary version spells each call onto the end of the same byte vector. For the two zip forms the
 * finished plain file goes through Compress, which keeps the header and packs the rest. Counts
 * come from the vectors' sizes except the declared material count, and nothing compares one part
 * of a description with another. The two sample builders make descriptions ready to be given to
 * X_Write.
 */
#include "tools/x_write.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace QKL {

namespace {

// The structure of a file, said once and spelt by the text or binary writer.
class X_EMIT {
public:
    virtual ~X_EMIT() = default;
    virtual void Open(const char* type, const std::string& name) = 0;
    virtual void Close() = 0;
    virtual void Integers(const std::vector<uint32>& values) = 0;  // an array member
    virtual void Count(uint32 value) = 0;                          // a member of one DWORD
    virtual void Polygons(const std::vector<std::vector<uint32>>& faces) = 0;
    // perRecord says how many floats make one record. It shapes the text punctuation; the binary
    // list is flat and ignores it.
    virtual void Floats(const std::vector<float>& values, int32 perRecord) = 0;
    virtual void String(const std::string& text) = 0;
    virtual void Reference(const std::string& name) = 0;
    virtual void Templates() = 0;
};

// Copies memory as it lies, so numbers go out in the machine's own byte order. p must not point
// into out, since the insert may move the vector's storage.
void Append(std::vector<uint8>& out, const void* p, std::size_t n) {
    const uint8* c = static_cast<const uint8*>(p);
    out.insert(out.end(), c, c + n);
}

// Lines go out through Line, indented by how many objects are open, so Open and Close must pair
// up. Templates alone bypasses it.
class X_TEXT_EMIT : public X_EMIT {
public:
    explicit X_TEXT_EMIT(std::vector<uint8>& out) : Out(out) {}
    void Open(const char* type, const std::string& name) override {
        Line(std::string(type) + (name.empty() ? "" : " " + name) + " {");
        ++Depth;
    }
    void Close() override {
        --Depth;
        Line("}");
    }
    // Commas stand between the values and one semicolon ends the array: {0, 1} gives "0,1;" and an
    // empty array gives ";".
    void Integers(const std::vector<uint32>& values) override {
        std::string text;
        for (std::size_t i = 0; i < values.size(); ++i) text += std::to_string(values[i]) + (i + 1 < values.size() ? "," : "");
        Line(text + ";");
    }
    void Count(uint32 value) override { Line(std::to_string(value) + ";"); }
    // Each face is a record with its own count and a closing ";", followed by "," or, on the last,
    // ";". Two triangles give "2;", then "3;0,1,2;," and "3;0,2,3;;".
    void Polygons(const std::vector<std::vector<uint32>>& faces) override {
        Count(static_cast<uint32>(faces.size()));
        std::string text;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            text = std::to_string(faces[f].size()) + ";";
            for (std::size_t k = 0; k < faces[f].size(); ++k)
                text += std::to_string(faces[f][k]) + (k + 1 < faces[f].size() ? "," : ";");
            Line(text + (f + 1 < faces.size() ? "," : ";"));
        }
        // The closing ";" normally rides on the last face, so an empty list has to write it here,
        // after its "0;".
        if (faces.empty()) Line(";");
    }
    void Floats(const std::vector<float>& values, int32 perRecord) override {
        char number[32];
        // A lone value is a plain member, not a list, so it takes one semicolon ("20.000000;")
        // where the record path below would add a second.
        if (values.size() == 1) {
            std::snprintf(number, sizeof number, "%.6f;", static_cast<double>(values[0]));
            Line(number);
            return;
        }
        if (perRecord == 16) {
            // A matrix: one array of sixteen, in its record.
            std::string text;
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The last number takes two semicolons: one ends the array, the other the record
                // that holds it.
                std::snprintf(number, sizeof number, "%.6f%s", static_cast<double>(values[i]), i + 1 < values.size() ? "," : ";;");
                text += number;
            }
            Line(text);
            return;
        }
        // Records of perRecord members: "a;b;c;" joined by commas, the list closed by ";".
        std::string text;
        // perRecord must not be zero, and the values should fill whole records. The last record
        // stays in text so that the line after the loop can close it: two records of three end in
        // ";," and ";;". With no values the result is just ";".
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::snprintf(number, sizeof number, "%.6f;", static_cast<double>(values[i]));
            text += number;
            if ((i + 1) % static_cast<std::size_t>(perRecord) == 0) {
                if (i + 1 < values.size()) {
                    Line(text + ",");
                    text.clear();
                }
            }
        }
        Line(text + ";");
    }
    void String(const std::string& text) override { Line("\"" + text + "\";"); }
    void Reference(const std::string& name) override { Line("{ " + name + " }"); }
    void Templates() override {
        const char* text =
            "template Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n FLOAT y;\n FLOAT z;\n}\n\n"
            "template MeshFace {\n <3D82AB5F-62DA-11cf-AB39-0020AF71E433>\n DWORD nFaceVertexIndices;\n"
            " array DWORD faceVertexIndices[nFaceVertexIndices];\n}\n\n"
            "template Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n DWORD nVertices;\n"
            " array Vector vertices[nVertices];\n DWORD nFaces;\n array MeshFace faces[nFaces];\n [...]\n}\n\n"
            "template Header {\n <3D82AB43-62DA-11cf-AB39-0020AF71E433>\n WORD major;\n WORD minor;\n DWORD flags;\n}\n\n";
        Append(Out, text, std::strlen(text));
    }

private:
    // Two spaces for each open object. Open raises Depth after its line and Close lowers it before
    // the brace, so the brace lines up with the type name.
    void Line(const std::string& text) {
        const std::string line = std::string(static_cast<std::size_t>(2 * Depth), ' ') + text + "\n";
        Append(Out, line.data(), line.size());
    }
    // Held by reference: the caller's vector already has the header in it and must outlive the
    // emitter.
    std::vector<uint8>& Out;
    int32 Depth = 0;
};

// Writes a stream of 16-bit tokens, some followed by data: names, strings and lists carry a 32-bit
// length first. There is no indentation or separator to track, so no state changes between calls.
class X_BINARY_EMIT : public X_EMIT {
public:
    X_BINARY_EMIT(std::vector<uint8>& out, bool doubles) : Out(out), Doubles(doubles) {}
    void Open(const char* type, const std::string& name) override {
        Name(type);
        // An unnamed object gets no name token at all, rather than one of length zero.
        if (!name.empty()) Name(name);
        Token(10);
    }
    void Close() override { Token(11); }
    void Integers(const std::vector<uint32>& values) override {
        Token(6);
        Dword(static_cast<uint32>(values.size()));
        for (uint32 v : values) Dword(v);
    }
    // A single DWORD is a list of length one: a count of 2 becomes token 6, length 1, value 2, ten
    // bytes in all.
    void Count(uint32 value) override { Integers({value}); }
    // Counts and indexes run together in one flat list. The faces {0,1,2} and {0,2,3} become 2,
    // 3,0,1,2, 3,0,2,3, nine values; no faces give a list holding one zero.
    void Polygons(const std::vector<std::vector<uint32>>& faces) override {
        std::vector<uint32> values{static_cast<uint32>(faces.size())};
        for (const auto& f : faces) {
            values.push_back(static_cast<uint32>(f.size()));
            values.insert(values.end(), f.begin(), f.end());
        }
        Integers(values);
    }
    void Floats(const std::vector<float>& values, int32) override {
        Token(7);
        // The length counts values, not bytes, so it is the same for 4-byte and 8-byte floats. A
        // reader learns the width from the file header, which is why Doubles must agree with it.
        Dword(static_cast<uint32>(values.size()));
        for (float v : values) {
            if (Doubles) {
                const double d = v;
                Append(Out, &d, 8);
            } else {
                Append(Out, &v, 4);
            }
        }
    }
    void String(const std::string& text) override {
        Token(2);
        Dword(static_cast<uint32>(text.size()));
        Append(Out, text.data(), text.size());
        Token(20);
    }
    // The same braces as Open but with the name inside and no type before them, which marks a
    // reference and not a new object.
    void Reference(const std::string& name) override {
        Token(10);
        Name(name);
        Token(11);
    }
    void Templates() override {
        // template Header { <guid> WORD major; WORD minor; DWORD flags; }
        Token(31);
        Name("Header");
        Token(10);
        Token(5);
        const uint8 guid[16] = {0x43, 0xab, 0x82, 0x3d, 0xda, 0x62, 0xcf, 0x11, 0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33};
        Append(Out, guid, 16);
        for (const char* member : {"major", "minor", "flags"}) {
            // flags is a DWORD and the other two are WORDs, so it takes a type token of its own.
            Token(std::strcmp(member, "flags") == 0 ? 41 : 40);
            Name(member);
            Token(20);
        }
        Token(11);
    }

private:
    void Token(uint16 t) { Append(Out, &t, 2); }
    void Dword(uint32 v) { Append(Out, &v, 4); }
    void Name(const std::string& name) {
        Token(1);
        Dword(static_cast<uint32>(name.size()));
        Append(Out, name.data(), name.size());
    }
    std::vector<uint8>& Out;
    bool Doubles;
};

// Members are told apart by position, so the order of the calls matters. The name, the diffuse
// colour and the texture come from the description; the other seven floats are fixed.
void MaterialEmit(X_EMIT& e, const X_MATERIAL_DESC& m) {
    e.Open("Material", m.Name);
    e.Floats({m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a}, 4);
    e.Floats({20.0f}, 1);
    e.Floats({0.5f, 0.5f, 0.5f}, 3);
    e.Floats({0, 0, 0}, 3);
    // A nested object has to come after the material's own members.
    if (!m.Texture.empty()) {
        e.Open("TextureFilename", "");
        e.String(m.Texture);
        e.Close();
    }
    e.Close();
}

// The order of calls here is the layout of the file. It goes through X_EMIT alone, so the text and
// binary forms of one description hold the same objects in the same order, the template
// declarations apart.
void Emit(X_EMIT& e, const X_DESC& desc) {
    if (desc.Templates) e.Templates();
    if (desc.Unknown) {
        e.Open("Header", "");
        // Three members in the order the Header template declares them: major 1, minor 0, flags 1.
        e.Count(1);
        e.Count(0);
        e.Count(1);
        e.Close();
    }
    for (const X_MATERIAL_DESC& m : desc.Materials) MaterialEmit(e, m);
    int32 number = 0;
    for (const X_MESH_DESC& mesh : desc.Meshes) {
        // Names follow the position in Meshes: mesh0, mesh1 and so on, with frame_mesh0 for the
        // frame around the first.
        const std::string name = "mesh" + std::to_string(number++);
        // The frame is left open here so that the mesh nests inside it; the matching Close is at
        // the end of the loop, under the same condition.
        if (mesh.InFrame) {
            e.Open("Frame", "frame_" + name);
            e.Open("FrameTransformMatrix", "");
            e.Floats(std::vector<float>(mesh.Matrix, mesh.Matrix + 16), 16);
            e.Close();
        }
        e.Open("Mesh", name);
        e.Count(static_cast<uint32>(mesh.Positions.size()));
        std::vector<float> values;
        for (const vec3& p : mesh.Positions) values.insert(values.end(), {p.x, p.y, p.z});
        e.Floats(values, 3);
        e.Polygons(mesh.Faces);
        if (desc.Unknown) {
            e.Open("MeshFaceWraps", "");
            e.Count(0);
            e.Integers({});
            e.Close();
        }
        if (!mesh.Normals.empty()) {
            e.Open("MeshNormals", "");
            e.Count(static_cast<uint32>(mesh.Normals.size()));
            values.clear();
            for (const vec3& n : mesh.Normals) values.insert(values.end(), {n.x, n.y, n.z});
            e.Floats(values, 3);
            // These faces index Normals, not Positions, and are written as given, without a check
            // against Faces. When Normals is empty they are not written at all.
            e.Polygons(mesh.NormalFaces);
            e.Close();
        }
        if (!mesh.Uvs.empty()) {
            e.Open("MeshTextureCoords", "");
            e.Count(static_cast<uint32>(mesh.Uvs.size()));
            values.clear();
            for (const vec2& uv : mesh.Uvs) values.insert(values.end(), {uv.x, uv.y});
            e.Floats(values, 2);
            e.Close();
        }
        if (mesh.MaterialList) {
            e.Open("MeshMaterialList", "");
            e.Count(mesh.MaterialCount);
            // The attribute count is the real size of the array, while the material count before
            // it is whatever the description declares, so a test can make the latter disagree with
            // the materials that follow.
            e.Count(static_cast<uint32>(mesh.Attributes.size()));
            e.Integers(mesh.Attributes);
            for (const X_MATERIAL_DESC& m : mesh.Materials) MaterialEmit(e, m);
            for (const std::string& r : mesh.MaterialRefs) e.Reference(r);
            e.Close();
        }
        e.Close();
        if (mesh.InFrame) e.Close();
    }
}

// MSZIP: blocks of at most 32 KiB, each deflated on its own with the
// 32 KiB before it as the dictionary, behind "CK".
std::vector<uint8> Compress(const std::vector<uint8>& plain, const char* form) {
    // plain must hold at least the 16 header bytes, which stay uncompressed. The four bytes at
    // offset 8 name the form, so "xof 0303txt 0032" becomes "xof 0303tzip0032".
    std::vector<uint8> out(plain.begin(), plain.begin() + 16);
    std::memcpy(out.data() + 8, form, 4);
    // The stored size is that of the whole plain file, its 16 header bytes included.
    const uint32 total = static_cast<uint32>(plain.size());
    Append(out, &total, 4);
    z_stream z{};
    // Negative window bits ask zlib for raw deflate data, without its own header and checksum; the
    // "CK" mark takes their place.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Larger than 32 KiB can grow to when it does not compress, so a single deflate call with
    // Z_FINISH completes a block.
    std::vector<uint8> packed(70000);
    // Blocks are cut from the data after the header: a plain file of 40016 bytes gives blocks of
    // 32768 and 7232.
    for (std::size_t at = 16; at < plain.size(); at += 32768) {
        const std::size_t n = plain.size() - at < 32768 ? plain.size() - at : 32768;
        // Each block is a complete deflate stream, so the state starts afresh. The dictionary must
        // be set after this reset and before deflate is called.
        deflateReset(&z);
        if (at > 16) {
            // Measured from offset 16, so the dictionary never reaches back into the header, which
            // a reader does not get from the compressed data.
            const std::size_t window = at - 16 < 32768 ? at - 16 : 32768;
            deflateSetDictionary(&z, plain.data() + at - window, static_cast<uInt>(window));
        }
        z.next_in = const_cast<Bytef*>(plain.data() + at);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        // The uncompressed size, then the packed size with the two bytes of "CK" counted in: 1000
        // packed bytes are stored as 1002. Both fit 16 bits because a block holds at most 32768
        // bytes.
        const uint16 sizes[2] = {static_cast<uint16>(n), static_cast<uint16>(z.total_out + 2)};
        Append(out, sizes, 4);
        out.push_back('C');
        out.push_back('K');
        Append(out, packed.data(), z.total_out);
        z.total_out = 0;
    }
    deflateEnd(&z);
    return out;
}

}  // namespace

// Zip forms are first written in full as plain text or 32-bit binary, then compressed; 64-bit
// floats exist only uncompressed.
std::vector<uint8> X_Write(const X_DESC& desc, X_FORM form) {
    const bool text = form == X_FORM::Text || form == X_FORM::TextZip;
    const bool doubles = form == X_FORM::Binary64;
    std::vector<uint8> out;
    // Each header is exactly 16 characters, so the append below leaves out the terminating zero.
    const char* header = text ? "xof 0303txt 0032" : doubles ? "xof 0303bin 0064" : "xof 0303bin 0032";
    Append(out, header, 16);
    if (text) {
        X_TEXT_EMIT e(out);
        Emit(e, desc);
    } else {
        X_BINARY_EMIT e(out, doubles);
        Emit(e, desc);
    }
    if (form == X_FORM::TextZip) return Compress(out, "tzip");
    if (form == X_FORM::BinaryZip) return Compress(out, "bzip");
    return out;
}

X_DESC X_SampleQuad() {
    X_DESC d;
    X_MESH_DESC m;
    m.Positions = {{1, 2, 3}, {2, 2, 3}, {2, 3, 3}, {1, 3, 3}};
    m.Faces = {{0, 1, 2}, {0, 2, 3}};
    // Two normals for four positions, one for each face and pointing opposite ways, so a reader
    // that used position indexes for normals would get wrong results.
    m.Normals = {{0, 0, -1}, {0, 0, 1}};
    m.NormalFaces = {{0, 0, 0}, {1, 1, 1}};
    m.Uvs = {{0, 1}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.75f, 0.25f}};
    m.MaterialList = true;
    m.MaterialCount = 2;
    m.Attributes = {0, 1};
    X_MATERIAL_DESC red{"red", color4{1, 0.5f, 0, 1}, ""};
    X_MATERIAL_DESC wood{"wood", color4{1, 1, 1, 1}, "wood.bmp"};
    m.Materials = {red, wood};
    d.Meshes.push_back(m);
    return d;
}

// An odd number of faces leaves the last cell with one triangle: 5 faces make 3 cells and 12
// positions. Zero faces give a mesh with no positions that still has its material list.
X_DESC X_SampleGrid(int32 faces) {
    X_DESC d;
    d.Templates = true;
    X_MESH_DESC m;
    const int32 cells = (faces + 1) / 2;
    const int32 side = 256;
    // Every cell has four positions of its own, as exporters write meshes
    // with texture seams everywhere.
    for (int32 c = 0; c < cells; ++c) {
        // Cells fill rows of 256, so cell 300 lies at x 44, y 1.
        const float x = static_cast<float>(c % side), y = static_cast<float>(c / side);
        // Taken before the insert, so it is the index of the cell's first corner: cell 1 starts at
        // 4 and its faces are 4,5,6 and 4,6,7. Uvs and Normals grow by four as well, which lets
        // the same indexes serve all three.
        const uint32 base = static_cast<uint32>(m.Positions.size());
        m.Positions.insert(m.Positions.end(), {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0.5f}, {x, y + 1, 0.5f}});
        m.Uvs.insert(m.Uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        // The cell rises 0.5 in z over 1 in y, so its normal is (0, -0.5, 1) brought to unit
        // length.
        m.Normals.insert(m.Normals.end(), {{0, -0.447f, 0.894f}, {0, -0.447f, 0.894f}, {0, -0.447f, 0.894f}, {0, -0.447f, 0.894f}});
        m.Faces.push_back({base, base + 1, base + 2});
        m.NormalFaces.push_back({base, base + 1, base + 2});
        // One attribute for each triangle, so both halves of a cell share a material and
        // neighbouring cells in a row alternate.
        m.Attributes.push_back(static_cast<uint32>(c % 2));
        if (static_cast<int32>(m.Faces.size()) < faces) {
            m.Faces.push_back({base, base + 2, base + 3});
            m.NormalFaces.push_back({base, base + 2, base + 3});
            m.Attributes.push_back(static_cast<uint32>(c % 2));
        }
    }
    m.MaterialList = true;
    m.MaterialCount = 2;
    m.Materials = {X_MATERIAL_DESC{"skin", color4{1, 0.8f, 0.6f, 1}, "skin.png"},
                   X_MATERIAL_DESC{"plain", color4{0.5f, 0.5f, 0.5f, 1}, ""}};
    d.Meshes.push_back(m);
    return d;
}

}  // namespace QKL
