// What the loading benchmarks share: where their generated files go, and the
// yardstick each load is measured against.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/file_bytes.h"

namespace QKL {

// A file of the benchmarks' own in TMPDIR (or /tmp).
inline std::string BenchFilePath(const std::string& name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/qkl_bench_" + name;
}

// The yardstick: the file's bytes read into a fresh buffer of their own.
inline void BenchFileBytesRead(benchmark::State& state, const std::string& path) {
    std::size_t size = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            state.SkipWithError(("cannot open " + path).c_str());
            break;
        }
        std::fseek(file, 0, SEEK_END);
        size = static_cast<std::size_t>(std::ftell(file));
        std::fseek(file, 0, SEEK_SET);
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
        benchmark::DoNotOptimize(std::fread(bytes.get(), 1, size, file));
        std::fclose(file);
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// The yardstick for a loader that takes its bytes from FileBytesRead: the
// file mapped the same way and every byte of it read once, eight at a time
// into four sums, so the pass runs at memory speed, not at one add per byte.
inline void BenchFileBytesMapRead(benchmark::State& state, const std::string& path) {
    std::size_t size = 0;
    for (auto _ : state) {
        FILE_BYTES bytes;
        if (!FileBytesRead(path.c_str(), bytes)) {
            state.SkipWithError(("cannot open " + path).c_str());
            break;
        }
        size = bytes.Size;
        uint64_t sums[4] = {};
        std::size_t i = 0;
        for (; i + 32 <= size; i += 32)
            for (int k = 0; k < 4; ++k) {
                uint64_t word;
                std::memcpy(&word, bytes.Data + i + 8 * k, sizeof word);
                sums[k] += word;
            }
        for (; i < size; ++i) sums[0] += bytes.Data[i];
        benchmark::DoNotOptimize(sums[0] + sums[1] + sums[2] + sums[3]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

}  // namespace QKL
