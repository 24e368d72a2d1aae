/*
 * Turns OBJ text into a model through tinyobjloader, with checks on both sides of the parser:
 * weight lines are screened before it runs, and its counts and indices are verified before a face
 * is built from them. OBJ_Parse reaches material files through the caller's read function, mirrors
 * positions and normals in z, and lets MODEL_BUILD split the polygons. OBJ_Load supplies a read
 * function that looks beside the model, then computes normals and loads textures. When each corner
 * names a normal, the file's list has to survive that computation, so it is saved before and put
 * back after.
 */
#include "import/obj_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <new>
#include <sstream>
#include <streambuf>

#include "core/file_bytes.h"
#include "core/lib_core.h"
#include "import/import_kit.h"

#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
#include "core/texts.h"

namespace QKL {

namespace {

// The parser turns the joint numbers of "vw" lines (skin weights, which
// nothing here reads) into int whatever their size: a number past int's
// range is undefined there, so such a line is found here first. (It also
// keeps a polygon's corner count in a byte; the corners read are checked
// against those counts after parsing.) A "w" is rare in OBJ text: each one is
// looked at, not each line.
bool WeightLineFits(const uint8* p, const uint8* end) {
    char word[64];
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
        std::size_t n = 0;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r') {
            // Characters past the 63rd are skipped but not stored, which leaves room for the
            // terminator.
            if (n + 1 < sizeof word) word[n++] = static_cast<char>(*p);
            ++p;
        }
        if (!n) break;
        word[n] = '\0';
        const double v = std::strtod(word, nullptr);
        // Written as a negated range so that NaN fails too. The joint numbers are not told apart
        // from the weights: each number on the line must lie strictly between the bounds. A word
        // that is no number converts to 0 and passes.
        if (!(v > -2147483648.0 && v < 2147483647.0)) return false;
    }
    return true;
}

bool WeightLinesFit(const uint8* data, std::size_t size, std::size_t& line) {
    const uint8* const end = data + size;
    for (const uint8* w = data; w < end; ++w) {
        w = static_cast<const uint8*>(std::memchr(w, 'w', static_cast<std::size_t>(end - w)));
        if (!w) break;
        // The test for the first byte comes before w[-1] is read, and the one for the end before
        // w[1]. A blank must follow, so a longer word starting with "vw" is passed over.
        if (w == data || w[-1] != 'v' || w + 1 >= end || (w[1] != ' ' && w[1] != '\t')) continue;
        // Blanks may stand between the start of the line and the keyword; other text there, as in
        // a comment mentioning vw, means this is no weight line.
        const uint8* start = w - 1;
        while (start > data && (start[-1] == ' ' || start[-1] == '\t')) --start;
        if (start != data && start[-1] != '\n') continue;
        const uint8* stop = static_cast<const uint8*>(std::memchr(w, '\n', static_cast<std::size_t>(end - w)));
        if (!stop) stop = end;
        if (!WeightLineFits(w + 1, stop)) {
            // Lines count from 1: with two newlines before w, the line is 3.
            line = 1 + static_cast<std::size_t>(std::count(data, w, '\n'));
            return false;
        }
        w = stop;
    }
    return true;
}

// A read-only stream over the file's bytes, without copying them.
class BYTE_STREAM_BUFFER : public std::streambuf {
public:
    // setg wants a writable pointer, hence the cast, but the buffer is used for input alone. The
    // whole file is the get area, so the base class reports the end of input once it is used up.
    // The bytes must outlive the stream.
    BYTE_STREAM_BUFFER(const uint8* data, std::size_t size) {
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(p, p, p + size);
    }
};

// Hands the parser each material library through the caller's read function. It keeps a reference
// to the OBJ_FILES, which must outlive it, and gathers the names that could not be read for one
// note after the parse.
class MTL_READER : public tinyobj::MaterialReader {
public:
    explicit MTL_READER(const OBJ_FILES& files) : Files(files) {}
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* names, std::string* warn, std::string*) override {
        std::vector<uint8> bytes;
        // Without a read function each library counts as missing; the parser then goes on without
        // those materials.
        if (!Files.Read || !Files.Read(Files.User, name, bytes)) {
            Missing += (Missing.empty() ? "" : ", ") + name;
            return false;
        }
        BYTE_STREAM_BUFFER buffer(bytes.data(), bytes.size());
        std::istream in(&buffer);
        std::string err;
        tinyobj::LoadMtl(names, materials, &in, warn, &err);
        return true;
    }
    std::string Missing;

private:
    const OBJ_FILES& Files;
};

}  // namespace

