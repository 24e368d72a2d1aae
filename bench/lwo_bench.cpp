// The importers' speed: a generated LightWave object loaded through the
// library's loader against reading the same file's bytes, at 1,000 and at
// 65,000 polygons (the growth between them shows whether anything is worse
// than linear), and against loading the same model converted to QKP as
// qkpmake --from converts it (the same record; the LightWave load also builds
// the normal list the QKP file carries).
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

// The LightWave object loaded once and written as QKP, as qkpmake --from does.
const std::string& LwoAsQkp(int32 polygons) {
    static std::string paths[2];
    std::string& path = paths[polygons > 1000 ? 1 : 0];
    if (path.empty()) {
        PlatformRecord::Reset();
        std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
        lib->ScratchBuffersAllocate();
        const MODEL3* m = lib->Model3_Load(0, LwoFile(polygons).c_str());
        if (!m) return path;
        path = BenchFilePath(std::to_string(polygons) + "-lwo.QKP");
        FileBytesWrite(path.c_str(), QKP_Write(QKP_FromModel(*m)));
    }
    return path;
}

void BM_LwoQkpLoad(benchmark::State& state) {
    const int32 polygons = static_cast<int32>(state.range(0));
    const std::string& path = LwoAsQkp(polygons);
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    lib->ScratchBuffersAllocate();
    for (auto _ : state) {
        MODEL3* m = lib->Model3_Load(0, path.c_str());
        benchmark::DoNotOptimize(m ? m->Positions.get() : nullptr);
    }
    if (!lib->Models[0] || lib->Models[0]->FaceCount != polygons) state.SkipWithError("the converted file did not load whole");
}

BENCHMARK(BM_LwoReadBytes)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LwoLoad)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LwoQkpLoad)->Arg(1000)->Arg(65000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
