/*
 * Reads mx models in three steps over one layout: the header's block sizes become offsets and
 * record counts, the names become texture references, and the face records become a model. The
 * layout points into the caller's bytes instead of copying the faces, so those bytes must stay
 * alive until MX_Build returns. MX_Load runs the steps in order and loads the images before the
 * build, because the build divides pixel coordinates by the sizes the references hold. Blocks cut
 * off by the end of the file or over the record limits are read in part and reported.
 */
#include "import/mx_read.h"

#include <cstdio>
#include <cstring>

#include "core/byte_cursor.h"
#include "core/lib_core.h"
#include "import/import_kit.h"

namespace QKL {

namespace {

// The size a texture coordinate is divided by when its texture did not load.
constexpr int32 MissingTextureSide = 32;

// Records of recordSize inside [offset, size), the whole ones.
std::size_t RecordsInFile(uint64 offset, std::size_t size, std::size_t recordSize) {
    // Comparing first keeps the unsigned subtraction from wrapping when a block would start past
    // the end. With size 400, offset 32 and recordSize 168, 368 / 168 gives 2 whole records.
    return offset < size ? (size - static_cast<std::size_t>(offset)) / recordSize : 0;
}

}  // namespace

bool MX_LayoutRead(const uint8* data, std::size_t size, MX_LAYOUT& layout, MODEL_READ_REPORT& report) {
    int32 header[8] = {};
    BYTE_CURSOR cursor(data, size);
    if (!cursor.Bytes(header, sizeof header)) {
        report.Refusal = "32 バイトのヘッダーより短いファイルです";
        return false;
    }
    // Negative sizes hold no records.
    const std::size_t a = header[2] > 0 ? static_cast<std::size_t>(header[2]) / 60 : 0;
    const std::size_t b = header[4] > 0 ? static_cast<std::size_t>(header[4]) / 168 : 0;
    const std::size_t n = header[6] > 0 ? static_cast<std::size_t>(header[6]) / 16 : 0;
    // Offsets of up to 2^32 + 32: 64 bits, for the 32-bit build too.
    const uint64 faceStart = 32 + 60 * static_cast<uint64>(a);
    // Both starts use the header's counts, not the counts read, so the limits applied below do not
    // move the names. Sizes of 120 and 336 bytes give a = 2 and b = 2, hence faceStart 152 and
    // nameStart 488. The remainder of a size that is no multiple of its record is ignored.
    const uint64 nameStart = faceStart + 168 * static_cast<uint64>(b);
    bool cut = false;
    if (a > RecordsInFile(32, size, 60)) cut = true;

    std::size_t faces = b;
    const std::size_t facesThere = RecordsInFile(faceStart, size, 168);
    if (faces > facesThere) {
        faces = facesThere;
        cut = true;
    }
    if (faces > static_cast<std::size_t>(MxFaceRecords)) {
        ReportNote(report, "面 %lld 個のうち最初の %lld 個を読みます", static_cast<long long>(faces), static_cast<long long>(MxFaceRecords));
        faces = MxFaceRecords;
    }
    // A positive count means faceStart is below size, so the narrowing loses nothing. With no
    // faces the pointer is null and MX_Build's loops do not touch it.
    layout.Faces = faces ? data + static_cast<std::size_t>(faceStart) : nullptr;
    layout.FaceCount = static_cast<int32>(faces);

    std::size_t names = n;
    const std::size_t namesThere = RecordsInFile(nameStart, size, 16);
    if (names > namesThere) {
        names = namesThere;
        cut = true;
    }
    if (names > static_cast<std::size_t>(MxNameRecords)) {
        ReportNote(report, "テクスチャ名 %lld 個のうち最初の %lld 個を読みます", static_cast<long long>(names), static_cast<long long>(MxNameRecords));
        names = MxNameRecords;
    }
    layout.Names.clear();
    for (std::size_t i = 0; i < names; ++i) {
        const char* field = reinterpret_cast<const char*>(data + static_cast<std::size_t>(nameStart) + 16 * i);
        std::size_t length = 0;
        while (length < 16 && field[length]) ++length;
        // The explicit length matters for a name that fills all 16 bytes and has no terminator.
        // Empty names are stored too, which keeps the numbering.
        layout.Names.emplace_back(field, length);
    }
    if (cut) report.Short = true;
    return true;
}

void MX_TexturesName(MODEL3& model, const MX_LAYOUT& layout, MODEL_READ_REPORT& report) {
    // Reference i + 1 belongs to name i, so a face's texture number t picks
    // reference t + 1 whatever names before it are empty.
    int32 names = static_cast<int32>(layout.Names.size());
    if (names > TextureMax - 1) {
        ReportNote(report, "テクスチャ名 %lld 個のうち最初の %lld 個をテクスチャにします", static_cast<long long>(names), static_cast<long long>(TextureMax - 1));
        names = TextureMax - 1;
    }
    for (int32 i = 0; i < names; ++i) {
        TEXTURE_REF& t = model.Textures[i + 1];
        // The reset comes before the test for an empty name, so a reference without a name does
        // not keep an earlier file.
        t = TEXTURE_REF{};
        if (layout.Names[static_cast<std::size_t>(i)].empty()) continue;
        t.HasFile = 1;
        t.FileName = layout.Names[static_cast<std::size_t>(i)] + ".bmp";
    }
    model.TextureCount = static_cast<int16>(1 + names);
}

void MX_Build(MODEL3& model, const MX_LAYOUT& layout, int32 vertexMax, int32 polygonLimit,
              MODEL_READ_REPORT& report) {
    // The material count covers every number a face uses (as a Metasequoia
    // model's does), not only the names; faces whose number cannot be kept
    // (negative, 128 or more) share a material of their own after the
    // others, so they never change a real material's texture.
    auto materialOf = [&](int32 f) {
        int16 material = 0;
        // The material number is the record's last two bytes: 64 for positions, 64 for normals, 32
        // for coordinates, 4 for the colour and 2 for the texture come to 166. memcpy reads it
        // whatever its alignment.
        std::memcpy(&material, layout.Faces + 168 * static_cast<std::size_t>(f) + 166, sizeof material);
        return static_cast<int32>(material);
    };
    int32 materials = layout.Names.empty() ? 1 : static_cast<int32>(layout.Names.size());
    if (materials > MaterialMax) materials = MaterialMax;
    bool unkept = false;
    for (int32 f = 0; f < layout.FaceCount; ++f) {
        const int32 m = materialOf(f);
        if (m < 0 || m >= MaterialMax) unkept = true;
        else if (m + 1 > materials) materials = m + 1;
    }
    int32 spare = -1;  // the unkept numbers' material; -1 when all 128 are taken
    // The spare takes the next free index: after 6 materials it is 6 and the count becomes 7.
    if (unkept && materials < MaterialMax) spare = materials++;
    MODEL_BUILD build(vertexMax, polygonLimit);
    const std::size_t corners = 4 * static_cast<std::size_t>(layout.FaceCount);
    build.Reserve(corners, static_cast<std::size_t>(layout.FaceCount), corners, corners);
    std::vector<vec3> normals;
    normals.reserve(corners);
    int32 materialsClamped = 0, materialsDropped = 0, texturesMissing = 0;
    for (int32 f = 0; f < layout.FaceCount; ++f) {
        BYTE_CURSOR record(layout.Faces + 168 * static_cast<std::size_t>(f), 168);
        float v[4][4], nrm[4][4], uv[4][2];
        uint32 colour = 0;
        int16 texture = 0, material = 0;
        record.Bytes(v, sizeof v);
        record.Bytes(nrm, sizeof nrm);
        record.Bytes(uv, sizeof uv);
        record.Read(colour);
        record.Read(texture);
        record.Read(material);
        // Tested before anything is added, so a face goes in with all four corners or not at all.
        // The first one over a limit ends the loop, and the note counts it with the rest.
        if (build.PositionCount() + 4 > vertexMax || build.FaceCount() >= polygonLimit) {
            ReportNote(report, "上限を超えた面 %lld 個を読みませんでした", static_cast<long long>(layout.FaceCount - f));
            break;
        }

        int32 m = material;
        if (m < 0 || m >= MaterialMax) {
            // Skipping before the adds below keeps positions, colours, coordinates and normals the
            // same length.
            if (spare < 0) {
                ++materialsDropped;
                continue;
            }
            m = spare;
            ++materialsClamped;
        }
        const int32 reference = texture + 1;
        int32 width = MissingTextureSide, height = MissingTextureSide;
        // A texture number of -1 gives reference 0 and, like one past the names, leaves the
        // material's texture as it was.
        if (reference >= 1 && reference < model.TextureCount) {
            const TEXTURE_REF& t = model.Textures[reference];
            if (t.Width > 0 && t.Height > 0) {
                width = t.Width;
                height = t.Height;
            }
            model.Materials[m].Texture = reference;
        } else {
            ++texturesMissing;
        }

        // Red lies in bits 16 to 23: 0xff8040 becomes 255, 128, 64. The top byte is dropped and
        // alpha is fixed at 255.
        const color4 c{static_cast<float>(colour >> 16 & 0xff), static_cast<float>(colour >> 8 & 0xff),
                       static_cast<float>(colour & 0xff), 255};
        CORNER corners[4];
        for (int32 j = 0; j < 4; ++j) {
            // Positions and normals in reverse file order, coordinates in file order.
            const float* p = v[3 - j];
            const float* q = nrm[3 - j];
            // Negating y and z together is a half turn about x, so it does not mirror the shape.
            // Each list gets one entry per corner, which is why the single index n serves for all
            // four.
            const int32 n = build.PositionAdd(vec3{p[0], -p[1], -p[2]});
            build.ColorAdd(c);
            build.UvAdd(vec2{uv[j][0] / static_cast<float>(width), uv[j][1] / static_cast<float>(height)});
            normals.push_back(vec3{q[0], -q[1], -q[2]});
            corners[j] = CORNER{n, n, n, n};
        }
        build.FaceAdd(corners, 4, m);
    }
    report.IndicesClamped += materialsClamped;
    if (materialsClamped)
        ReportNote(report, "材質番号が 0 から 127 でない面 %lld 個に材質 %lld を当てました", static_cast<long long>(materialsClamped),
                   static_cast<long long>(spare));
    if (materialsDropped)
        ReportNote(report, "材質番号が 0 から 127 でなく、空いた材質もない面 %lld 個を読みませんでした",
                   static_cast<long long>(materialsDropped));
    if (texturesMissing) ReportNote(report, "テクスチャ名のないテクスチャ番号の面 %lld 個はテクスチャなしにしました", static_cast<long long>(texturesMissing));

    build.Finish(model, materials, report);
    ArrayEnsure(model.Normals, model.NormalCapacity, static_cast<int32>(normals.size()));
    if (!normals.empty()) std::memcpy(model.Normals.get(), normals.data(), normals.size() * sizeof(vec3));
    model.NormalCount = static_cast<int32>(normals.size());
    model.MaterialCount = materials < MaterialMax ? materials : MaterialMax;
    model.UseVertexColors = 1;
    model.BuffersDirty = 1;
}

bool MX_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
             MODEL_READ_REPORT& report) {
    MODEL3* started = ImportModelStart(lib, slot, path);
    if (!started) return false;
    MODEL3& model = *started;
    MX_LAYOUT layout;
    if (!MX_LayoutRead(data, size, layout, report)) return false;
    // The textures are the model's own: their sizes scale the coordinates.
    MX_TexturesName(model, layout, report);
    for (int32 t = 1; t < model.TextureCount; ++t)
        if (model.Textures[t].HasFile) ImportTextureLoad(lib, slot, t, model.Textures[t].FileName, path);
    MX_Build(model, layout, lib.VertexMax, lib.PolygonLimit, report);
    lib.Model3_NormalsCompute(&model);
    return true;
}

}  // namespace QKL
