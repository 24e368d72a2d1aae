/*
 * Loads an .x file into a model slot. X_LoadResult empties the slot and has X_Parse fill a mesh of
 * plain lists; only when that refuses, and X_CompressedCheck finds no cut block, does the
 * platform's loader fill the mesh from the path. X_Build then copies the mesh into the slot's
 * record, and textures and normals follow because they work on what it wrote. Any result but 1
 * empties the slot again.
 */
#include "import/x_read.h"

#include <cstdio>
#include <cstring>

#include "core/byte_cursor.h"

#include "core/file_names.h"
#include "core/lib_core.h"
#include "core/platform.h"
#include "import/import_kit.h"

namespace QKL {

// An empty name, or one found in none of the places tried, comes back unchanged, so the result
// need not exist.
std::string X_TextureFind(const std::string& name, const char* path) {
    if (name.empty() || FileExists(name.c_str())) return name;
    const std::string base(TextureBaseName(name));
    if (FileExists(base.c_str())) return base;
    // A null path gives an empty folder and ends the search. The names are appended directly, so
    // the folder must end in its separator.
    const std::string folder(PathFolder(path ? std::string_view(path) : std::string_view()));
    if (!folder.empty()) {
        if (FileExists((folder + name).c_str())) return folder + name;
        if (FileExists((folder + base).c_str())) return folder + base;
    }
    return name;
}

// The comparison is unsigned and strict, so X_IndexNone is invalid for every count.
bool X_MaterialValid(uint32 material, uint32 count) { return material < count; }

void X_Build(MODEL3& model, const X_MESH& mesh, int32 vertexMax, int32 polygonLimit, const char* path,
             MODEL_READ_REPORT& report) {
    int32 materials = static_cast<int32>(mesh.Materials.size());
    if (materials > X_MaterialMax) {
        // The limit is written out in the text, so it changes together with X_MaterialMax.
        ReportNote(report, "材質 %lld 個のうち最初の 127 個を読みます", static_cast<long long>(materials));
        materials = X_MaterialMax;
    }
    // Every material has its own texture reference, named or not.
    for (int32 i = 0; i < materials; ++i) {
        const X_MESH::MATERIAL& from = mesh.Materials[static_cast<std::size_t>(i)];
        MATERIAL& mat = model.Materials[i];
        mat.Color = color4{from.Diffuse.r * 255, from.Diffuse.g * 255, from.Diffuse.b * 255, from.Diffuse.a * 255};
        // Entry 0 is left alone: three materials use references 1 to 3 and give a TextureCount of
        // 4, which is why the loading loop starts at 1.
        mat.Texture = i + 1;
        mat.Flag8 = 10;
        TEXTURE_REF& t = model.Textures[i + 1];
        // Reset first, so a material without a file keeps nothing from an earlier use of the
        // entry.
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
        // The first refused position ends the list. Uv and normal are added only after their
        // position is accepted, so one vertex index serves all three lists.
        if (build.PositionAdd(vec3{v.Position.x * X_PositionScale, v.Position.y * X_PositionScale,
                                   v.Position.z * X_PositionScale}) < 0)
            break;
        build.UvAdd(v.Uv);
        normals.push_back(v.Normal);
    }
    int32 faces = mesh.FaceCount;
    if (faces > polygonLimit) {
        char text[512];
        std::snprintf(text, sizeof text, "%s : ポリゴン数 %d ( 最大%dを超えています )", path ? path : "",
                      static_cast<int>(faces), static_cast<int>(polygonLimit));
        report.Lines.emplace_back(text);
        faces = polygonLimit;
    }
    const std::size_t indexed = mesh.Indices.size() / 3;
    // Only whole triples count: 14 indices hold 4 faces, so a FaceCount of 5 becomes 4 and the
    // report is marked short.
    if (static_cast<std::size_t>(faces) > indexed) {
        report.Short = true;
        faces = static_cast<int32>(indexed);
    }
    // The reader's corners index the file's normal list; the platform's
    // mesh gives each vertex its normal.
    const bool normalList = !mesh.Normals.empty() && mesh.NormalIndices.size() == mesh.Indices.size();
    int32 normalCount = normalList ? static_cast<int32>(mesh.Normals.size()) : static_cast<int32>(normals.size());
    // Only the file's own list needs this cap; normals taken from vertices number no more than the
    // accepted positions.
    if (normalList && normalCount > vertexMax) normalCount = vertexMax;
    // Counts replaced normals and materials; a bad vertex index is not counted here.
    int32 clamped = 0;
    for (int32 f = 0; f < faces; ++f) {
        CORNER corners[3];
        for (int32 k = 0; k < 3; ++k) {
            const std::size_t at = 3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k);
            const uint32 i = mesh.Indices[at];
            // Compared with the positions accepted, not the file's count, so vertices dropped at
            // the limit also give -1.
            const int32 index = i < static_cast<uint32>(build.PositionCount()) ? static_cast<int32>(i) : -1;
            int32 normal = index;
            if (normalList) {
                const uint32 n = mesh.NormalIndices[at];
                normal = n < static_cast<uint32>(normalCount) ? static_cast<int32>(n) : 0;
                // A corner already without a vertex is not counted a second time for its normal.
                if (n >= static_cast<uint32>(normalCount) && index >= 0) ++clamped;
            }
            corners[k] = CORNER{index, normal, 0, index};
        }
        uint32 material = static_cast<std::size_t>(f) < mesh.Attributes.size() ? mesh.Attributes[f] : 0;
        // With no materials the count is taken as 1, so material 0 passes uncounted. With 200
        // materials cut to 127, a face naming 150 gets material 0 and is counted.
        if (!X_MaterialValid(material, static_cast<uint32>(materials > 0 ? materials : 1))) {
            material = 0;
            ++clamped;
        }
        build.FaceAdd(corners, 3, static_cast<int32>(material));
    }
    report.IndicesClamped += clamped;

