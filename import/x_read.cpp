#include "import/x_read.h"

#include <cstdio>
#include <cstring>

#include "core/byte_cursor.h"

#include "core/file_names.h"
#include "core/lib_core.h"
#include "core/platform.h"
#include "import/import_kit.h"
#include "core/texts.h"

namespace QKL {

std::string X_TextureFind(const std::string& name, const char* path) {
    if (name.empty() || FileExists(name.c_str())) return name;
    const std::string base(TextureBaseName(name));
    if (FileExists(base.c_str())) return base;
    const std::string folder(PathFolder(path ? std::string_view(path) : std::string_view()));
    if (!folder.empty()) {
        if (FileExists((folder + name).c_str())) return folder + name;
        if (FileExists((folder + base).c_str())) return folder + base;
    }
    return name;
}

void X_Build(MODEL3& model, const X_MESH& mesh, int32 vertexMax, int32 polygonLimit, const char* path,
             MODEL_READ_REPORT& report) {
    int32 materials = static_cast<int32>(mesh.Materials.size());
    if (materials > X_MaterialMax) {
        ReportNote(report, TextLocal("材質 %lld 個のうち最初の 127 個を読みます"), static_cast<long long>(materials));
        materials = X_MaterialMax;
    }
    // Every material has its own texture reference, named or not.
    for (int32 i = 0; i < materials; ++i) {
        const X_MESH::MATERIAL& from = mesh.Materials[static_cast<std::size_t>(i)];
        MATERIAL& mat = model.Materials[i];
        mat.Color = color4{from.Diffuse.r * 255, from.Diffuse.g * 255, from.Diffuse.b * 255, from.Diffuse.a * 255};
        mat.Texture = i + 1;
        mat.Flag8 = 10;
        TEXTURE_REF& t = model.Textures[i + 1];
        t = TEXTURE_REF{};
        if (!from.TextureFile.empty()) {
            t.HasFile = 1;
            t.FileName = from.TextureFile;
            // The name without its folder: "C:\\art\\wood.bmp" names the material "wood".
            const std::string base(TextureBaseName(from.TextureFile));
            const std::string stem = FileStem(base.c_str());
            NameCopy(mat.Name, stem.empty() ? base : stem);
        }
    }
    model.TextureCount = static_cast<int16>(1 + materials);

    MODEL_BUILD build(vertexMax, polygonLimit);
    build.ColorAdd(color4{255, 255, 255, 255});
    std::vector<vec3> normals;
    for (const X_MESH::VERTEX& v : mesh.Vertices) {
        if (build.PositionAdd(vec3{v.Position.x * X_PositionScale, v.Position.y * X_PositionScale,
                                   v.Position.z * X_PositionScale}) < 0)
            break;
        build.UvAdd(v.Uv);
        normals.push_back(v.Normal);
    }
    int32 faces = mesh.FaceCount;
    if (faces > polygonLimit) {
        char text[512];
        std::snprintf(text, sizeof text, TextLocal("%s : ポリゴン数 %d ( 最大%dを超えています )"), path ? path : "",
                      static_cast<int>(faces), static_cast<int>(polygonLimit));
        report.Lines.emplace_back(text);
        faces = polygonLimit;
    }
    const std::size_t indexed = mesh.Indices.size() / 3;
    if (static_cast<std::size_t>(faces) > indexed) {
        report.Short = true;
        faces = static_cast<int32>(indexed);
    }
    int32 clamped = 0;
    for (int32 f = 0; f < faces; ++f) {
        CORNER corners[3];
        for (int32 k = 0; k < 3; ++k) {
            const uint32 i = mesh.Indices[3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k)];
            const int32 index = i < static_cast<uint32>(build.PositionCount()) ? static_cast<int32>(i) : -1;
            corners[k] = CORNER{index, index, 0, index};
        }
        uint32 material = static_cast<std::size_t>(f) < mesh.Attributes.size() ? mesh.Attributes[f] : 0;
        if (material >= static_cast<uint32>(materials > 0 ? materials : 1)) {
            material = 0;
            ++clamped;
        }
        build.FaceAdd(corners, 3, static_cast<int32>(material));
    }
    report.IndicesClamped += clamped;

    build.Finish(model, materials, report);
    // The file's own normals stay the normal list, one per vertex.
    ArrayEnsure(model.Normals, model.NormalCapacity, static_cast<int32>(normals.size()));
    for (std::size_t i = 0; i < normals.size(); ++i) model.Normals[i] = normals[i];
    model.NormalCount = static_cast<int32>(normals.size());
    for (float& s : model.ColorScale) s = 255;
    model.BuffersDirty = 1;
}

bool X_CompressedCheck(const uint8* data, std::size_t size, std::string& reason) {
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0) return true;
    if (std::memcmp(data + 8, "bzip", 4) != 0 && std::memcmp(data + 8, "tzip", 4) != 0) return true;
    BYTE_CURSOR cursor(data + 16, size - 16);
    uint32 total = 0;
    if (!cursor.Read(total)) {
        reason = TextLocal("圧縮された .x ファイルの長さがありません");
        return false;
    }
    uint64 unpacked = 16;
    while (cursor.Left() > 0) {
        uint16 sizes[2] = {};
        const uint8* block = nullptr;
        if (!cursor.Read(sizes[0]) || !cursor.Read(sizes[1]) || sizes[1] < 2 || !(block = cursor.Peek(sizes[1])) ||
            block[0] != 'C' || block[1] != 'K') {
            reason = TextLocal("圧縮された .x ファイルのブロックが途中で終わっています");
            return false;
        }
        cursor.Skip(sizes[1]);
        unpacked += sizes[0];
    }
    if (unpacked != total) {
        reason = TextLocal("圧縮された .x ファイルの展開後の長さが合いません");
        return false;
    }
    return true;
}

int32 X_LoadResult(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
                   MODEL_READ_REPORT& report) {
    lib.Model3_Init(slot);
    if (slot < 0 || slot >= ModelSlots || !lib.Models[slot]) return 0;
    if (!X_CompressedCheck(data, size, report.Refusal)) return X_LoadFailed;
    X_MESH mesh;
    std::string refusal;
    if (!Platform::MeshFileLoad(path, mesh, refusal)) {
        report.Refusal = refusal;
        return mesh.Loaded ? -1 : X_LoadFailed;
    }
    MODEL3& model = *lib.Models[slot];
    model.FileName = path;
    X_Build(model, mesh, lib.VertexMax, lib.PolygonLimit, path, report);
    for (int32 t = 1; t < model.TextureCount; ++t)
        if (model.Textures[t].HasFile)
            lib.Model3_TextureLoadOnce(slot, t, X_TextureFind(model.Textures[t].FileName, path).c_str());
    lib.Model3_NormalsCompute(&model);
    return 1;
}

bool X_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
            MODEL_READ_REPORT& report) {
    return X_LoadResult(lib, slot, data, size, path, report) == 1;
}

}  // namespace QKL
