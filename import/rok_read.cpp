#include "import/rok_read.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/lib_core.h"
#include "core/text_cursor.h"
#include "import/import_kit.h"

namespace QKL {

namespace {

constexpr int32 PaletteSize = 13;

struct ROK_EDGE {
    int32 A, B;  // point numbers, from 1
};

struct ROK_FACE {
    int32 Corners, Colour, Edges[4];
};

class ROK_READER {
public:
    ROK_READER(const uint8* data, std::size_t size, MODEL_READ_REPORT& report)
        : Data(data), Size(size), Cursor(data, size), Report(report) {}

    bool Read();
    std::vector<vec3> Points;
    std::vector<ROK_EDGE> Edges;
    std::vector<ROK_FACE> Faces;
    color4 Palette[PaletteSize + 1] = {};

private:
    bool Fail(const char* what) {
        char text[160];
        if (Cursor.AtEnd() && !Pending)
            std::snprintf(text, sizeof text, "%s: ファイルが途中で終わっています", what);
        else
            std::snprintf(text, sizeof text, "%s (行 %d)", what, static_cast<int>(Cursor.LineNumber()));
        Report.Refusal = text;
        return false;
    }
    // A check that failed on what was read, not for want of lines: the
    // refusal says so whether or not the file ends there.
    bool Refuse(const char* what) {
        char text[160];
        std::snprintf(text, sizeof text, "%s (行 %d)", what, static_cast<int>(Cursor.LineNumber()));
        Report.Refusal = text;
        return false;
    }
    // The next line, trimmed; blank lines count as lines of their own (the
    // format has one value per line, unused ones included).
    bool Line(std::string_view& line) {
        if (Pending) {
            line = PendingLine;
            Pending = false;
            return true;
        }
        if (!Cursor.LineNext(line)) return false;
        // LF then CR is one line end here, as CR then LF is (files written
        // with the pair reversed); LF LF and CR CR are two.
        const std::size_t end = Cursor.Offset();
        if (end < Size && Data[end] == '\r' && Data[end - 1] == '\n' && (end < 2 || Data[end - 2] != '\r'))
            Cursor.BytesSkip(1);
        line = TextTrim(line);
        return true;
    }
    void Unread(std::string_view line) {
        PendingLine = line;
        Pending = true;
    }
    // A value is the number a line starts with, as the format's own tools
    // read it: "3.0" is the integer 3. A line that starts with no number is
    // not a value.
    bool Integer(int32& out) {
        std::string_view line;
        return Line(line) && IntegerPrefixParse(line, out);
    }
    bool Real(float& out) {
        std::string_view line;
        return Line(line) && FloatPrefixParse(line, out);
    }
    bool Skip(int32 lines) {
        std::string_view line;
        for (int32 i = 0; i < lines; ++i)
            if (!Line(line)) return false;
        return true;
    }
    // Lines up to and including keyword; false at the end of the file.
    bool SkipTo(std::string_view keyword) {
        std::string_view line;
        while (Line(line))
            if (line == keyword) return true;
        return false;
    }
    // True when the next line is keyword (consumed); otherwise it stays.
    bool At(std::string_view keyword, bool& ended) {
        std::string_view line;
        ended = !Line(line);
        if (ended) return false;
        if (line == keyword) return true;
        Unread(line);
        return false;
    }

