// What the loading benchmarks share: where their generated files go, the
// yardstick each load is measured against, and the timed load into a slot.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "tools/qkp_write.h"

namespace QKL {

// A file of the benchmarks' own in TMPDIR (or /tmp).
inline std::string BenchFilePath(const std::string& name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/qkl_bench_" + name;
}

// The path of key's file, BenchFilePath(name), written with make()'s bytes
// the first time key is asked for (made keeps the paths written).
template <class KEY, class MAKE>
const std::string& BenchFileOnce(std::map<KEY, std::string>& made, const KEY& key, const std::string& name, MAKE make) {
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    const std::string path = BenchFilePath(name);
    FileBytesWrite(path.c_str(), make());
    return made.emplace(key, path).first->second;
}

// A text's bytes, for writing it as a file.
inline std::vector<uint8> BenchTextBytes(const std::string& text) {
    return std::vector<uint8>(text.begin(), text.end());
}

// Model3_Load of path into slot 0 of a library object as LibInit leaves it
// (up to 65,000 polygons), timed; the library after, for the caller's checks.
inline std::unique_ptr<LIB_CORE> BenchSlotLoad(benchmark::State& state, const std::string& path) {
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    lib->Setting.PolygonMax = 65000;
    lib->ScratchBuffersAllocate();
    for (auto _ : state) {
        const MODEL3* m = lib->Model3_Load(0, path.c_str());
        benchmark::DoNotOptimize(m);
    }
    return lib;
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
