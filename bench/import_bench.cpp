// The text importers on generated documents of 1,000 to 65,000 faces: the
// Metasequoia document at the record's capacities (two objects, four
// positions and four UVs per face, about 260,000 positions at 65,000 faces)
// and a DXF of as many 3DFACEs, each loaded from its file into a slot, beside
// the time to read the same bytes into memory and, for DXF, the DXF importer
// of the Assimp library on the same file in the same run (linked here only).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_assimp.h"
#include "bench/bench_files.h"

namespace {

using namespace QKL;

// Faces spread over a grid, each with four vertices of its own, written as
// the modeller writes them (four decimals, CRLF, tabs).
std::string MqoText(int32 faces) {
    std::string text = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n"
                       "Scene {\r\n\tpos 0.0000 0.0000 1500.0000\r\n\tamb 0.250 0.250 0.250\r\n}\r\n"
                       "Material 2 {\r\n"
                       "\t\"skin\" shader(3) col(1.000 0.800 0.600 1.000) dif(0.800) amb(0.600) emi(0.000) "
                       "spc(0.000) power(5.00) tex(\"skin.png\")\r\n"
                       "\t\"plain\" shader(3) col(0.500 0.500 0.500 1.000) dif(0.800) amb(0.600) emi(0.000) "
                       "spc(0.000) power(5.00)\r\n}\r\n";
    char line[256];
    for (int32 object = 0; object < 2; ++object) {
        const int32 count = object == 0 ? faces / 2 : faces - faces / 2;
        std::snprintf(line, sizeof line, "Object \"obj%d\" {\r\n\tdepth 0\r\n\tfolding 0\r\n\tvisible 15\r\n"
                      "\tshading 1\r\n\tfacet 59.5\r\n\tvertex %d {\r\n", object + 1, count * 4);
        text += line;
        for (int32 f = 0; f < count; ++f) {
            const float x = static_cast<float>(f % 256) * 10.0f, y = static_cast<float>(f / 256) * 10.0f;
            const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
            for (const auto& c : corners) {
                std::snprintf(line, sizeof line, "\t\t%.4f %.4f %.4f\r\n", x + c[0], y + c[1],
                              static_cast<float>(object) * 25.0f - 12.5f);
                text += line;
            }
        }
        std::snprintf(line, sizeof line, "\t}\r\n\tface %d {\r\n", count);
        text += line;
        for (int32 f = 0; f < count; ++f) {
            std::snprintf(line, sizeof line,
                          "\t\t4 V(%d %d %d %d) M(%d) UV(0.00000 0.00000 1.00000 0.00000 1.00000 1.00000 0.00000 "
                          "1.00000)\r\n",
                          4 * f, 4 * f + 1, 4 * f + 2, 4 * f + 3, f % 2);
            text += line;
        }
        text += "\t}\r\n}\r\n";
    }
    text += "Eof\r\n";
    return text;
}

const std::string& MqoDocument(int32 faces) {
    static std::map<int32, std::string> made;
    return BenchFileOnce(made, faces, "mqo" + std::to_string(faces) + ".mqo",
                         [&] { return BenchTextBytes(MqoText(faces)); });
}

// 3DFACEs as AutoCAD writes them: right-aligned codes, layer and colour first.
std::string DxfText(int32 faces) {
    std::string text = "  0\nSECTION\n  2\nENTITIES\n";
    char line[128];
    for (int32 f = 0; f < faces; ++f) {
        const double x = (f % 256) * 10.0, y = (f / 256) * 10.0;
        const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        text += "  0\n3DFACE\n  8\n0\n 62\n7\n";
        for (int k = 0; k < 4; ++k) {
            std::snprintf(line, sizeof line, " 1%d\n%.6f\n 2%d\n%.6f\n 3%d\n%.6f\n", k, x + corners[k][0], k,
                          y + corners[k][1], k, 0.0);
            text += line;
        }
    }
    text += "  0\nENDSEC\n  0\nEOF\n";
    return text;
}

const std::string& DxfDocument(int32 faces) {
    static std::map<int32, std::string> made;
    return BenchFileOnce(made, faces, "dxf" + std::to_string(faces) + ".dxf",
                         [&] { return BenchTextBytes(DxfText(faces)); });
}

// Model3_Load into slot 0 of a library object as LibInit leaves it.
void SlotLoad(benchmark::State& state, const std::string& path, int32 faces) {
    const std::unique_ptr<LIB_CORE> lib = BenchSlotLoad(state, path);
    if (!lib->Models[0] || lib->Models[0]->FaceCount != faces) state.SkipWithError("the document did not load whole");
    else state.counters["positions"] = lib->Models[0]->PositionCount;
}

void BM_MqoReadBytes(benchmark::State& state) { BenchFileBytesRead(state, MqoDocument(static_cast<int32>(state.range(0)))); }
void BM_MqoLoad(benchmark::State& state) {
    const int32 faces = static_cast<int32>(state.range(0));
    SlotLoad(state, MqoDocument(faces), faces);
}
void BM_DxfReadBytes(benchmark::State& state) { BenchFileBytesRead(state, DxfDocument(static_cast<int32>(state.range(0)))); }
void BM_DxfLoad(benchmark::State& state) {
    const int32 faces = static_cast<int32>(state.range(0));
    SlotLoad(state, DxfDocument(faces), faces);
}
void BM_DxfAssimp(benchmark::State& state) {
    BenchAssimpLoad(state, DxfDocument(static_cast<int32>(state.range(0))), static_cast<unsigned>(state.range(0)));
}

BENCHMARK(BM_MqoReadBytes)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MqoLoad)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxfReadBytes)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxfLoad)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxfAssimp)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
