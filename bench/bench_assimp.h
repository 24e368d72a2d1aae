// The Assimp importer as the loading benchmarks' yardstick (linked into the
// benchmarks that include this only).
#pragma once
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <string>

namespace QKL {

// Assimp's importer reading path afresh each pass; an error when the meshes
// it read do not have faces faces in all.
inline void BenchAssimpLoad(benchmark::State& state, const std::string& path, unsigned faces) {
    unsigned read = 0;
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        read = 0;
        if (scene)
            for (unsigned m = 0; m < scene->mNumMeshes; ++m) read += scene->mMeshes[m]->mNumFaces;
        benchmark::DoNotOptimize(scene);
    }
    if (read != faces) state.SkipWithError("Assimp did not read every face");
}

}  // namespace QKL
