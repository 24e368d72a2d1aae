// The glTF and OBJ importers on generated models of 1,000 and 65,000
// triangles (a grid whose vertices are shared, four materials in runs, as a
// modeller's export has them): each loaded from its file into a slot, beside
// reading the same bytes and Assimp's importer for the same file in the same
// run (linked here only).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_assimp.h"
#include "bench/bench_files.h"
#include "tests/shared/gltf_doc.h"

namespace {

using namespace QKL;

// Both writers split the triangles into this many runs, and SlotLoad expects the loaded model to
// report the same number of materials.
constexpr int32 Materials = 4;

// A grid of quads cut in two, the last one left a triangle when the count is odd.
struct GRID {
    std::vector<float> Positions, Normals, Uvs;
    std::vector<uint32_t> Indices;  // three per triangle
    // Vertices are stored once and shared through the indices. 1000 triangles need 500 quads,
    // which take 2 rows of 256 and so 3 * 257 = 771 vertices.
    explicit GRID(int32 triangles) {
        const int32 quads = (triangles + 1) / 2, side = 256;
        // Rounded up so that the last, possibly part-filled row still has its vertices; the ones
        // past the last quad are written but no triangle uses them.
        const int32 rows = (quads + side - 1) / side;
        for (int32 y = 0; y <= rows; ++y)
            for (int32 x = 0; x <= side; ++x) {
                // The height steps through five values from 0 to 0.04, so the grid is not flat,
                // while the normals stay straight up.
                Positions.insert(Positions.end(), {x * 0.1f, y * 0.1f, 0.01f * ((x * 7 + y * 3) % 5)});
                Normals.insert(Normals.end(), {0, 0, 1});
                Uvs.insert(Uvs.end(), {x / static_cast<float>(side), y / static_cast<float>(rows)});
            }
        for (int32 q = 0; q < quads; ++q) {
            // A row holds side + 1 = 257 vertices, one more than its quads. Quad 256, the first of
            // the second row, therefore starts at vertex 257, with c = 515 and d = 514 on the row
            // after it.
            const uint32_t a = static_cast<uint32_t>((q / side) * (side + 1) + q % side), b = a + 1,
                           c = a + side + 2, d = a + side + 1;
            Indices.insert(Indices.end(), {a, b, c});
            // Tested after the first half is in: for 1001 triangles, quad 501 brings the count to
            // 1001 and its second half is left out.
            if (static_cast<int32>(Indices.size() / 3) < triangles) Indices.insert(Indices.end(), {a, c, d});
        }
    }
};

// The primitives share one set of position, normal and texture-coordinate data, and each adds an
// index list of its own for its run of triangles.
std::vector<uint8> GlbBytes(int32 triangles) {
    const GRID g(triangles);
    GLTF_DOC doc;
    const std::size_t vertices = g.Positions.size() / 3;
    const int p = doc.Data(g.Positions, 5126, vertices, "VEC3");
    const int n = doc.Data(g.Normals, 5126, vertices, "VEC3");
    const int t = doc.Data(g.Uvs, 5126, vertices, "VEC2");
    std::string primitives, materials;
    // Rounded up so that four runs cover every triangle: 1001 gives runs of 251, 251, 251 and 248,
    // the last cut short by the min below.
    const std::size_t per = (g.Indices.size() / 3 + Materials - 1) / Materials;
    for (int32 m = 0; m < Materials; ++m) {
        const std::size_t first = m * per * 3, last = std::min(g.Indices.size(), (m + 1) * per * 3);
        const std::vector<uint32_t> part(g.Indices.begin() + static_cast<long>(first), g.Indices.begin() + static_cast<long>(last));
        const int ix = doc.Data(part, 5125, part.size(), "SCALAR");
        primitives += std::string(m ? "," : "") + "{\"attributes\":{\"POSITION\":" + std::to_string(p) + ",\"NORMAL\":" +
                      std::to_string(n) + ",\"TEXCOORD_0\":" + std::to_string(t) + "},\"indices\":" + std::to_string(ix) +
                      ",\"material\":" + std::to_string(m) + "}";
        // Blue rises by 0.2 per material, so no two have the same colour.
        materials += std::string(m ? "," : "") + "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.8,0.6," +
                     std::to_string(m * 0.2) + ",1]}}";
    }
    const std::vector<uint8_t> bytes = doc.Glb("\"materials\":[" + materials + "],\"meshes\":[{\"primitives\":[" + primitives +
                                               "]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0");
    return std::vector<uint8>(bytes.begin(), bytes.end());
}

// The map outlives the call, which lets one file per triangle count serve several benchmarks. The
// bytes are passed as a callable, not built up front.
const std::string& GlbFile(int32 triangles) {
    static std::map<int32, std::string> made;
    return BenchFileOnce(made, triangles, "grid" + std::to_string(triangles) + ".glb",
                         [&] { return GlbBytes(triangles); });
}

// Besides returning the OBJ text, this writes the material library that the text refers to. Its
// contents do not depend on the triangle count, so both sizes can share it.
std::vector<uint8> ObjBytes(int32 triangles) {
    const GRID g(triangles);
    const std::string mtl = BenchFilePath("grid.mtl");
    // This name is spelled out by hand and has to stay in step with the file name BenchFilePath
    // gives for grid.mtl.
    std::string text = "mtllib qkl_bench_grid.mtl\n", lib;
    for (int32 m = 0; m < Materials; ++m)
        lib += "newmtl m" + std::to_string(m) + "\nKd 0.8 0.6 " + std::to_string(m * 0.2) + "\nd 1\n";
    FileBytesWrite(mtl.c_str(), BenchTextBytes(lib));
    char line[160];
    for (std::size_t v = 0; v < g.Positions.size() / 3; ++v) {
        // One v, vt and vn per vertex keeps the three lists numbered alike, which the face lines
        // rely on.
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn 0 0 1\n", g.Positions[3 * v],
                      g.Positions[3 * v + 1], g.Positions[3 * v + 2], g.Uvs[2 * v], g.Uvs[2 * v + 1]);
        text += line;
    }
    const std::size_t count = g.Indices.size() / 3, per = (count + Materials - 1) / Materials;
    for (std::size_t f = 0; f < count; ++f) {
        // Starts a new run every per triangles: for 1000, at f = 0, 250, 500 and 750, naming m0 to
        // m3.
        if (f % per == 0) text += "usemtl m" + std::to_string(f / per) + "\n";
        // OBJ counts from 1, the grid's indices from 0.
        const uint32_t a = g.Indices[3 * f] + 1, b = g.Indices[3 * f + 1] + 1, c = g.Indices[3 * f + 2] + 1;
        std::snprintf(line, sizeof line, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", a, a, a, b, b, b, c, c, c);
        text += line;
    }
    return BenchTextBytes(text);
}

const std::string& ObjFile(int32 triangles) {
    static std::map<int32, std::string> made;
    return BenchFileOnce(made, triangles, "grid" + std::to_string(triangles) + ".obj",
                         [&] { return ObjBytes(triangles); });
}

// The counts are checked once the loads are done, so a partial load is reported as an error
// instead of a fast time. The null test comes first because the other two read the model.
void SlotLoad(benchmark::State& state, const std::string& path, int32 faces) {
    const std::unique_ptr<LIB_CORE> lib = BenchSlotLoad(state, path);
    if (!lib->Models[0] || lib->Models[0]->FaceCount != faces || lib->Models[0]->MaterialCount != Materials)
        state.SkipWithError("the model did not load whole");
    else
        state.counters["positions"] = lib->Models[0]->PositionCount;
}

int32 Faces(const benchmark::State& state) { return static_cast<int32>(state.range(0)); }

// The file path is an argument, so the file is generated before the measuring helper is entered.
void BM_GlbReadBytes(benchmark::State& state) { BenchFileBytesRead(state, GlbFile(Faces(state))); }
void BM_GlbLoad(benchmark::State& state) { SlotLoad(state, GlbFile(Faces(state)), Faces(state)); }
void BM_GlbAssimp(benchmark::State& state) {
    BenchAssimpLoad(state, GlbFile(Faces(state)), static_cast<unsigned>(Faces(state)));
}
void BM_ObjReadBytes(benchmark::State& state) { BenchFileBytesRead(state, ObjFile(Faces(state))); }
void BM_ObjLoad(benchmark::State& state) { SlotLoad(state, ObjFile(Faces(state)), Faces(state)); }
void BM_ObjAssimp(benchmark::State& state) {
    BenchAssimpLoad(state, ObjFile(Faces(state)), static_cast<unsigned>(Faces(state)));
}

BENCHMARK(BM_GlbReadBytes)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlbLoad)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlbAssimp)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjReadBytes)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjLoad)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjAssimp)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
