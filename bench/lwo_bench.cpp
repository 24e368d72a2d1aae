// The importers' speed: a generated LightWave object loaded through the
// library's loader against reading the same file's bytes, at 1,000 and at
// 65,000 polygons (the growth between them shows whether anything is worse
// than linear), and against loading the same model converted to QKP as
// qkpmake --from converts it (the same record; the LightWave load also builds
// the normal list the QKP file carries), for the sample grid and for a grid
// whose every point has a normal of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_files.h"
#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "tools/import_write.h"
#include "tools/qkp_convert.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

const std::string& LwoFile(int32 polygons) {
    static std::string paths[2];
    std::string& path = paths[polygons > 1000 ? 1 : 0];
    if (path.empty()) {
        path = BenchFilePath(std::to_string(polygons) + ".lwo");
        FileBytesWrite(path.c_str(), LWO_Write(LWO_SampleQuads(polygons)));
    }
    return path;
}

// The same grid with heights that do not repeat, as a modelled surface has
// them: nearly every point gets a normal of its own (the sample grid's few
// heights give its 65,536 points 381 normals), so the normal list's search
// meets a new normal at almost every point.
const std::string& LwoSmoothFile() {
    static const std::string path = [] {
        LWO_DESC d = LWO_SampleQuads(65000);
        for (std::size_t i = 0; i < d.Points.size(); ++i) {
            uint32 h = static_cast<uint32>(i) * 2654435761u;
            h ^= h >> 15;
            h *= 0x2c1b3c6du;
            h ^= h >> 12;
            d.Points[i].z = static_cast<float>(h >> 8) / 16777216.0f * 0.05f;
        }
        const std::string file = BenchFilePath("65000-smooth.lwo");
        FileBytesWrite(file.c_str(), LWO_Write(d));
        return file;
    }();
    return path;
}

// The yardstick: the file's bytes got the way the loader gets them (mapped
// by FileBytesRead) and every one of them read.
void BM_LwoReadBytes(benchmark::State& state) {
    BenchFileBytesMapRead(state, LwoFile(static_cast<int32>(state.range(0))));
}

// Model3_Load as a game calls it after start-up: the file mapped, read,
// the normals computed, bind matrices and bone assignment after.
void BM_LwoLoad(benchmark::State& state) {
    const int32 polygons = static_cast<int32>(state.range(0));
    const std::string& path = LwoFile(polygons);
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    lib->ScratchBuffersAllocate();
    for (auto _ : state) {
        MODEL3* m = lib->Model3_Load(0, path.c_str());
        benchmark::DoNotOptimize(m->Positions.get());
    }
    if (lib->Models[0]->FaceCount != polygons) state.SkipWithError("the object did not load whole");
}

// A LightWave object loaded once and written as QKP, as qkpmake --from does.
std::string QkpOf(const std::string& lwo, const std::string& name) {
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    lib->ScratchBuffersAllocate();
    const MODEL3* m = lib->Model3_Load(0, lwo.c_str());
    if (!m) return std::string();
    const std::string path = BenchFilePath(name);
    FileBytesWrite(path.c_str(), QKP_Write(QKP_FromModel(*m)));
    return path;
}

const std::string& LwoAsQkp(int32 polygons) {
    static std::string paths[2];
    std::string& path = paths[polygons > 1000 ? 1 : 0];
    if (path.empty()) path = QkpOf(LwoFile(polygons), std::to_string(polygons) + "-lwo.QKP");
    return path;
}

// A converted file's load, as BM_LwoLoad times the LightWave one.
void QkpLoadTimed(benchmark::State& state, const std::string& path, int32 polygons) {
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    lib->ScratchBuffersAllocate();
    for (auto _ : state) {
        MODEL3* m = lib->Model3_Load(0, path.c_str());
        benchmark::DoNotOptimize(m ? m->Positions.get() : nullptr);
    }
    if (!lib->Models[0] || lib->Models[0]->FaceCount != polygons) state.SkipWithError("the converted file did not load whole");
}

void BM_LwoQkpLoad(benchmark::State& state) {
    const int32 polygons = static_cast<int32>(state.range(0));
    QkpLoadTimed(state, LwoAsQkp(polygons), polygons);
}

void BM_LwoLoadSmooth(benchmark::State& state) {
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    lib->ScratchBuffersAllocate();
    for (auto _ : state) {
        MODEL3* m = lib->Model3_Load(0, LwoSmoothFile().c_str());
        benchmark::DoNotOptimize(m->Positions.get());
    }
    if (lib->Models[0]->FaceCount != 65000) state.SkipWithError("the object did not load whole");
    if (lib->Models[0]->NormalCount < 60000) state.SkipWithError("the heights repeat: the normals are not the point's own");
}

void BM_LwoQkpLoadSmooth(benchmark::State& state) {
    static const std::string path = QkpOf(LwoSmoothFile(), "65000-smooth-lwo.QKP");
    QkpLoadTimed(state, path, 65000);
}

BENCHMARK(BM_LwoReadBytes)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LwoLoad)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LwoQkpLoad)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LwoLoadSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LwoQkpLoadSmooth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
