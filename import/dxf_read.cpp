#include "import/dxf_read.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/lib_core.h"
#include "core/text_cursor.h"
#include "import/import_kit.h"

namespace QKL {

namespace {

constexpr char BinarySentinel[] = "AutoCAD Binary DXF";

struct DXF_FACE {
    float Values[3][4];  // x, y, z (codes 1k, 2k, 3k) of corner k
    uint32 Seen;         // one bit per code
    bool Unreadable;     // a coordinate that is not a number
};

// DXF's own rules for what a 3DFACE leaves out: a coordinate not given is
// 0 (a face drawn in the ground plane has no z codes), and a fourth corner
// not given at all is the third (a triangle).
void FaceComplete(DXF_FACE& face) {
    constexpr uint32 fourth = 1u << 3 | 1u << 7 | 1u << 11;
    if ((face.Seen & fourth) == 0)
        for (int32 axis = 0; axis < 3; ++axis) face.Values[axis][3] = face.Values[axis][2];
}

void FaceStore(MODEL_BUILD& build, const DXF_FACE& face, int32 vertexMax, int32& dropped) {
    if (build.PositionCount() + 4 > vertexMax) {
        ++dropped;
        return;
    }
    // The record's corners 0 to 3 are the file's corners 2, 1, 0, 3: the
    // winding the renderer expects is the reverse of the file's.
    static const int32 order[4] = {2, 1, 0, 3};
    CORNER corners[4];
    for (int32 k = 0; k < 4; ++k) {
        const int32 c = order[k];
        corners[k] = CORNER{build.PositionAdd(vec3{face.Values[0][c], face.Values[1][c], face.Values[2][c]}), 0, 0, 0};
    }
    build.FaceAdd(corners, 4, 0);
}

}  // namespace

bool DXF_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report) {
    if (size >= sizeof BinarySentinel - 1 && std::memcmp(data, BinarySentinel, sizeof BinarySentinel - 1) == 0) {
        report.Refusal = "バイナリ DXF には対応していません";
        return false;
    }
    MODEL_BUILD build(vertexMax, polygonLimit);
    build.ColorAdd(color4{255, 255, 255, 255});
    build.UvAdd(vec2{0, 0});

    // A byte-order mark some writers put before the first code.
    if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf) {
        data += 3;
        size -= 3;
    }
    TEXT_CURSOR cursor(data, size);
    std::string_view codeLine, value;
    bool inFace = false;
    DXF_FACE face{};
    int32 faces = 0, unreadable = 0, overCapacity = 0;
    auto faceEnd = [&] {
        if (!inFace) return;
        inFace = false;
        ++faces;
        if (face.Unreadable || face.Seen == 0) {
            ++unreadable;
            return;
        }
        FaceComplete(face);
        FaceStore(build, face, vertexMax, overCapacity);
    };
    while (cursor.LineNext(codeLine)) {
        codeLine = TextTrim(codeLine);
        // A code is never blank: a blank line where one is due is an extra
        // line end (blank lines at the end, between entities), not a pair.
        if (codeLine.empty()) continue;
        int32 code = 0;
        if (!IntegerParse(codeLine, code)) {
            char text[96];
            std::snprintf(text, sizeof text, "行 %d の群コードが数字ではありません", static_cast<int>(cursor.LineNumber()));
            report.Refusal = text;
            return false;
        }
        if (!cursor.LineNext(value)) {
            report.Short = true;
            break;
        }
        value = TextTrim(value);
        if (code == 0) {
            faceEnd();
            if (value == "EOF") break;  // what follows is not part of the drawing
            if (value == "3DFACE") {
                inFace = true;
                face = DXF_FACE{};
            }
            continue;
        }
        if (!inFace) continue;
        const int32 axis = code / 10 - 1, corner = code % 10;
        if (code < 10 || code > 33 || corner > 3) continue;
        float v;
        if (!FloatParse(value, v)) {
            face.Unreadable = true;
            continue;
        }
        face.Values[axis][corner] = v;
        face.Seen |= 1u << (axis * 4 + corner);
    }
    faceEnd();

    if (build.FaceCount() == 0) {
        report.Refusal = faces ? "座標の読める 3DFACE がありません" : "3DFACE がありません";
        return false;
    }
    build.Finish(model, 1, report);
    MATERIAL& material = model.Materials[0];
    material.Color = color4{200, 200, 200, 255};
    material.DoubleSided = 1;
    material.DrawMode = DrawFlat;
    model.BuffersDirty = 1;
    if (unreadable)
        ReportNote(report, "座標が数字でないか座標のない 3DFACE %d 個を読みませんでした", static_cast<int>(unreadable));
    if (overCapacity)
        ReportNote(report, "頂点数の上限を超えた 3DFACE %d 個を読みませんでした", static_cast<int>(overCapacity));
    return true;
}

bool DXF_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report) {
    return ImportSlotParse(lib, slot, DXF_Parse, data, size, path, report) != nullptr;
}

}  // namespace QKL
