#include "import/mqo_read.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/lib_core.h"
#include "core/text_cursor.h"
#include "import/import_kit.h"

namespace QKL {

namespace {

// One token of a Metasequoia line: a quoted text (without its quotes), or a
// run of non-blanks in which a parenthesis group counts as one, blanks and
// all ("col(1.000 1.000 1.000 1.000)", "V(0 1 2)", tex("wood (old).bmp"));
// a parenthesis inside a group's quoted text does not open or close it.
std::string_view MqoToken(std::string_view& rest) {
    std::size_t i = 0;
    while (i < rest.size() && TextBlank(rest[i])) ++i;
    if (i >= rest.size()) {
        rest = std::string_view();
        return std::string_view();
    }
    if (rest[i] == '"') {
        const std::size_t begin = i + 1;
        std::size_t end = begin;
        while (end < rest.size() && rest[end] != '"') ++end;
        const std::string_view token = rest.substr(begin, end - begin);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        return token;
    }
    const std::size_t begin = i;
    int32 depth = 0;
    bool quoted = false;  // inside a group's text: its parentheses are file-name characters
    for (; i < rest.size(); ++i) {
        const char c = rest[i];
        if (depth > 0 && c == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (depth == 0 && TextBlank(c)) break;
    }
    const std::string_view token = rest.substr(begin, i - begin);
    rest.remove_prefix(i);
    return token;
}

// The text inside "name(...)" when token starts with name and "(".
bool GroupOf(std::string_view token, std::string_view name, std::string_view& inside) {
    if (token.size() < name.size() + 1 || token.compare(0, name.size(), name) != 0 || token[name.size()] != '(')
        return false;
    inside = token.substr(name.size() + 1);
    if (!inside.empty() && inside.back() == ')') inside.remove_suffix(1);
    return true;
}

// The size in "... [size]" at the end of a line that announces binary data.
bool BinarySize(std::string_view line, std::size_t& bytes) {
    if (line.size() < 3 || line.back() != ']') return false;
    const std::size_t open = line.rfind('[');
    if (open == std::string_view::npos || open == 0 || !TextBlank(line[open - 1]) || open + 3 > line.size())
        return false;
    bytes = 0;
    for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') return false;
        // A size past any span is as good as the end of the document.
        if (bytes > (SIZE_MAX - 9) / 10) return true;
        bytes = bytes * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

// A line that opens a chunk ends in "{".
bool OpensChunk(std::string_view line) { return !line.empty() && line.back() == '{'; }
bool ClosesChunk(std::string_view line) { return !line.empty() && line.front() == '}'; }

class MQO_READER {
public:
    MQO_READER(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report, std::vector<std::string>* written)
        : Model(model), Cursor(data, size), Build(vertexMax, polygonLimit), Report(report), Written(written) {
        Build.PointsAndLinesKeep();  // a face line of two vertices is a line the renderer draws
    }

    bool Read();

private:
    // The next line, trimmed. A line that ends in "[size]" is followed by
    // that many bytes of binary data (BVertex's vectors), which may hold
    // any byte, line ends and braces included: they are stepped over, not
    // read as lines.
    bool Line(std::string_view& line) {
        if (!Cursor.LineNext(line)) return false;
        line = TextTrim(line);
        std::size_t bytes;
        if (BinarySize(line, bytes)) Cursor.BytesSkip(bytes);
        return true;
    }
    // Skips the rest of a chunk whose opening line was read: depth counts
    // the chunks still open. False at the end of the document.
    bool ChunkSkip(int32 depth);
    void MaterialsRead(std::string_view rest);
    void ObjectRead();
    void VerticesRead(int32 announced, int32& objectVertices, std::vector<int32>& stored);
    void FacesRead(const std::vector<int32>& stored);
    void FaceRead(std::string_view line, const std::vector<int32>& stored);
    void MirrorsAdd(const std::vector<int32>& stored);
    void Note(int32 count, const char* format) {
        if (count > 0) ReportNote(Report, format, static_cast<int>(count));
    }

    MODEL3& Model;
    TEXT_CURSOR Cursor;
    MODEL_BUILD Build;
    MODEL_READ_REPORT& Report;
    std::vector<std::string>* Written;  // each texture's name as the file writes it, when asked
    bool Ended = false;  // the document ran out before "Eof" or a chunk's end
    int32 DeclaredMaterials = 0;
    int32 TextureCounter = 1;
    int32 ObjectCounter = -1;
    bool Textured[MaterialMax] = {};
    std::vector<CORNER> Corners;
    // The object being read, when it is mirrored: how (1 apart, 2 joined at
    // the plane), across which axes (1 X, 2 Y, 4 Z), the distance from the
    // plane within which a vertex is joined (file units), and its polygons
    // as read (object vertex numbers, UV indices, material), to be copied
    // once the object ends.
    int32 Mirror = 0, MirrorAxes = 1;
    float MirrorJoin = 0;
    std::vector<int32> MirrorPolygonStart, MirrorVertex, MirrorUv, MirrorMaterial;
    int32 MaterialsPast = 0, TexturesPast = 0, NamesCut = 0;
    int32 VerticesUnread = 0, FacesShort = 0, ObjectsAbandoned = 0;
};

bool MQO_READER::ChunkSkip(int32 depth) {
    std::string_view line;
    while (depth > 0) {
        if (!Line(line)) return false;
        if (ClosesChunk(line)) --depth;
        else if (OpensChunk(line)) ++depth;
    }
    return true;
}

void MQO_READER::MaterialsRead(std::string_view rest) {
    int32 count = 0;
    IntegerPrefixParse(rest, count);
    DeclaredMaterials = count < 0 ? 0 : count;
    for (int32 i = 0; i < DeclaredMaterials && i < MaterialMax; ++i) {
        Model.Materials[i].Color = color4{255, 255, 255, 255};
        Model.Materials[i].Texture = 0;
    }
    // The chunk runs to its "}", whatever count it announced.
    std::string_view line;
    for (int32 i = 0;; ++i) {
        if (!Line(line)) {
            Ended = true;
            return;
        }
        if (ClosesChunk(line)) return;
        if (line.empty()) {
            --i;
            continue;
        }
        if (i >= MaterialMax) {
            ++MaterialsPast;
            continue;
        }
        if (i >= DeclaredMaterials) {
            // More lines than announced: each is a material all the same.
            Model.Materials[i].Color = color4{255, 255, 255, 255};
            Model.Materials[i].Texture = 0;
            DeclaredMaterials = i + 1;
        }
        MATERIAL& material = Model.Materials[i];
        std::string_view tokens = line;
        if (NameCopy(material.Name, MqoToken(tokens))) ++NamesCut;
        for (std::string_view token = MqoToken(tokens); !token.empty(); token = MqoToken(tokens)) {
            std::string_view inside;
            if (GroupOf(token, "col", inside)) {
                float* channels[4] = {&material.Color.r, &material.Color.g, &material.Color.b, &material.Color.a};
                for (float* channel : channels) {
                    float value;
                    if (!FloatPrefixParse(inside, value)) break;
                    *channel = value * 255.0f;
                }
            } else if (GroupOf(token, "tex", inside)) {
                std::string_view name = inside;
                if (!name.empty() && name.front() == '"') name.remove_prefix(1);
                const std::size_t quote = name.find('"');
                if (quote != std::string_view::npos) name = name.substr(0, quote);
                if (TextureCounter >= TextureMax) {
                    ++TexturesPast;
                    continue;
                }
                TEXTURE_REF& texture = Model.Textures[TextureCounter];
                texture.FileName = std::string(TextureBaseName(name));
                texture.HasFile = 1;
                if (Written) {
                    if (Written->size() <= static_cast<std::size_t>(TextureCounter)) Written->resize(TextureCounter + 1);
                    (*Written)[static_cast<std::size_t>(TextureCounter)] = std::string(name);
                }
                material.Texture = TextureCounter++;
                Textured[i] = true;
            }
        }
    }
}

void MQO_READER::VerticesRead(int32 announced, int32& objectVertices, std::vector<int32>& stored) {
    std::string_view line;
    for (;;) {
        if (!Line(line)) {
            Ended = true;
            return;
        }
        if (ClosesChunk(line)) return;
        if (line.empty()) continue;
        // Lines past the announced count are not vertices of the list.
        if (objectVertices >= announced) {
            ++VerticesUnread;
            continue;
        }
        float xyz[3] = {0, 0, 0};
        for (float& v : xyz)
            if (!FloatPrefixParse(line, v)) break;
        ++objectVertices;
        stored.push_back(Build.PositionAdd(vec3{xyz[0] * 0.1f, xyz[1] * 0.1f, -xyz[2] * 0.1f}));
    }
}

void MQO_READER::FaceRead(std::string_view line, const std::vector<int32>& stored) {
    std::string_view rest = line;
    int32 n = 0;
    if (!IntegerParse(MqoToken(rest), n) || n < 2) return;
    // The limits first: a face line of millions of corners that could never
    // be kept costs no list of them.
    if (!Build.PolygonRoom(n)) return;
    std::string_view vertices, uvs;
    bool hasVertices = false, hasUvs = false;
    int32 material = 0;
    for (std::string_view token = MqoToken(rest); !token.empty(); token = MqoToken(rest)) {
        std::string_view inside;
        if (GroupOf(token, "V", inside)) {
            vertices = inside;
            hasVertices = true;
        } else if (GroupOf(token, "M", inside)) {
            IntegerPrefixParse(inside, material);
        } else if (GroupOf(token, "UV", inside)) {
            uvs = inside;
            hasUvs = true;
        }
    }
    if (!hasVertices) {
        ++FacesShort;
        return;
    }
    Corners.clear();
    const std::size_t mirrorFirst = MirrorVertex.size();
    for (int32 k = 0; k < n; ++k) {
        int32 v = 0;
        if (!IntegerPrefixParse(vertices, v)) {
            ++FacesShort;
            MirrorVertex.resize(mirrorFirst);
            return;
        }
        // A number outside the object's list, or a vertex that did not fit
        // the record, leaves the face without a corner: the toolkit drops it.
        const bool inside = v >= 0 && static_cast<std::size_t>(v) < stored.size();
        Corners.push_back(CORNER{inside ? stored[v] : -1, 0, 0, 0});
        if (Mirror) MirrorVertex.push_back(inside ? v : -1);
    }
    const bool textured = material >= 0 && material < MaterialMax && Textured[material];
    if (textured)
        for (CORNER& corner : Corners) {
            float u = 0, v = 0;
            if (hasUvs && FloatPrefixParse(uvs, u)) FloatPrefixParse(uvs, v);
            corner.Uv = Build.UvAdd(vec2{u, v});
        }
    if (Mirror) {
        MirrorPolygonStart.push_back(static_cast<int32>(mirrorFirst));
        for (const CORNER& corner : Corners) MirrorUv.push_back(corner.Uv);
        MirrorMaterial.push_back(material);
    }
    Build.FaceAdd(Corners.data(), n, material);
}

void MQO_READER::MirrorsAdd(const std::vector<int32>& stored) {
    // Every combination of the named axes gives a copy: one axis one copy,
    // two axes three, all three seven. A copy across an odd number of axes
    // is a mirror image, its corners in reverse order so its faces still
    // face outward.
    const int32 axes = MirrorAxes & 7;
    const float join = Mirror == 2 ? MirrorJoin * 0.1f : -1.0f;  // in the record's units
    const std::size_t n = stored.size();
    // The record index of each object vertex in each copy (copy 0: the object).
    std::vector<int32> copies(static_cast<std::size_t>(axes + 1) * n, -1);
    for (std::size_t v = 0; v < n; ++v) copies[v] = stored[v];
    // Joined halves meet at the plane: a vertex within the distance of it
    // is moved onto it, so the copy's image of it is the vertex itself.
    if (join >= 0)
        for (std::size_t v = 0; v < n; ++v) {
            if (stored[v] < 0) continue;
            vec3& p = Build.Position(stored[v]);
            if (axes & 1 && std::fabs(p.x) <= join) p.x = 0;
            if (axes & 2 && std::fabs(p.y) <= join) p.y = 0;
            if (axes & 4 && std::fabs(p.z) <= join) p.z = 0;
        }
    MirrorPolygonStart.push_back(static_cast<int32>(MirrorVertex.size()));
    const std::size_t polygons = MirrorPolygonStart.size() - 1;
    for (int32 copy = 1; copy <= axes; ++copy) {
        if ((copy & axes) != copy) continue;
        for (std::size_t v = 0; v < n; ++v) {
            if (stored[v] < 0) continue;
            const vec3 p = Build.Position(stored[v]);
            // Axes along which the vertex lies at the plane (joined) leave it
            // where it is: its image is the copy's of the other axes.
            int32 moved = copy;
            const float at[3] = {p.x, p.y, p.z};
            for (int32 a = 0; a < 3; ++a)
                if ((copy >> a & 1) && std::fabs(at[a]) <= join) moved &= ~(1 << a);
            if (moved != copy) {
                copies[static_cast<std::size_t>(copy) * n + v] = copies[static_cast<std::size_t>(moved) * n + v];
                continue;
            }
            const vec3 image{copy & 1 ? -p.x : p.x, copy & 2 ? -p.y : p.y, copy & 4 ? -p.z : p.z};
            copies[static_cast<std::size_t>(copy) * n + v] = Build.PositionAdd(image);
        }
        const bool reversed = ((copy & 1) + (copy >> 1 & 1) + (copy >> 2 & 1)) % 2 == 1;
        for (std::size_t f = 0; f < polygons; ++f) {
            const int32 first = MirrorPolygonStart[f], count = MirrorPolygonStart[f + 1] - first;
            if (!Build.PolygonRoom(count)) continue;
            Corners.clear();
            for (int32 k = 0; k < count; ++k) {
                const int32 j = first + (reversed ? count - 1 - k : k);
                const int32 v = MirrorVertex[static_cast<std::size_t>(j)];
                const int32 position = v >= 0 ? copies[static_cast<std::size_t>(copy) * n + static_cast<std::size_t>(v)] : -1;
                Corners.push_back(CORNER{position, 0, 0, MirrorUv[static_cast<std::size_t>(j)]});
            }
            Build.FaceAdd(Corners.data(), count, MirrorMaterial[f]);
        }
    }
    MirrorPolygonStart.clear();
    MirrorVertex.clear();
    MirrorUv.clear();
    MirrorMaterial.clear();
}

void MQO_READER::FacesRead(const std::vector<int32>& stored) {
    std::string_view line;
    for (;;) {
        if (!Line(line)) {
            Ended = true;
            return;
        }
        if (ClosesChunk(line)) return;
        FaceRead(line, stored);
    }
}

void MQO_READER::ObjectRead() {
    ++ObjectCounter;
    Mirror = 0;
    MirrorAxes = 1;
    MirrorJoin = 0;
    int32 objectVertices = 0;
    std::vector<int32> stored;  // record index of each of the object's vertices (-1: not kept)
    int32 depth = 1;
    std::string_view line;
    while (depth > 0) {
        if (!Line(line)) {
            Ended = true;
            return;
        }
        if (ClosesChunk(line)) {
            --depth;
            if (depth == 0 && Mirror) MirrorsAdd(stored);
            continue;
        }
        std::string_view rest = line;
        const std::string_view keyword = MqoToken(rest);
        // The object's own mirror: its faces are copied across the named
        // planes when it ends. (The material of the object's number is not
        // the object's: MirrorX there mirrored other objects' faces.)
        if (depth == 1 && keyword == "mirror") {
            int32 mode = 0;
            IntegerPrefixParse(rest, mode);
            Mirror = mode == 1 || mode == 2 ? mode : 0;
        } else if (depth == 1 && keyword == "mirror_axis") {
            IntegerPrefixParse(rest, MirrorAxes);
        } else if (depth == 1 && keyword == "mirror_dis") {
            FloatPrefixParse(rest, MirrorJoin);
        } else if (depth == 1 && keyword == "vertex") {
            int32 announced = 0;
            IntegerPrefixParse(rest, announced);
            VerticesRead(announced, objectVertices, stored);
        } else if (depth == 1 && keyword == "face") {
            FacesRead(stored);
        } else if (depth == 1 && keyword == "BVertex") {
            // Binary vertex data this reader does not decode: the object
            // gives nothing from here on.
            ++ObjectsAbandoned;
            if (!ChunkSkip(depth + (OpensChunk(line) ? 1 : 0))) Ended = true;
            return;
        } else if (OpensChunk(line)) {
            ++depth;
        }
        if (Ended) return;
    }
}

bool MQO_READER::Read() {
    std::string_view line;
    if (!Line(line) || line != "Metasequoia Document") {
        Report.Refusal = "Metasequoia Document の見出しがありません";
        return false;
    }
    if (!Line(line) || (line != "Format Text Ver 1.0" && line != "Format Text Ver 1.1")) {
        Report.Refusal = "対応していない形式です (" + std::string(line.substr(0, 64)) + ")";
        return false;
    }
    Build.ColorAdd(color4{255, 255, 255, 255});
    Build.UvAdd(vec2{0, 0});

    bool eof = false;
    while (!eof && !Ended) {
        if (!Line(line)) {
            Ended = true;
            break;
        }
        if (TextStartsWith(line, "Eof")) {
            eof = true;
            break;
        }
        std::string_view rest = line;
        const std::string_view keyword = MqoToken(rest);
        if (keyword == "Material") MaterialsRead(rest);
        else if (keyword == "Object") ObjectRead();
        else if (OpensChunk(line) && !ChunkSkip(1)) Ended = true;  // Scene, Thumbnail, BackImage, ...
    }
    Report.Short = Ended;

    Build.Finish(Model, DeclaredMaterials < MaterialMax ? DeclaredMaterials : MaterialMax, Report);
    for (MATERIAL& material : Model.Materials) material.Flag8 = 10;
    Model.TextureCount = static_cast<int16>(TextureCounter);
    Model.BuffersDirty = 1;

    Note(MaterialsPast, "128 個を超えた材質 %d 個を読みませんでした");
    Note(TexturesPast, "127 個を超えたテクスチャ %d 個を読みませんでした");
    Note(NamesCut, "255 バイトを超えた名前 %d 個を切り詰めました");
    Note(VerticesUnread, "数を超えた頂点の行 %d 個を読みませんでした");
    Note(FacesShort, "頂点番号の足りない面 %d 個を読みませんでした");
    Note(ObjectsAbandoned, "BVertex のあるオブジェクト %d 個の残りを読みませんでした");
    return true;
}

}  // namespace

bool MQO_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report, std::vector<std::string>* written) {
    MQO_READER reader(model, data, size, vertexMax, polygonLimit, report, written);
    return reader.Read();
}

bool MQO_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report) {
    return MQO_Parse(model, data, size, vertexMax, polygonLimit, report, nullptr);
}

bool MQO_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report) {
    MODEL3* started = ImportModelStart(lib, slot, path);
    if (!started) return false;
    std::vector<std::string> written;
    MODEL3* model = ImportSlotFinish(
        lib, slot, MQO_Parse(*started, data, size, lib.VertexMax, lib.PolygonLimit, report, &written));
    if (!model) return false;
    // The record keeps the base name; the file is looked for first where the
    // document's own path puts it ("textures\wood.png" beside the model),
    // then by its base name.
    std::vector<std::string> found(static_cast<std::size_t>(model->TextureCount));
    for (int32 t = 1; t < model->TextureCount; ++t) {
        if (model->Textures[t].HasFile != 1) continue;
        const std::string name = static_cast<std::size_t>(t) < written.size() ? PathSlashes(written[t]) : std::string();
        const std::string& file = found[static_cast<std::size_t>(t)] =
            TextureFileFind(name.empty() ? model->Textures[t].FileName : name, path);
        // Two textures of one base name share an image only when they are
        // one file: "a\wood.png" and "b\wood.png" are two pictures.
        bool shareable = true;
        for (int32 j = 1; j < t; ++j)
            if (model->Textures[j].HasFile == 1 && model->Textures[j].FileName == model->Textures[t].FileName &&
                found[static_cast<std::size_t>(j)] != file)
                shareable = false;
        if (shareable) lib.Model3_TextureLoadOnce(slot, t, file.c_str());
        else lib.Model3_TextureLoad(slot, t, file.c_str());
    }
    return true;
}

}  // namespace QKL
