// What every importer does the same way: gather positions, colours, UVs and
// faces as it reads, within the record's capacities; split polygons of more
// than four corners into triangles (import/polygon_split.h); make every index valid; then hand the record arrays
// sized to what was read (a record at the library's maxima costs tens of
// MiB, and a 32-bit game keeps several models).
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "import/polygon_split.h"
#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

class LIB_CORE;

// A list of plain values gathered in one malloc'd block, so that Finish hands
// the block itself to the record (cut to its count and the record's spare
// entry) instead of copying it into a second one of the same size.
template <class T>
class BUILD_LIST {
public:
    std::size_t size() const { return Count; }
    std::size_t capacity() const { return Capacity; }
    bool empty() const { return Count == 0; }
    T* data() { return Block.get(); }
    const T* data() const { return Block.get(); }
    T& operator[](std::size_t i) { return Block[i]; }
    const T& operator[](std::size_t i) const { return Block[i]; }
    void reserve(std::size_t n) {
        if (n > Capacity) Resize(n);
    }
    void push_back(const T& value) { Append() = value; }
    void pop_back() { --Count; }
    // A new last entry, for the caller to fill where it lies.
    T& Append() {
        if (Count == Capacity) Resize(Capacity < 16 ? 16 : Capacity * 2);
        return Block[Count++];
    }
    // n new last entries, the same.
    T* Append(std::size_t n) {
        if (n > Capacity - Count || !Block) Resize(Count + n > 2 * Capacity ? Count + n : 2 * Capacity);
        T* first = Block.get() + Count;
        Count += n;
        return first;
    }
    // The record's array becomes this block: count + 1 entries, the last
    // zeroed, as ArrayEnsure leaves them; capacity the count. The list is empty after.
    void Hand(PLAIN_ARRAY<T>& array, int32& capacity) {
        if (Capacity != Count || !Block) Resize(Count);
        Block[Count] = T{};
        array = std::move(Block);
        capacity = static_cast<int32>(Count);
        Count = Capacity = 0;
    }

private:
    // Room for n entries and the spare one behind them.
    void Resize(std::size_t n) {
        void* block = std::realloc(Block.get(), (n + 1) * sizeof(T));
        if (!block) throw std::bad_alloc();
        Block.release();
        Block.reset(static_cast<T*>(block));
        Capacity = n;
    }
    PLAIN_ARRAY<T> Block;
    std::size_t Count = 0, Capacity = 0;  // Capacity leaves out the spare entry
};

class MODEL_BUILD {
public:
    // vertexMax and polygonLimit are the library's (VertexMax, PolygonLimit).
    MODEL_BUILD(int32 vertexMax, int32 polygonLimit) : VertexMax(vertexMax), PolygonLimit(polygonLimit) {}

    // Room for what the reader knows is coming (clamped to the capacities),
    // so the lists do not grow step by step. A list never shrinks here.
    void Reserve(std::size_t positions, std::size_t faces, std::size_t colors, std::size_t uvs);

    // The index of the new entry, or -1 when the record is full (counted).
    int32 PositionAdd(vec3 p) {
        if (PositionCount() >= VertexMax) {
            ++PositionsDropped;
            return -1;
        }
        Positions.push_back(p);
        return PositionCount() - 1;
    }
    // How many more positions the record takes, and room for n of them (no
    // more than that) at the end of the list, for a reader that decodes a
    // block of them where they lie.
    int32 PositionRoom() const { return VertexMax > PositionCount() ? VertexMax - PositionCount() : 0; }
    vec3* PositionsAppend(std::size_t n) { return Positions.Append(n); }
    // n positions such a reader found no room for, counted as PositionAdd counts them.
    void PositionsRefused(std::size_t n) { PositionsDropped += static_cast<int32>(n); }
    int32 ColorAdd(color4 c) {
        if (ColorCount() >= VertexMax) {
            ++ColorsDropped;
            return -1;
        }
        Colors.push_back(c);
        return ColorCount() - 1;
    }
    // Takes back the last colour added (one given to a polygon FaceAdd then dropped).
    void ColorLastRemove() {
        if (!Colors.empty()) Colors.pop_back();
    }
    int32 UvAdd(vec2 uv) {
        if (UvCount() >= VertexMax) {
            ++UvsDropped;
            return -1;
        }
        Uvs.push_back(uv);
        return UvCount() - 1;
    }

