/*
 * Turns the polygons an importer reads into faces of up to four corners, hands the gathered lists
 * to the model record, and runs the load around that: start the slot, parse, then compute normals
 * or discard. Polygons are checked and their indices settled first, and the faces are then written
 * in place at the end of the face list. What is dropped or clamped on the way is only counted;
 * Finish turns the counts into report entries. Positions must be added before the faces that name
 * them, and Finish comes last because it empties the lists. The path helpers step through names as
 * CP932 bytes.
 */
#include "import/import_kit.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/file_names.h"
#include "core/lib_core.h"
#include "core/text.h"
#include "core/texts.h"

namespace QKL {

void MODEL_BUILD::Reserve(std::size_t positions, std::size_t faces, std::size_t colors, std::size_t uvs) {
    // A count taken from a file may be far larger than the record can hold, so the limit caps the
    // memory asked for here.
    auto clamp = [](std::size_t n, int32 limit) { return n < static_cast<std::size_t>(limit) ? n : static_cast<std::size_t>(limit); };
    Positions.reserve(clamp(positions, VertexMax));
    Faces.reserve(clamp(faces, PolygonLimit));
    Colors.reserve(clamp(colors, VertexMax));
    Uvs.reserve(clamp(uvs, VertexMax));
}

template <class CORNER_AT>
int32 MODEL_BUILD::FacesFan(int32 count, int32 material, CORNER_AT corner) {
    // Corner 0, then runs of up to three more that share the previous run's
    // last corner: quads (0, k, k+1, k+2) and a last triangle or quad.
    int32 added = 0;
    // Stepping by two makes each run start on the last corner of the one before: seven corners
    // give (0,1,2,3), (0,3,4,5) and the triangle (0,5,6); six give just two quads.
    for (int32 first = 1; first + 1 < count; first += 2) {
        if (FaceCount() >= PolygonLimit) {
            ++FacesOverLimit;
            break;
        }
        // Written field by field where it lies in the list (a face built
        // aside and copied, or cleared whole first, costs more than the rest
        // of the face), every byte as FACE{} leaves it.
        FACE& face = Faces.Append();
        const int32 n = count - first >= 3 ? 3 : count - first;
        face.CornerCount = static_cast<uint8>(1 + n);
        // Append returns unfilled memory, so the bytes between CornerCount and Corners are cleared
        // by hand. This relies on CornerCount being the first member and one byte wide.
        std::memset(&face.CornerCount + 1, 0, offsetof(FACE, Corners) - 1);
        face.Corners[0] = corner(0);
        for (int32 k = 0; k < n; ++k) face.Corners[1 + k] = corner(first + k);
        if (n < 3) face.Corners[3] = CORNER{0, 0, 0, 0};
        face.Material = material;
        face.FaceNormal = vec3{0, 0, 0};
        ++added;
        if (n < 3) break;
    }
    // Raised only when a face was written, so a polygon lost to the face limit does not enlarge
    // the material count.
    if (added && material + 1 > MaterialsNamed) MaterialsNamed = material + 1;
    return added;
}

template <class CORNER_AT, class POSITION_AT>
int32 MODEL_BUILD::FacesSplit(int32 count, int32 material, CORNER_AT corner, POSITION_AT position) {
    // Up to four corners fit in one face and need no clipping; the fan writes them as a single
    // triangle or quad.
    if (count <= CornerMax) return FacesFan(count, material, corner);
    // The point list is a member, so its memory is reused from one polygon to the next.
    SplitPoints.resize(static_cast<std::size_t>(count));
    for (int32 k = 0; k < count; ++k) SplitPoints[static_cast<std::size_t>(k)] = Positions[position(k)];
    if (Splitter.Split(SplitPoints.data(), count) != POLYGON_SPLIT::Clipped) {
        ++PolygonsFanned;
        return FacesFan(count, material, corner);
    }
    const std::vector<int32>& triangles = Splitter.Triangles();
    int32 added = 0;
    // Triangles holds corner numbers within this polygon, three per triangle, not position
    // indices; corner() maps them to the real corners.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        if (FaceCount() >= PolygonLimit) {
            // Counted once for the polygon, however many triangles are left. Those already written
            // stay, so a polygon that meets the limit halfway is kept in part.
            ++FacesOverLimit;
            break;
        }
        FACE& face = Faces.Append();
        face.CornerCount = 3;
        std::memset(&face.CornerCount + 1, 0, offsetof(FACE, Corners) - 1);
        for (int32 k = 0; k < 3; ++k) face.Corners[k] = corner(triangles[t + static_cast<std::size_t>(k)]);
        face.Corners[3] = CORNER{0, 0, 0, 0};
        face.Material = material;
        face.FaceNormal = vec3{0, 0, 0};
        ++added;
    }
    if (added && material + 1 > MaterialsNamed) MaterialsNamed = material + 1;
    return added;
}

