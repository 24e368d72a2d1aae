// Builds rok text models from a description in code, for fixtures: the
// sections POINT, LINE0, FACE0, END00 and the palette PALC0 ... ENDP0, one
// value per line. Numbers are written as given, so a test can write a
// broken file (numbers out of sequence, a short palette) on purpose.
#pragma once
#include <string>
#include <vector>

#include "model/model3.h"

namespace QKL {

struct ROK_POINT_DESC {
    int32 Number;  // 1 for the first, one more for each next in a good file
    vec3 Position;
};

struct ROK_EDGE_DESC {
    int32 A, B;  // point numbers
};

struct ROK_FACE_DESC {
    int32 Colour;              // 0 (the built-in grey) to 13
    int32 Number;              // 1 for the first face, one more for each next
    std::vector<int32> Edges;  // 3 or 4 edge numbers; the corner count written is their count
};

struct ROK_PALETTE_DESC {
    int32 Tone[6];  // r1, g1, b1, r2, g2, b2
};

struct ROK_DESC {
    std::vector<ROK_POINT_DESC> Points;
    std::vector<ROK_EDGE_DESC> Edges;
    std::vector<ROK_FACE_DESC> Faces;
    int32 PaletteHeading = 13;
    std::vector<ROK_PALETTE_DESC> Palette;  // 13 in a good file
    std::string LineEnd = "\r\n";
    std::string Unused = "0";               // the text of every value the format leaves unused
    std::string IntegerSuffix;              // written after every integer (".0" writes them as reals)
    bool WritePaletteEnd = true;            // false: the file ends inside the palette
};

// A cube of side 2 about the origin: 8 points, 12 edges, 6 quads of
// colours 1 to 6, and a 13-colour palette.
ROK_DESC ROK_SampleCube();

std::string ROK_Write(const ROK_DESC& desc);

}  // namespace QKL