    // A polygon of count corners. Fewer than 3 corners (fewer than 1 once
    // PointsAndLinesKeep is asked for), more than PolygonCornerMax, or a
    // position index outside the positions gathered so far, drops it
    // (counted). Colour and UV indices outside theirs, and materials outside
    // 0..127, become 0 (counted). A triangle or a quad is one face; more
    // than four corners become the triangles of ear clipping in the
    // polygon's plane, or, where that cannot finish (edges that cross, no
    // area), quads and a last triangle fanned from corner 0, as a fan of
    // the whole polygon draws them (counted). Faces past PolygonLimit are
    // dropped (counted). Returns the number of faces added.
    int32 FaceAdd(const CORNER* corners, int32 count, int32 material);
    // The same for a polygon whose corners share every index but their
    // position (shared.Position is not used): the same faces, checks and
    // counts as FaceAdd of those corners, without building them one by one.
    // A triangle or a quad with nothing to drop or clamp is written here,
    // inline in the reader's polygon loop (most polygons of most files are
    // one); anything else takes the out-of-line path.
    [[gnu::always_inline]] int32 FaceAdd(const uint16* positions, int32 count, CORNER shared, int32 material) {
        if (static_cast<uint32>(count - 3) > 1u || FaceCount() >= PolygonLimit ||
            static_cast<uint32>(material) >= static_cast<uint32>(MaterialMax) || shared.Normal < 0 ||
            shared.Color < 0 || shared.Color >= (ColorCount() > 0 ? ColorCount() : 1) || shared.Uv < 0 ||
            shared.Uv >= (UvCount() > 0 ? UvCount() : 1))
            return FaceWordsAdd(positions, count, shared, material);
        const uint32 gathered = static_cast<uint32>(PositionCount());
        const uint32 p0 = positions[0], p1 = positions[1], p2 = positions[2];
        const uint32 p3 = count == 4 ? positions[3] : 0u;
        if ((p0 >= gathered) | (p1 >= gathered) | (p2 >= gathered) | (p3 >= gathered))
            return FaceWordsAdd(positions, count, shared, material);
        PlainFaceWrite(Faces.Append(), positions, count, shared, material);
        if (material + 1 > MaterialsNamed) MaterialsNamed = material + 1;
        return 1;
    }
    // A checked triangle or quad (count 3 or 4, every index in range) where
    // it lies, every byte as FACE{} leaves it.
    [[gnu::always_inline]] static void PlainFaceWrite(FACE& face, const uint16* positions, int32 count, CORNER shared,
                                                      int32 material) {
        face.CornerCount = static_cast<uint8>(count);
        std::memset(&face.CornerCount + 1, 0, offsetof(FACE, Corners) - 1);
        face.Corners[0] = CORNER{positions[0], shared.Normal, shared.Color, shared.Uv};
        face.Corners[1] = CORNER{positions[1], shared.Normal, shared.Color, shared.Uv};
        face.Corners[2] = CORNER{positions[2], shared.Normal, shared.Color, shared.Uv};
        face.Corners[3] = count == 4 ? CORNER{positions[3], shared.Normal, shared.Color, shared.Uv} : CORNER{0, 0, 0, 0};
        face.Material = material;
        face.FaceNormal = vec3{0, 0, 0};
    }
    // For a reader that writes a run of such faces itself, each with a
    // colour of its own (what FaceAdd would make of them, after ColorAdd of
    // each colour): how many fit in the room reserved and under the limits,
    // where the next face and colour go, and the run's count once written
    // (with the largest material it named + 1).
    std::size_t PlainRunRoom() const {
        const std::size_t faceRoom = Faces.capacity() - Faces.size(), colorRoom = Colors.capacity() - Colors.size();
        const int32 underLimit = PolygonLimit - FaceCount() < VertexMax - ColorCount() ? PolygonLimit - FaceCount()
                                                                                        : VertexMax - ColorCount();
        std::size_t room = faceRoom < colorRoom ? faceRoom : colorRoom;
        if (underLimit <= 0) return 0;
        return room < static_cast<std::size_t>(underLimit) ? room : static_cast<std::size_t>(underLimit);
    }
    FACE* FacesEnd() { return Faces.data() + Faces.size(); }
    color4* ColorsEnd() { return Colors.data() + Colors.size(); }
    void PlainRunWritten(std::size_t n, int32 materialsNamed) {
        if (!n) return;
        Faces.Append(n);
        Colors.Append(n);
        if (materialsNamed > MaterialsNamed) MaterialsNamed = materialsNamed;
    }
    // Whether a polygon of count corners can be kept at all: false (counted
    // as FaceAdd counts it) past PolygonCornerMax corners or at the face
    // limit. A reader asks before it gathers a polygon's corners, so a
    // polygon of millions of corners costs no list of them.
    bool PolygonRoom(int32 count) {
        if (count > PolygonCornerMax) {
            ++PolygonsTooLarge;
            return false;
        }
        if (FaceCount() >= PolygonLimit) {
            ++FacesOverLimit;
            return false;
        }
        return true;
    }
    // Polygons of one or two corners become faces of their own (the renderer
    // draws them as points and lines) instead of being dropped.
    void PointsAndLinesKeep() { FewestCorners = 1; }

    int32 PositionCount() const { return static_cast<int32>(Positions.size()); }
    int32 FaceCount() const { return static_cast<int32>(Faces.size()); }
    int32 ColorCount() const { return static_cast<int32>(Colors.size()); }
    int32 UvCount() const { return static_cast<int32>(Uvs.size()); }
    // The largest material a face names, + 1 (0 with no faces).
    int32 MaterialsUsed() const { return MaterialsNamed; }
    vec3& Position(int32 i) { return Positions[static_cast<std::size_t>(i)]; }

