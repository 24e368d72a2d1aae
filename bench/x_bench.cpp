// The .x reader on a generated grid of 65,000 triangles in three forms (text,
// binary with 32-bit floats, and the binary in MSZIP blocks), each loaded from
// its file into a slot, beside the time to read the same bytes into memory
// and the .x importer of the Assimp library on the same file in the same run
// (linked here only).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/bench_assimp.h"
#include "bench/bench_files.h"
#include "tools/x_write.h"

namespace {

using namespace QKL;

constexpr int32 Faces = 65000;

const char* FormName(X_FORM form) {
    switch (form) {
        case X_FORM::Text: return "text";
        case X_FORM::Binary: return "binary";
        case X_FORM::BinaryZip: return "bzip";
        default: return "other";
    }
}

const std::string& XFile(X_FORM form) {
    static std::map<X_FORM, std::string> made;
    return BenchFileOnce(made, form, std::string("x65000_") + FormName(form) + ".x",
                         [&] { return X_Write(X_SampleGrid(Faces), form); });
}

X_FORM FormOf(const benchmark::State& state) { return static_cast<X_FORM>(state.range(0)); }

void BM_XReadBytes(benchmark::State& state) {
    BenchFileBytesRead(state, XFile(FormOf(state)));
    state.SetLabel(FormName(FormOf(state)));
}

// Model3_Load into slot 0 of a library object as LibInit leaves it.
void BM_XLoad(benchmark::State& state) {
    const std::unique_ptr<LIB_CORE> lib = BenchSlotLoad(state, XFile(FormOf(state)));
    state.SetLabel(FormName(FormOf(state)));
    if (!lib->Models[0] || lib->Models[0]->FaceCount != Faces) state.SkipWithError("the file did not load whole");
    else state.counters["positions"] = lib->Models[0]->PositionCount;
}

void BM_XAssimp(benchmark::State& state) {
    BenchAssimpLoad(state, XFile(FormOf(state)), static_cast<unsigned>(Faces));
    state.SetLabel(FormName(FormOf(state)));
}

const int64_t Forms[] = {static_cast<int64_t>(X_FORM::Text), static_cast<int64_t>(X_FORM::Binary),
                         static_cast<int64_t>(X_FORM::BinaryZip)};

void FormArgs(benchmark::internal::Benchmark* b) {
    for (int64_t form : Forms) b->Arg(form);
}

BENCHMARK(BM_XReadBytes)->Apply(FormArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XLoad)->Apply(FormArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XAssimp)->Apply(FormArgs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