template <class CORNER_AT>
int32 MODEL_BUILD::FaceShort(int32 count, int32 material, CORNER_AT corner) {
    if (FaceCount() >= PolygonLimit) {
        ++FacesOverLimit;
        return 0;
    }
    FACE& face = Faces.Append();
    face.CornerCount = static_cast<uint8>(count);
    std::memset(&face.CornerCount + 1, 0, offsetof(FACE, Corners) - 1);
    // Runs over every corner slot so that the unused ones are zero: a line fills slots 0 and 1 and
    // clears the rest.
    for (int32 k = 0; k < CornerMax; ++k) face.Corners[k] = k < count ? corner(k) : CORNER{0, 0, 0, 0};
    face.Material = material;
    face.FaceNormal = vec3{0, 0, 0};
    if (material + 1 > MaterialsNamed) MaterialsNamed = material + 1;
    return 1;
}

int32 MODEL_BUILD::FaceAdd(const CORNER* corners, int32 count, int32 material) {
    // Both count checks and the position check come before any clamping, so a polygon dropped by
    // them adds nothing to IndicesClamped.
    if (count < FewestCorners) {
        ++FacesDropped;
        return 0;
    }
    if (count > PolygonCornerMax) {
        ++PolygonsTooLarge;
        return 0;
    }
    for (int32 k = 0; k < count; ++k)
        if (corners[k].Position < 0 || corners[k].Position >= PositionCount()) {
            ++FacesDropped;
            return 0;
        }
    // Counted once per polygon, unlike the colour and UV indices, which are counted for every
    // corner written.
    if (material < 0 || material >= MaterialMax) {
        material = 0;
        ++IndicesClamped;
    }
    // Runs each time a corner is written, so a corner shared by three clipped triangles is settled
    // three times, and a bad colour index there counts three.
    auto settled = [&](int32 k) {
        CORNER c = corners[k];
        // Index 0 passes even when no colour was gathered: the list handed to the record ends in a
        // zeroed spare entry, which is then entry 0. The UV check below works the same way.
        if (c.Color < 0 || c.Color >= (ColorCount() > 0 ? ColorCount() : 1)) {
            c.Color = 0;
            ++IndicesClamped;
        }
        if (c.Uv < 0 || c.Uv >= (UvCount() > 0 ? UvCount() : 1)) {
            c.Uv = 0;
            ++IndicesClamped;
        }
        if (c.Normal < 0) c.Normal = 0;  // the normal list is built after reading
        return c;
    };
    // Reached only after PointsAndLinesKeep; otherwise polygons of one or two corners were dropped
    // above.
    if (count < 3) return FaceShort(count, material, settled);
    return FacesSplit(count, material, settled, [&](int32 k) { return corners[k].Position; });
}