    // Moves what was gathered into the record (its arrays replaced, each
    // exactly as large as its count), with the material count settled: the
    // larger of declaredMaterials and the faces' largest material + 1, at
    // least 1, at most 128. Every position is marked for automatic bone
    // assignment. What was dropped or clamped goes into the report.
    void Finish(MODEL3& model, int32 declaredMaterials, MODEL_READ_REPORT& report);

    // The most corners a polygon may have: clipping costs the square of the
    // count, and no modeller writes outlines this long.
    static constexpr int32 PolygonCornerMax = PolygonClipCornerMax;

private:
    // FaceAdd of positions for every polygon its inline part does not take.
    int32 FaceWordsAdd(const uint16* positions, int32 count, CORNER shared, int32 material);
    // The faces of a checked polygon of count corners, corner(k) giving its
    // corners with their indices settled, position(k) its position index.
    template <class CORNER_AT, class POSITION_AT>
    int32 FacesSplit(int32 count, int32 material, CORNER_AT corner, POSITION_AT position);
    // The fan: quads (0, k, k+1, k+2) and a last triangle or quad.
    template <class CORNER_AT>
    int32 FacesFan(int32 count, int32 material, CORNER_AT corner);
    // A point or a line: one face of count (1 or 2) checked corners.
    template <class CORNER_AT>
    int32 FaceShort(int32 count, int32 material, CORNER_AT corner);
    int32 VertexMax, PolygonLimit;
    int32 FewestCorners = 3;
    BUILD_LIST<vec3> Positions;
    BUILD_LIST<color4> Colors;
    BUILD_LIST<vec2> Uvs;
    BUILD_LIST<FACE> Faces;
    int32 MaterialsNamed = 0;
    int32 PositionsDropped = 0, ColorsDropped = 0, UvsDropped = 0;
    int32 FacesDropped = 0, FacesOverLimit = 0, IndicesClamped = 0;
    int32 PolygonsFanned = 0, PolygonsTooLarge = 0;
    POLYGON_SPLITTER Splitter;
    std::vector<vec3> SplitPoints;
};

// How an importer reads a whole file into a record of the library's capacities.
using MODEL_PARSE = bool (*)(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
                             MODEL_READ_REPORT& report);

// A file read by parse into slot, as the LightWave, Metasequoia, DXF and rok
// importers load: started by ImportModelStart; a refused file leaves a new
// record (nothing half-read stays, not even its name); a read one gets its
// normals and fresh buffers. The model read, or nullptr.
MODEL3* ImportSlotParse(LIB_CORE& lib, int32 slot, MODEL_PARSE parse, const uint8* data, std::size_t size,
                        const char* path, MODEL_READ_REPORT& report);
// ImportSlotParse's last step, for an importer that parses with more than
// MODEL_PARSE takes: after ImportModelStart and the parse, whether it read.
MODEL3* ImportSlotFinish(LIB_CORE& lib, int32 slot, bool parsed);

// Face normals, averaged position normals, and a normal list with every
// corner's normal index filled from its position's average (render modes 1
// to 3 light by the list). False when there was nothing to work on.
bool ImportNormalsCompute(LIB_CORE& lib, MODEL3& model);

// How every importer starts: Model3_Init of the slot, then the fresh record
// with the file's path as its name; null when the slot holds no record.
MODEL3* ImportModelStart(LIB_CORE& lib, int32 slot, const char* path);

// The file name at the end of a path ("C:\data\wood.bmp" gives "wood.bmp"):
// after the last "\", "/" or ":" that is not the second byte of a CP932
// double-byte character (whose second byte can be a backslash).
std::string_view TextureBaseName(std::string_view path);
// The folder part of a path, with its separator ("models\a.mqo" gives
// "models\"); empty for a bare name. Same CP932 rule.
std::string_view PathFolder(std::string_view path);

// Where an importer's texture name is found: the name as given when that
// file exists, else the name inside the model file's folder, else its base
// name there, else its base name in the current folder; the name as given
// when none exists (its load then fails).
std::string TextureFileFind(std::string_view name, const char* modelPath);
// The path with its backslash separators made slashes (the second byte of a
// CP932 character stays), so a folder written on Windows ("textures\a.png")
// is found on any system; Windows takes either.
std::string PathSlashes(std::string_view path);

// Texture reference index of the model loaded from the file found for
// name: the image is loaded into the slot and its size recorded. True when it loaded.
bool ImportTextureLoad(LIB_CORE& lib, int32 slot, int32 index, std::string_view name, const char* modelPath);

// One more line of the report's notes, formatted as printf formats.
void ReportNote(MODEL_READ_REPORT& report, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Names of 256 bytes or more keep their first 255 bytes; true when cut.
bool NameCopy(char (&out)[NameSize], std::string_view text);

}  // namespace QKL