// Each refusal returns before model is written to, so a false result leaves the record as the
// caller passed it.
bool OBJ_Parse(MODEL3& model, const uint8* data, std::size_t size, const OBJ_FILES& files, int32 vertexMax,
               int32 polygonLimit, MODEL_READ_REPORT& report) {
    std::size_t line = 0;
    if (!WeightLinesFit(data, size, line)) {
        char text[128];
        std::snprintf(text, sizeof text, TextLocal("vw 行に範囲外の数があります (行 %d)"), static_cast<int>(line));
        report.Refusal = text;
        return false;
    }
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    MTL_READER mtl(files);
    BYTE_STREAM_BUFFER buffer(data, size);
    std::istream in(&buffer);
    bool parsed = false;
    try {
        // The first false turns off the parser's own triangulation, so polygons arrive whole for
        // FaceAdd. The second stops it from filling in white for absent vertex colours, which is
        // what lets the test on attrib.colors tell whether the file has them.
        parsed = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, &mtl, false, false);
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on to the caller; other standard exceptions become a
        // refusal, since parsed is still false.
        throw;
    } catch (const std::exception& e) {
        err = e.what();
    }
    if (!parsed) {
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r' || err.back() == '.')) err.pop_back();
        const std::size_t cut = err.find('\n');
        report.Refusal = TextLocal("OBJ として読めません: ") + (cut == std::string::npos ? err : err.substr(0, cut));
        if (report.Refusal.size() > 200) report.Refusal.resize(200);
        return false;
    }
    if (!mtl.Missing.empty()) ReportNote(report, TextLocal("材質ファイル %s がありません"), mtl.Missing.c_str());

    const std::size_t vertices = attrib.vertices.size() / 3;
    const std::size_t uvs = attrib.texcoords.size() / 2;
    const std::size_t normals = attrib.normals.size() / 3;
    // The count of vertices is tested as well because 0 >= 0 would otherwise claim colours for a
    // file without vertices.
    const bool colours = attrib.colors.size() >= vertices * 3 && vertices > 0;
    // Every corner must name what exists: checked before a face is made of them.
    std::size_t corners = 0;
    for (const tinyobj::shape_t& s : shapes) {
        std::size_t sum = 0;
        // A polygon of 300 corners is counted as 300 - 256 = 44 in a byte, so the sum falls short
        // of the indices and the document is refused. The material numbers are compared too, as
        // the face loop reads one per face.
        for (unsigned char n : s.mesh.num_face_vertices) sum += n;
        if (sum != s.mesh.indices.size() || s.mesh.material_ids.size() != s.mesh.num_face_vertices.size()) {
            report.Refusal = TextLocal("角が 255 を超える面があります");
            return false;
        }
        for (const tinyobj::index_t& i : s.mesh.indices) {
            // A negative texture coordinate or normal index means the corner has none and is
            // accepted; a position is required.
            if (i.vertex_index < 0 || static_cast<std::size_t>(i.vertex_index) >= vertices ||
                (i.texcoord_index >= 0 && static_cast<std::size_t>(i.texcoord_index) >= uvs) ||
                (i.normal_index >= 0 && static_cast<std::size_t>(i.normal_index) >= normals)) {
                report.Refusal = TextLocal("面が存在しない頂点を指しています");
                return false;
            }
        }
        corners += s.mesh.indices.size();
    }
    if (vertices == 0 && corners == 0 && !shapes.empty()) {
        report.Refusal = TextLocal("頂点も面もありません");
        return false;
    }

    MODEL_BUILD build(vertexMax, polygonLimit);
    build.Reserve(vertices, corners / 3, colours ? vertices : 1, uvs + 1);
    for (std::size_t v = 0; v < vertices; ++v)
        build.PositionAdd(vec3{attrib.vertices[3 * v], attrib.vertices[3 * v + 1], -attrib.vertices[3 * v + 2]});
    if (colours) {
        for (std::size_t v = 0; v < vertices; ++v) {
            auto c = [&](std::size_t k) {
                const float x = attrib.colors[3 * v + k];
                // Values are clamped to 0..1 and scaled, so 0.5 becomes 127.5; a value that is not
                // finite counts as full.
                return std::isfinite(x) ? (x < 0 ? 0.0f : x > 1 ? 255.0f : x * 255.0f) : 255.0f;
            };
            build.ColorAdd(color4{c(0), c(1), c(2), 255});
        }
    } else {
        build.ColorAdd(color4{255, 255, 255, 255});
    }
    // UV 0 is for corners without one; the file's follow from 1.
    build.UvAdd(vec2{0, 0});
    // OBJ measures v from the bottom edge, so it is flipped: 0.25 becomes 0.75.
    for (std::size_t t = 0; t < uvs; ++t) build.UvAdd(vec2{attrib.texcoords[2 * t], 1.0f - attrib.texcoords[2 * t + 1]});

    // Materials: the file's, then one per group that names none. Past 128 the
    // rest share the last one, a place of their own.
    std::map<std::string, int32> groupMaterial;
    int32 materialsWanted = static_cast<int32>(materials.size());
    for (const tinyobj::shape_t& s : shapes)
        for (int id : s.mesh.material_ids)
            if ((id < 0 || static_cast<std::size_t>(id) >= materials.size()) && !groupMaterial.count(s.name)) {
                // The number is kept by group name, so shapes of the same name share one material.
                // With 3 materials in the file, the first such group gets 3 and the next 4. One
                // face without a material is enough, hence the break.
                groupMaterial[s.name] = materialsWanted++;
                break;
            }
    if (materialsWanted > MaterialMax)
        ReportNote(report, TextLocal("材質 %d 個のうち 128 個目以降を 1 つにまとめました"), static_cast<int>(materialsWanted));
    auto recordMaterial = [&](int32 wanted) { return wanted < MaterialMax ? wanted : MaterialMax - 1; };

    bool allNormals = normals > 0;
    CORNER polygon[256];  // the parser's counts are bytes
    for (const tinyobj::shape_t& s : shapes) {
        std::size_t at = 0;
        for (std::size_t f = 0; f < s.mesh.num_face_vertices.size(); ++f) {
            const std::size_t n = s.mesh.num_face_vertices[f];
            const int id = s.mesh.material_ids[f];
            // The test matches the one that filled groupMaterial, so the lookup finds an entry; a
            // missing one would be created as 0 and silently pick the first material.
            const int32 material = recordMaterial(id >= 0 && static_cast<std::size_t>(id) < materials.size()
                                                      ? id
                                                      : groupMaterial[s.name]);
            // Corner 0 first, the rest the other way round: the mirrored face's front.
            for (std::size_t k = 0; k < n; ++k) {
                // For four corners the order read is 0, 3, 2, 1. Mirroring z reverses the winding,
                // and this turns it back.
                const tinyobj::index_t& i = s.mesh.indices[at + (k == 0 ? 0 : n - k)];
                // The members are position, normal, colour and coordinate. Adding 1 to the
                // coordinate index sends a missing one, -1, to entry 0 and the file's first to
                // entry 1. Without vertex colours the corners share the single white entry 0.
                polygon[k] = CORNER{i.vertex_index, i.normal_index >= 0 ? i.normal_index : 0, colours ? i.vertex_index : 0,
                                    i.texcoord_index + 1};
                // One corner without a normal gives up the file's whole list, because its 0 above
                // is only a placeholder.
                if (i.normal_index < 0) allNormals = false;
            }
            at += n;
            // The one place polygons are split.
            build.FaceAdd(polygon, static_cast<int32>(n), material);
        }
    }
    build.Finish(model, materialsWanted < MaterialMax ? materialsWanted : MaterialMax, report);

    int32 textures = 1;
    std::map<std::string, int32> textureOf;
    for (int32 r = 0; r < model.MaterialCount; ++r) {
        MATERIAL& mat = model.Materials[r];
        // Record r matches the file's material r, except the last place when it is shared: that
        // stands for several materials, so it takes no single one's colour or texture.
        const tinyobj::material_t* m = static_cast<std::size_t>(r) < materials.size() && !(materialsWanted > MaterialMax && r == MaterialMax - 1)
                                           ? &materials[static_cast<std::size_t>(r)]
                                           : nullptr;
        if (!m) {
            mat.Color = color4{255, 255, 255, 255};
            for (const auto& g : groupMaterial)
                if (g.second == r) NameCopy(mat.Name, g.first.empty() ? "default" : g.first);
            continue;
        }
        if (!m->name.empty()) NameCopy(mat.Name, m->name);
        auto c = [](float x) { return std::isfinite(x) ? (x < 0 ? 0.0f : x > 1 ? 255.0f : x * 255.0f) : 255.0f; };
        mat.Color = color4{c(m->diffuse[0]), c(m->diffuse[1]), c(m->diffuse[2]), c(m->dissolve)};
        if (!m->diffuse_texname.empty()) {
            // Materials naming the same image share one reference, so it is loaded once.
            auto it = textureOf.find(m->diffuse_texname);
            if (it != textureOf.end()) {
                mat.Texture = it->second;
            } else if (textures < TextureMax) {
                model.Textures[textures].HasFile = 1;
                model.Textures[textures].FileName = m->diffuse_texname;
                textureOf[m->diffuse_texname] = textures;
                mat.Texture = textures++;
            } else {
                ReportNote(report, TextLocal("テクスチャ参照の上限を超えた map_Kd %s を読みませんでした"), m->diffuse_texname.c_str());
            }
        }
    }
    model.TextureCount = static_cast<int16>(textures);
    if (colours) model.UseVertexColors = 1;

    // The file's normals, when every corner has one: the loader keeps them.
    if (allNormals && model.FaceCount > 0) {
        // The list is copied in file order because the corners already hold indices into it. The
        // array has one zero entry more than NormalCount says, and z is negated as for the
        // positions.
        model.Normals = PlainArrayAllocateUnfilled<vec3>(normals + 1);
        for (std::size_t k = 0; k < normals; ++k)
            model.Normals[k] = vec3{attrib.normals[3 * k], attrib.normals[3 * k + 1], -attrib.normals[3 * k + 2]};
        model.Normals[normals] = vec3{0, 0, 0};
        model.NormalCount = model.NormalCapacity = static_cast<int32>(normals);
    }
    return true;
}