int32 MODEL_BUILD::FaceWordsAdd(const uint16* positions, int32 count, CORNER shared, int32 material) {
    if (count < FewestCorners) {
        ++FacesDropped;
        return 0;
    }
    if (count > PolygonCornerMax) {
        ++PolygonsTooLarge;
        return 0;
    }
    // The indices are unsigned 16-bit words, so one comparison against the count is enough; there
    // is no negative case.
    const uint32 gathered = static_cast<uint32>(PositionCount());
    for (int32 k = 0; k < count; ++k)
        if (positions[k] >= gathered) {
            ++FacesDropped;
            return 0;
        }
    if (material < 0 || material >= MaterialMax) {
        material = 0;
        ++IndicesClamped;
    }
    // The corners' shared indices are checked once; a bad one still counts
    // once for every corner written, as FaceAdd of the corners counts it.
    int32 clampedPerCorner = 0;
    if (shared.Color < 0 || shared.Color >= (ColorCount() > 0 ? ColorCount() : 1)) {
        shared.Color = 0;
        ++clampedPerCorner;
    }
    if (shared.Uv < 0 || shared.Uv >= (UvCount() > 0 ? UvCount() : 1)) {
        shared.Uv = 0;
        ++clampedPerCorner;
    }
    if (shared.Normal < 0) shared.Normal = 0;
    if (count < 3)
        return FaceShort(count, material, [&](int32 k) {
            // Added as each corner is written, so a face refused at the limit adds nothing.
            IndicesClamped += clampedPerCorner;
            return CORNER{positions[k], shared.Normal, shared.Color, shared.Uv};
        });
    if (count <= 4 && FaceCount() < PolygonLimit) {
        // A triangle or a quad is one face of its corners in order: the
        // fan's loop, unrolled for the shapes nearly every polygon has.
        FACE& face = Faces.Append();
        face.CornerCount = static_cast<uint8>(count);
        std::memset(&face.CornerCount + 1, 0, offsetof(FACE, Corners) - 1);
        for (int32 k = 0; k < 3; ++k) face.Corners[k] = CORNER{positions[k], shared.Normal, shared.Color, shared.Uv};
        face.Corners[3] = count == 4 ? CORNER{positions[3], shared.Normal, shared.Color, shared.Uv} : CORNER{0, 0, 0, 0};
        face.Material = material;
        face.FaceNormal = vec3{0, 0, 0};
        // A quad whose shared colour and UV are both out of range adds 2 * 4 = 8.
        IndicesClamped += clampedPerCorner * count;
        if (material + 1 > MaterialsNamed) MaterialsNamed = material + 1;
        return 1;
    }
    // Takes polygons of more than four corners, and also triangles and quads once the face limit
    // is reached, so that the fan counts them in FacesOverLimit.
    return FacesSplit(
        count, material,
        [&](int32 k) {
            IndicesClamped += clampedPerCorner;
            CORNER c = shared;
            c.Position = positions[k];
            return c;
        },
        [&](int32 k) { return static_cast<int32>(positions[k]); });
}

namespace {

void NoteAdd(MODEL_READ_REPORT& report, int32 count, const char* format) {
    // A count of zero leaves no note. The format must take exactly one int.
    if (count > 0) ReportNote(report, format, static_cast<int>(count));
}

}  // namespace

