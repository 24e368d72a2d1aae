/*
 * Turns a ROK_DESC into the text of a rok model and builds a sample cube to feed it. Output goes
 * through two lambdas in ROK_Write: line appends the description's line ending, and integer adds
 * the suffix first and then calls line. Changing LineEnd or IntegerSuffix therefore affects the
 * whole file without touching the section code.
 */
#include "tools/rok_write.h"

#include <cstdio>

namespace QKL {

namespace {

// Six significant digits: 0.1f gives 0.1, and 1234567 gives 1.23457e+06.
std::string Real(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

ROK_DESC ROK_SampleCube() {
    ROK_DESC d;
    int32 n = 1;
    for (int32 z : {-1, 1})
        for (int32 y : {-1, 1})
            for (int32 x : {-1, 1})
                d.Points.push_back(ROK_POINT_DESC{n++, vec3{static_cast<float>(x), static_cast<float>(y),
                                                             static_cast<float>(z)}});
    // Points: 1 (-,-,-) 2 (+,-,-) 3 (-,+,-) 4 (+,+,-), 5..8 the same at z = +1.
    d.Edges = {{1, 2}, {2, 4}, {4, 3}, {3, 1}, {5, 6}, {6, 8}, {8, 7}, {7, 5}, {1, 5}, {2, 6}, {4, 8}, {3, 7}};
    // Faces refer to edges by their place in the list above, counted from 1, so reordering Edges
    // breaks them. Face 3 takes edges 1, 10, 5 and 9, that is 1-2, 2-6, 5-6 and 1-5, which close
    // the side at y = -1.
    d.Faces = {{1, 1, {1, 2, 3, 4}},  {2, 2, {5, 6, 7, 8}},   {3, 3, {1, 10, 5, 9}},
               {4, 4, {3, 11, 7, 12}}, {5, 5, {2, 11, 6, 10}}, {6, 6, {4, 12, 8, 9}}};
    // The remainder keeps tones within 0 to 255: entry 3 gets 60, 150, 14, 225, 90, 210.
    for (int32 i = 0; i < 13; ++i)
        d.Palette.push_back(ROK_PALETTE_DESC{{(i * 20) % 256, (i * 50) % 256, (i * 90) % 256, (255 - i * 10) % 256,
                                             (i * 30) % 256, (i * 70) % 256}});
    return d;
}

std::string ROK_Write(const ROK_DESC& d) {
    std::string out;
    auto line = [&](const std::string& text) { out += text + d.LineEnd; };
    auto integer = [&](long long v) { line(std::to_string(v) + d.IntegerSuffix); };
    line("rok model");
    line("POINT");
    for (const ROK_POINT_DESC& p : d.Points) {
        integer(p.Number);
        for (int32 i = 0; i < 4; ++i) line(d.Unused);
        line(Real(p.Position.x));
        line(Real(p.Position.y));
        line(Real(p.Position.z));
    }
    line("LINE0");
    for (const ROK_EDGE_DESC& e : d.Edges) {
        integer(e.A);
        integer(e.B);
        line(d.Unused);
        line(d.Unused);
    }
    line("FACE0");
    for (const ROK_FACE_DESC& f : d.Faces) {
        integer(static_cast<long long>(f.Edges.size()));
        integer(f.Colour);
        integer(f.Number);
        for (int32 e : f.Edges) integer(e);
    }
    line("END00");
    line("comment");
    line("PALC0");
    // Written as given, independent of how many palette entries follow.
    integer(d.PaletteHeading);
    line(d.Unused);
    for (const ROK_PALETTE_DESC& p : d.Palette) {
        for (int32 v : p.Tone) integer(v);
        line(d.Unused);
    }
    if (d.WritePaletteEnd) line("ENDP0");
    return out;
}

}  // namespace QKL