namespace {

struct BESIDE {
    std::string Folder;
};

// The read function OBJ_Load gives to OBJ_Parse; user must point to a BESIDE. Folder and name are
// joined as they stand, so Folder has to be empty or end in its separator. The name is tried with
// its folders first, then without them.
bool FileBeside(void* user, const std::string& name, std::vector<uint8>& out) {
    const BESIDE& b = *static_cast<BESIDE*>(user);
    std::string path = b.Folder + name;
    FILE_BYTES bytes;
    if (!FileBytesRead(path.c_str(), bytes)) {
        // An exporter's Windows path: the file's own name beside the model.
        path = b.Folder + std::string(TextureBaseName(name));
        if (!FileBytesRead(path.c_str(), bytes)) return false;
    }
    out.assign(bytes.Data, bytes.Data + bytes.Size);
    return true;
}

}  // namespace

bool OBJ_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report) {
    MODEL3* started = ImportModelStart(lib, slot, path);
    if (!started) return false;
    // A null path is replaced by an empty view, since a string_view cannot be made from a null
    // pointer.
    BESIDE beside{std::string(PathFolder(path ? std::string_view(path) : std::string_view()))};
    OBJ_FILES files{FileBeside, &beside};
    if (!OBJ_Parse(*started, data, size, files, lib.VertexMax, lib.PolygonLimit, report)) {
        // Clears what ImportModelStart set up, so a refused document does not leave a started
        // model in the slot.
        lib.Model3_Init(slot);
        return false;
    }
    MODEL3& model = *lib.Models[slot];
    // The file's normal list and the corners' indices into it, kept over the computed ones.
    std::vector<vec3> fileNormals;
    std::vector<int32> cornerNormals;
    // NormalCount is above 0 here when OBJ_Parse kept the file's normals. The corner indices are
    // saved face by face, CornerMax to a face, unused corners included.
    if (model.NormalCount > 0) {
        fileNormals.assign(model.Normals.get(), model.Normals.get() + model.NormalCount);
        cornerNormals.reserve(static_cast<std::size_t>(model.FaceCount) * CornerMax);
        for (int32 f = 0; f < model.FaceCount; ++f)
            for (int32 k = 0; k < CornerMax; ++k) cornerNormals.push_back(model.Faces[f].Corners[k].Normal);
    }
    // The face and position normals as every importer has them; the list is
    // the file's own when every corner names one.
    if (fileNormals.empty()) ImportNormalsCompute(lib, model);
    else lib.Model3_NormalsCompute(&model);
    // List and indices go back together: either one alone would leave corners pointing into the
    // wrong list. The loops run in the order of the saving ones, so i needs no lookup.
    if (!fileNormals.empty()) {
        model.Normals = PlainArrayAllocateUnfilled<vec3>(fileNormals.size() + 1);
        std::memcpy(model.Normals.get(), fileNormals.data(), fileNormals.size() * sizeof(vec3));
        model.Normals[fileNormals.size()] = vec3{0, 0, 0};
        model.NormalCount = model.NormalCapacity = static_cast<int32>(fileNormals.size());
        std::size_t i = 0;
        for (int32 f = 0; f < model.FaceCount; ++f)
            for (int32 k = 0; k < CornerMax; ++k) model.Faces[f].Corners[k].Normal = cornerNormals[i++];
    }
    model.BuffersDirty = 1;
    // The images can come last here because OBJ coordinates are already fractions and do not
    // depend on an image's size.
    for (int32 t = 1; t < model.TextureCount; ++t)
        if (model.Textures[t].HasFile) ImportTextureLoad(lib, slot, t, model.Textures[t].FileName, path);
    return true;
}

}  // namespace QKL