void MODEL_BUILD::Finish(MODEL3& model, int32 declaredMaterials, MODEL_READ_REPORT& report) {
    // The gathered blocks become the record's arrays; the arrays that share
    // PositionCapacity with the positions are made beside them.
    const int32 positions = PositionCount();
    // Taken before Hand, which sets the list's count to zero; for the same reason ColorCount,
    // UvCount and FaceCount are stored before their lists are handed over.
    const std::size_t n = static_cast<std::size_t>(positions);
    // The old arrays are let go before the new ones are allocated, so that both sets are not held
    // at once.
    model.VertexSkin.reset();
    model.DeformedPositions.reset();
    model.DeformedNormals.reset();
    Positions.Hand(model.Positions, model.PositionCapacity);
    // Allocated unfilled, so the loop and the line after it must write all n + 1 entries.
    model.VertexSkin = PlainArrayAllocateUnfilled<VERTEX_SKIN>(n + 1);
    for (std::size_t i = 0; i < n; ++i) model.VertexSkin[i] = VERTEX_SKIN{0, 0, 0.0f, 1};  // as a preallocated record has them
    model.VertexSkin[n] = VERTEX_SKIN{};
    model.DeformedPositions = PlainArrayAllocateUnfilled<vec3>(n + 1);
    // Must follow the hand-over of Positions: it copies from the record's new array, including the
    // spare entry that Hand zeroed.
    std::memcpy(model.DeformedPositions.get(), model.Positions.get(), (n + 1) * sizeof(vec3));
    model.DeformedNormals = PlainArrayAllocate<vec3>(n + 1);
    model.PositionCount = positions;
    model.ColorCount = ColorCount();
    Colors.Hand(model.Colors, model.ColorCapacity);
    model.UvCount = UvCount();
    Uvs.Hand(model.Uvs, model.UvCapacity);
    model.FaceCount = FaceCount();
    Faces.Hand(model.Faces, model.FaceCapacity);
    // The normal list comes from ImportNormalsCompute; until then it is empty.
    model.Normals.reset();
    model.NormalCapacity = 0;
    model.NormalCount = 0;

    // If the file declares 2 materials but a face names material 4, MaterialsNamed is 5 and the
    // record gets 5.
    int32 materials = declaredMaterials > MaterialsNamed ? declaredMaterials : MaterialsNamed;
    if (materials > MaterialMax) {
        NoteAdd(report, materials, TextLocal("材質 %d 個のうち最初の 128 個を読みます"));
        materials = MaterialMax;
    }
    // Never zero, because faces with a bad material index were pointed at material 0.
    model.MaterialCount = materials < 1 ? 1 : materials;

    NoteAdd(report, PositionsDropped, TextLocal("頂点数の上限を超えた頂点 %d 個を読みませんでした"));
    NoteAdd(report, ColorsDropped, TextLocal("上限を超えた頂点色 %d 個を読みませんでした"));
    NoteAdd(report, UvsDropped, TextLocal("上限を超えた UV %d 個を読みませんでした"));
    NoteAdd(report, FacesDropped, TextLocal("角が足りないか範囲外の頂点を指す面 %d 個を読みませんでした"));
    NoteAdd(report, FacesOverLimit, TextLocal("面数の上限を超えた面 %d 個を読みませんでした"));
    NoteAdd(report, PolygonsTooLarge, TextLocal("角が 4096 個を超える多角形 %d 個を読みませんでした"));
    NoteAdd(report, PolygonsFanned, TextLocal("辺が交差するか面積のない多角形 %d 個を平面で三角形に分けられず、角 0 からの扇形に分けました"));
    // Added rather than assigned, so clamps the reader has already put in the report are kept.
    report.IndicesClamped += IndicesClamped;
}

MODEL3* ImportModelStart(LIB_CORE& lib, int32 slot, const char* path) {
    lib.Model3_Init(slot);
    if (!SlotValid(slot, ModelSlots) || !lib.Models[slot]) return nullptr;
    // The record stays owned by the library; callers only borrow the pointer.
    lib.Models[slot]->FileName = path ? path : "";
    return lib.Models[slot].get();
}

bool ImportNormalsCompute(LIB_CORE& lib, MODEL3& model) {
    return lib.Model3_NormalsAndListCompute(&model);
}

MODEL3* ImportSlotParse(LIB_CORE& lib, int32 slot, MODEL_PARSE parse, const uint8* data, std::size_t size,
                        const char* path, MODEL_READ_REPORT& report) {
    MODEL3* started = ImportModelStart(lib, slot, path);
    if (!started) return nullptr;
    // The parse is an argument, so it has finished writing into the slot's record before
    // ImportSlotFinish starts.
    return ImportSlotFinish(lib, slot, parse(*started, data, size, lib.VertexMax, lib.PolygonLimit, report));
}