    const uint8* Data;
    std::size_t Size;
    TEXT_CURSOR Cursor;
    MODEL_READ_REPORT& Report;
    std::string_view PendingLine;
    bool Pending = false;
};

bool ROK_READER::Read() {
    bool ended = false;
    if (!SkipTo("POINT")) return Fail("POINT がありません");
    while (!At("LINE0", ended)) {
        if (ended) return Fail("LINE0 がありません");
        int32 number = 0;
        if (!Integer(number)) return Fail("点の番号が読めません");
        if (number != static_cast<int32>(Points.size()) + 1) return Fail("点の番号が順番どおりではありません");
        vec3 p{};
        if (!Skip(4) || !Real(p.x) || !Real(p.y) || !Real(p.z)) return Fail("点の座標が読めません");
        Points.push_back(p);
    }
    const int32 points = static_cast<int32>(Points.size());
    while (!At("FACE0", ended)) {
        if (ended) return Fail("FACE0 がありません");
        ROK_EDGE e{};
        if (!Integer(e.A) || !Integer(e.B) || !Skip(2)) return Fail("辺が読めません");
        if (e.A <= 0 || e.B <= 0 || e.A > points || e.B > points) return Fail("辺の点の番号が範囲外です");
        Edges.push_back(e);
    }
    const int32 edges = static_cast<int32>(Edges.size());
    while (!At("END00", ended)) {
        if (ended) return Fail("END00 がありません");
        ROK_FACE f{};
        int32 number = 0;
        if (!Integer(f.Corners) || !Integer(f.Colour) || !Integer(number)) return Fail("面が読めません");
        if (f.Corners != 3 && f.Corners != 4) return Fail("面の角の数が 3 でも 4 でもありません");
        if (f.Colour < 0 || f.Colour > PaletteSize) return Fail("面の色の番号が範囲外です");
        if (number != static_cast<int32>(Faces.size()) + 1) return Fail("面の番号が順番どおりではありません");
        for (int32 k = 0; k < f.Corners; ++k) {
            if (!Integer(f.Edges[k])) return Fail("面の辺が読めません");
            if (f.Edges[k] <= 0 || f.Edges[k] > edges) return Fail("面の辺の番号が範囲外です");
        }
        Faces.push_back(f);
    }
    if (!SkipTo("PALC0")) return Fail("PALC0 がありません");
    int32 heading = 0;
    if (!Integer(heading) || heading != PaletteSize) return Fail("パレットの数が 13 ではありません");
    if (!Skip(1)) return Fail("パレットが読めません");
    // Entry 0 is the built-in grey: both of its tones are 128.
    Palette[0] = color4{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1};
    int32 entries = 0;
    while (!At("ENDP0", ended)) {
        if (ended) return Fail("ENDP0 がありません");
        int32 v[6];
        for (int32& value : v)
            if (!Integer(value)) return Fail("パレットの色が読めません");
        if (!Skip(1)) return Fail("パレットの色が読めません");
        if (++entries > PaletteSize) return Refuse("パレットの色が 13 個ではありません (14 個目があります)");
        // Summed as floats: two tones near the integer limits would overflow.
        auto mean = [](int32 a, int32 b) { return (static_cast<float>(a) + static_cast<float>(b)) / 510.0f; };
        Palette[entries] = color4{mean(v[0], v[3]), mean(v[1], v[4]), mean(v[2], v[5]), 1};
    }
    if (entries != PaletteSize) {
        char text[96];
        std::snprintf(text, sizeof text, "パレットの色が 13 個ではありません (%d 個です)", static_cast<int>(entries));
        return Refuse(text);
    }
    return true;
}

}  // namespace

bool ROK_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report) {
    ROK_READER reader(data, size, report);
    if (!reader.Read()) return false;

    MODEL_BUILD build(vertexMax, polygonLimit);
    build.UvAdd(vec2{0, 0});
    int32 dropped = 0;
    for (const ROK_FACE& f : reader.Faces) {
        if (build.PositionCount() + 4 > vertexMax) {
            ++dropped;
            continue;
        }
        // Corners follow the edges round the face: corner 1 is the point e0
        // shares with e1, each next corner the far point of the next edge.
        const ROK_EDGE& e0 = reader.Edges[f.Edges[0] - 1];
        const ROK_EDGE& e1 = reader.Edges[f.Edges[1] - 1];
        const ROK_EDGE& e2 = reader.Edges[f.Edges[2] - 1];
        int32 point[4] = {0, 0, 0, 0};
        if (e0.A == e1.A || e0.A == e1.B) {
            point[0] = e0.B;
            point[1] = e0.A;
        } else {
            point[0] = e0.A;
            point[1] = e0.B;
        }
        point[2] = e1.A == point[1] ? e1.B : e1.A;
        if (f.Corners == 4) point[3] = e2.A == point[2] ? e2.B : e2.A;
        const color4 c = reader.Palette[f.Colour];
        const color4 colour{c.r * 255.0f, c.g * 255.0f, c.b * 255.0f, 255.0f};
        // Four positions and colours per face, triangles too.
        CORNER corners[4];
        for (int32 l = 0; l < 4; ++l) {
            const vec3 p = l < f.Corners ? reader.Points[point[l] - 1] : vec3{0, 0, 0};
            const int32 position = build.PositionAdd(vec3{p.x * 10.0f, -p.y * 10.0f, p.z * 10.0f});
            const int32 colourIndex = build.ColorAdd(colour);
            corners[l] = CORNER{position, 0, colourIndex, 0};
        }
        build.FaceAdd(corners, f.Corners, 0);
    }
    build.Finish(model, 1, report);
    for (MATERIAL& material : model.Materials) material.DoubleSided = 1;
    model.Materials[0].DrawMode = DrawFlat;
    model.UseVertexColors = 1;
    model.BuffersDirty = 1;
    if (dropped) ReportNote(report, "頂点数の上限を超えた面 %d 個を読みませんでした", static_cast<int>(dropped));
    return true;
}

bool ROK_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report) {
    return ImportSlotParse(lib, slot, ROK_Parse, data, size, path, report) != nullptr;
}

}  // namespace QKL
