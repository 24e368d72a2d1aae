// Writers of the foreign model files the importers read (LightWave LWOB and
// mx), for test fixtures, fuzz seeds and benchmarks. Written from a
// description in code, faults included when a test asks for them.
#pragma once
#include <string>
#include <vector>

#include "model/model3.h"

namespace QKL {

struct LWO_POLYGON_DESC {
    std::vector<uint16> Points;
    int16 Surface = 1;             // counted from 1; negative: a detail list follows
    uint16 DetailCount = 0;        // written after a negative surface number
};

struct LWO_SURFACE_DESC {
    std::string Name;
    bool HasColor = false;
    uint8 Color[3] = {0, 0, 0};
    bool InList = true;            // false: only a SURF chunk names it, SRFS does not
    std::string SurfName;          // the name its SURF chunk gives, when not Name
    bool WriteSurf = true;         // false: no SURF chunk
};

// A surface without a colour, and one with a COLR of red, green, blue.
LWO_SURFACE_DESC LWO_Surface(const std::string& name, bool inList = true);
LWO_SURFACE_DESC LWO_Surface(const std::string& name, uint8 red, uint8 green, uint8 blue, bool inList = true);

struct LWO_DESC {
    std::string FormType = "LWOB";
    std::vector<vec3> Points;
    std::vector<LWO_SURFACE_DESC> Surfaces;
    std::vector<LWO_POLYGON_DESC> Polygons;
    bool WritePoints = true, WriteNames = true, WritePolygons = true;
    std::vector<std::pair<std::string, std::vector<uint8>>> ExtraChunks;  // written first, before PNTS
    int32 FormSizeAdjust = 0;      // added to the form size the header states
};

std::vector<uint8> LWO_Write(const LWO_DESC& desc);

// A generated object: a grid of quads, cells × cells polygons on two surfaces.
LWO_DESC LWO_SampleGrid(int32 cells);
// The same grid cut to exactly polygons quads (at most 65,025 distinct cells).
LWO_DESC LWO_SampleQuads(int32 polygons);

struct MX_FACE_DESC {
    vec3 Vertices[4]{};
    vec3 Normals[4]{};
    vec2 Uvs[4]{};                 // in pixels
    uint32 Color = 0xffffff;       // 0x00RRGGBB
    int16 Texture = 0;
    int16 Material = 0;
};

struct MX_DESC {
    int32 BlockARecords = 0;       // 60-byte records, filled with a pattern
    std::vector<MX_FACE_DESC> Faces;
    std::vector<std::string> Names;  // written in 16-byte fields, cut to 16 bytes (no terminator then)
    int32 ExtraA = 0, ExtraB = 0, ExtraN = 0;  // bytes added to the stated sizes (not to the blocks)
};

std::vector<uint8> MX_Write(const MX_DESC& desc);

// One textured quad in the xy plane.
MX_DESC MX_SampleQuad();

}  // namespace QKL