MODEL3* ImportSlotFinish(LIB_CORE& lib, int32 slot, bool parsed) {
    if (!SlotValid(slot, ModelSlots) || !lib.Models[slot]) return nullptr;
    if (!parsed) {
        // Starting the slot again throws away whatever the parse had written before it failed,
        // along with the file name.
        lib.Model3_Init(slot);
        return nullptr;
    }
    MODEL3& model = *lib.Models[slot];
    // Flat drawing lights each face by its normal; the other modes light by the list.
    ImportNormalsCompute(lib, model);
    // Reached whatever the normals step returned, so a file with nothing to compute normals from
    // still counts as read.
    model.BuffersDirty = 1;
    return &model;
}

namespace {

// Bytes 0xA0 to 0xDF lie between the two ranges and stand alone; half-width katakana are among
// them.
bool LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// Where the base name starts: past the last separator that is a character
// of its own, not the second byte of a double-byte one.
std::size_t BaseNameStart(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // The katakana "ソ" is 0x83 0x5C, and its second byte equals a backslash. Without the skip,
        // "ソ.bmp" would be cut to ".bmp". A lead byte at the very end has no partner and is taken
        // as a single byte.
        if (LeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':') start = i + 1;
    }
    return start;
}

}  // namespace

// The result is a view into path, so the caller's string must outlive it. PathFolder cuts at the
// same place, so the two parts joined give the path back.
std::string_view TextureBaseName(std::string_view path) { return path.substr(BaseNameStart(path)); }

std::string_view PathFolder(std::string_view path) { return path.substr(0, BaseNameStart(path)); }

std::string TextureFileFind(std::string_view name, const char* modelPath) {
    std::string given(name);
    if (given.empty() || FileExists(given.c_str())) return given;
    const std::string_view folder = PathFolder(modelPath ? std::string_view(modelPath) : std::string_view());
    // With no folder the model lies in the current one, where the name as given was already tried;
    // only the base name is left.
    if (folder.empty()) {
        const std::string base(TextureBaseName(name));
        return FileExists(base.c_str()) ? base : given;
    }
    std::string beside = std::string(folder) + given;
    if (FileExists(beside.c_str())) return beside;
    // Helps with names that carry a folder from another machine: for "C:\data\wood.bmp" and a
    // model in "models\", this tries "models\wood.bmp".
    const std::string base(TextureBaseName(name));
    beside = std::string(folder) + base;
    if (FileExists(beside.c_str())) return beside;
    if (FileExists(base.c_str())) return base;
    return given;
}

std::string PathSlashes(std::string_view path) {
    std::string out(path);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // Steps over the second byte of a double-byte character; changing a 0x5C there to a slash
        // would turn it into different text.
        if (LeadByte(c) && i + 1 < out.size()) ++i;
        else if (c == '\\') out[i] = '/';
    }
    return out;
}

bool ImportTextureLoad(LIB_CORE& lib, int32 slot, int32 index, std::string_view name, const char* modelPath) {
    const std::string file = TextureFileFind(name, modelPath);
    return lib.Model3_TextureLoadOnce(slot, index, file.c_str());
}

bool NameCopy(char (&out)[NameSize], std::string_view text) {
    // Names in model files are Shift-JIS: a cut never keeps half a character.
    const std::size_t kept = text.size() < NameSize - 1 ? text.size() : TextCutCP932(text.data(), NameSize - 1);
    // If byte 255 of a long name is the first half of a character, 254 bytes are kept. The cut is
    // asked for only when text has at least 255 bytes, so it does not read past the end.
    std::memcpy(out, text.data(), kept);
    // At most 255 bytes are kept, so the terminator fits; what lies behind it in out is left as it
    // was.
    out[kept] = '\0';
    return kept < text.size();
}

void ReportNote(MODEL_READ_REPORT& report, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer notes are cut to 255 bytes; vsnprintf always terminates the text.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    report.Notes.emplace_back(text);
}

}  // namespace QKL