    build.Finish(model, materials, report);
    // The file's own normals stay the normal list.
    ArrayEnsure(model.Normals, model.NormalCapacity, normalCount);
    // Copied in the order of the source list, because the corners already hold indices into it,
    // checked against normalCount.
    for (int32 i = 0; i < normalCount; ++i)
        model.Normals[i] = normalList ? mesh.Normals[static_cast<std::size_t>(i)] : normals[static_cast<std::size_t>(i)];
    model.NormalCount = normalCount;
    for (float& s : model.ColorScale) s = 255;
    model.BuffersDirty = 1;
}

// Walks the block sizes without inflating anything. Null data, or fewer than 16 bytes, is not
// judged here and gives true.
bool X_CompressedCheck(const uint8* data, std::size_t size, std::string& reason) {
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0) return true;
    if (std::memcmp(data + 8, "bzip", 4) != 0 && std::memcmp(data + 8, "tzip", 4) != 0) return true;
    BYTE_CURSOR cursor(data + 16, size - 16);
    uint32 total = 0;
    if (!cursor.Read(total)) {
        reason = "圧縮された .x ファイルの長さがありません";
        return false;
    }
    // The stated size includes the 16-byte header: blocks unpacking to 32768 and 1000 bytes must
    // state 33784. The sum is 64-bit, so it cannot wrap round to a match.
    uint64 unpacked = 16;
    while (cursor.Left() > 0) {
        uint16 sizes[2] = {};
        const uint8* block = nullptr;
        // The packed size includes the two bytes "CK", hence at least 2. Stray bytes after the
        // last block fail here too, as the loop runs until nothing is left.
        if (!cursor.Read(sizes[0]) || !cursor.Read(sizes[1]) || sizes[1] < 2 || !(block = cursor.Peek(sizes[1])) ||
            block[0] != 'C' || block[1] != 'K') {
            reason = "圧縮された .x ファイルのブロックが途中で終わっています";
            return false;
        }
        cursor.Skip(sizes[1]);
        unpacked += sizes[0];
    }
    if (unpacked != total) {
        reason = "圧縮された .x ファイルの展開後の長さが合いません";
        return false;
    }
    return true;
}

int32 X_LoadResult(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
                   MODEL_READ_REPORT& report) {
    lib.Model3_Init(slot);
    // Tested after the initialisation, so a slot still without a record gives 0 as well.
    if (slot < 0 || slot >= ModelSlots || !lib.Models[slot]) return 0;
    int32 result = X_LoadFailed;
    // Out of memory half-way is a refusal like any other: the slot is emptied.
    const bool enough = lib.AllocationGuard(path ? path : "", [&] {
        X_MESH mesh;
        std::string reason;
        if (!X_Parse(data, size, mesh, reason)) {
            // The platform's loader may know what this reader does not; a
            // compressed file cut inside a block crashes Wine's, so it never gets one.
            std::string platform;
            // The string platform receives the reason from whichever step fails, this check or the
            // loader, and the note below reports it. After a failed check the loader is not
            // called, so Loaded stays false.
            const bool whole = X_CompressedCheck(data, size, platform);
            if (!whole || !Platform::MeshFileLoad(path, mesh, platform)) {
                // Two lines, each naming the file: one would be cut at the log's line size.
                report.Refusal = reason;
                ReportNote(report, "プラットフォームのローダーも読めません (%s)", platform.c_str());
                result = mesh.Loaded ? -1 : X_LoadFailed;
                return;
            }
            // Who read it first: a long path cuts the line's end at the log's line size.
            ReportNote(report, "プラットフォームのローダーで読みました (この読み込み部: %s)", reason.c_str());
        }
        MODEL3& model = *lib.Models[slot];
        model.FileName = path ? path : "";
        X_Build(model, mesh, lib.VertexMax, lib.PolygonLimit, path, report);
        for (int32 t = 1; t < model.TextureCount; ++t)
            if (model.Textures[t].HasFile)
                lib.Model3_TextureLoadOnce(slot, t, X_TextureFind(model.Textures[t].FileName, path).c_str());
        // A file without normals would light as black through a list of
        // zeros, which is what the platform's mesh holds: the list is made
        // from the faces instead.
        if (mesh.NormalsGiven) lib.Model3_NormalsCompute(&model);
        else ImportNormalsCompute(lib, model);
        result = 1;
    });
    // Covers memory running out after X_Build has partly filled the record; that case returns
    // X_LoadFailed whatever result holds.
    if (!enough || result != 1) {
        lib.Model3_Init(slot);
        return enough ? result : X_LoadFailed;
    }
    return 1;
}

bool X_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
            MODEL_READ_REPORT& report) {
    // Compared with 1 because the failures -1 and X_LoadFailed are non-zero and would convert to
    // true.
    return X_LoadResult(lib, slot, data, size, path, report) == 1;
}

}  // namespace QKL
