// Benchmarks of the portable core: the helpers the pose and skin passes call
// per bone and vertex, the object pass, and loading the largest QKP file the
// library accepts against reading its bytes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench/bench_files.h"
#include "bench/skin_model.h"
#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "anim/skin.h"
#include "core/file_bytes.h"
#include "model/qkp_read.h"
#include "tools/qkp_write.h"

#include <meshoptimizer.h>
#include <set>
#include <tuple>
#include <vector>

// Every allocation of the process is counted, so a benchmark can show that
// its loop allocates nothing. (These operators allocate with malloc, so
// free is their match; the compiler cannot see that.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> Allocations{0};
void* operator new(std::size_t size) {
    ++Allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace QKL;

// Runs the loop and reports the allocations it made per iteration.
template <class F>
void Measured(benchmark::State& state, F body) {
    const long before = Allocations.load();
    for (auto _ : state) body();
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(Allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_MatrixMultiply(benchmark::State& state) {
    MATRIX a, b;
    MatrixEulerCompose(&a, 1, 2, 3, 10, 20, 30, 1, 2, 1);
    MatrixEulerCompose(&b, -1, 0, 2, 5, 6, 7, 1, 1, 1);
    Measured(state, [&] {
        MatrixMultiply(&a, a, b);
        benchmark::DoNotOptimize(a);
    });
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixEulerCompose(benchmark::State& state) {
    MATRIX m;
    float angle = 0;
    Measured(state, [&] {
        MatrixEulerCompose(&m, 1, 2, 3, angle, 20, 30, 1, 1, 1);
        angle += 0.5f;
        benchmark::DoNotOptimize(m);
    });
}
BENCHMARK(BM_MatrixEulerCompose);

void BM_VectorTransform(benchmark::State& state) {
    MATRIX m;
    MatrixEulerCompose(&m, 1, 2, 3, 10, 20, 30, 1, 2, 1);
    vec3 p{1, 2, 3};
    Measured(state, [&] {
        VectorTransform(&p, p.x, p.y, p.z, m);
        benchmark::DoNotOptimize(p);
    });
}
BENCHMARK(BM_VectorTransform);

void BM_QuaternionMultiply(benchmark::State& state) {
    quat p{0, 0, 0, 1};
    const quat q{0.1f, 0.2f, 0.3f, 0.927f};
    Measured(state, [&] {
        QuaternionMultiply(&p, q);
        benchmark::DoNotOptimize(p);
    });
}
BENCHMARK(BM_QuaternionMultiply);

void BM_CatmullRomInterpolate(benchmark::State& state) {
    float t = 0;
    Measured(state, [&] {
        benchmark::DoNotOptimize(CatmullRomInterpolate(0, 1, 3, 2, t));
        t = t < 1 ? t + 0.001f : 0;
    });
}
BENCHMARK(BM_CatmullRomInterpolate);

void BM_ObjectWorldUpdate512(benchmark::State& state) {
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    for (int32 n = 0; n < ObjectSlots; ++n) {
        OBJECT* o = lib->ObjectInit(n);
        o->Angle[0] = static_cast<float>(n);
        if (n % 2) lib->ObjectQuaternionSet(o, 0, 0.6f, 0, 0.8f);
    }
    Measured(state, [&] {
        for (int32 n = 0; n < ObjectSlots; ++n) lib->ObjectWorldUpdate(n);
        benchmark::DoNotOptimize(lib->ObjectWorlds[511]->World);
    });
    state.SetItemsProcessed(state.iterations() * ObjectSlots);
}
BENCHMARK(BM_ObjectWorldUpdate512);

// The largest file the default limits accept: 65000 quads over 260000
// positions, each quad its own four corners laid out as a real square (the
// normal pass then has real work), with UVs and skin.
const std::string& LargestQkp() {
    static const std::string path = [] {
        QKP_DESC d;
        d.Version = 2006000;
        d.Positions.resize(260000);
        d.Uvs.resize(260000);
        d.Skin.resize(260000, VERTEX_SKIN{1, 0, 1, 0});
        static const float corner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int32 i = 0; i < 260000; ++i) {
            const int32 f = i / 4, k = i % 4;
            d.Positions[i] = vec3{static_cast<float>(f % 250) + corner[k][0], static_cast<float>(f / 250) + corner[k][1],
                                  static_cast<float>(f % 7) * 0.25f};
            d.Uvs[i] = vec2{corner[k][0], corner[k][1]};
        }
        d.Faces.resize(65000);
        for (int32 f = 0; f < 65000; ++f)
            for (int k = 0; k < 4; ++k) d.Faces[f].Corners.push_back(CORNER{4 * f + k, 0, 0, 4 * f + k});
        d.Bones.resize(2);
        std::string file = BenchFilePath("largest.QKP");
        FileBytesWrite(file.c_str(), QKP_Write(d));
        return file;
    }();
    return path;
}

// The yardstick: the file's bytes read into a fresh buffer of their own.
void BM_QkpReadBytes(benchmark::State& state) {
    BenchFileBytesRead(state, LargestQkp());
}
BENCHMARK(BM_QkpReadBytes)->Unit(benchmark::kMillisecond);

// The same bytes as the loader gets them: the file mapped, every byte read.
void BM_QkpMapBytes(benchmark::State& state) {
    BenchFileBytesMapRead(state, LargestQkp());
}
BENCHMARK(BM_QkpMapBytes)->Unit(benchmark::kMillisecond);

// The load as the library does it after start-up: with the scratch buffers
// the normal averaging needs.
void BM_QkpLoadLargest(benchmark::State& state) {
    const std::string& path = LargestQkp();
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    lib->ScratchBuffersAllocate();
    for (auto _ : state) {
        lib->Model3_LoadNative(0, 2006000, path.c_str());
        benchmark::DoNotOptimize(lib->Models[0]->Positions.get());
    }
    if (lib->Models[0]->FaceCount != 65000) state.SkipWithError("the largest file did not load whole");
    if (lib->Models[0]->DeformedNormals[5].z == 0) state.SkipWithError("the normals were not averaged");
}
BENCHMARK(BM_QkpLoadLargest)->Unit(benchmark::kMillisecond);

// What no load of the largest file can do without, as plain copies and
// fills into fresh arrays of the record's sizes: the file mapped, its vertex
// lists copied, its quads spread into face records, the deformed positions
// cleared, one normal written per face (twice: face and scratch) and per
// position. No checks and no arithmetic: the floor under BM_QkpLoadLargest.
void BM_QkpRecordWrite(benchmark::State& state) {
    const std::string& path = LargestQkp();
    constexpr std::size_t Positions = 260000, Faces = 65000;
    std::unique_ptr<vec3[]> faceScratch(new vec3[Faces]);
    for (auto _ : state) {
        FILE_BYTES bytes;
        if (!FileBytesRead(path.c_str(), bytes)) {
            state.SkipWithError("cannot map the largest file");
            break;
        }
        const uint8* p = bytes.Data + 3 + 4 + 4 * 4;  // past the version and the four counts
        PLAIN_ARRAY<vec3> positions = PlainArrayAllocateUnfilled<vec3>(Positions + 1);
        PLAIN_ARRAY<vec2> uvs = PlainArrayAllocateUnfilled<vec2>(Positions + 1);
        PLAIN_ARRAY<VERTEX_SKIN> skin = PlainArrayAllocateUnfilled<VERTEX_SKIN>(Positions + 1);
        PLAIN_ARRAY<vec3> deformed = PlainArrayAllocate<vec3>(Positions + 1);
        PLAIN_ARRAY<vec3> normals = PlainArrayAllocateUnfilled<vec3>(Positions + 1);
        PLAIN_ARRAY<FACE> faces = PlainArrayAllocateUnfilled<FACE>(Faces + 1);
        std::memcpy(positions.get(), p, sizeof(vec3) * Positions);
        p += sizeof(vec3) * Positions;
        std::memcpy(uvs.get(), p, sizeof(vec2) * Positions);
        p += sizeof(vec2) * Positions;
        std::memcpy(skin.get(), p, sizeof(VERTEX_SKIN) * Positions);
        p += sizeof(VERTEX_SKIN) * Positions + 2;  // and the face count
        const vec3 up{0, 0, 1};
        for (std::size_t f = 0; f < Faces; ++f, p += 1 + sizeof(CORNER) * CornerMax + sizeof(int32)) {
            FACE& face = faces[f];
            face.CornerCount = p[0];
            std::memcpy(face.Corners, p + 1, sizeof face.Corners + sizeof face.Material);
            face.FaceNormal = up;
            faceScratch[f] = up;
        }
        for (std::size_t i = 0; i < Positions; ++i) normals[i] = up;
        benchmark::DoNotOptimize(faces.get());
        benchmark::DoNotOptimize(normals.get());
        benchmark::DoNotOptimize(deformed.get());
        benchmark::DoNotOptimize(faceScratch.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QkpRecordWrite)->Unit(benchmark::kMillisecond);

// A grid of quads over shared positions, as a modeller exports it: welding
// finds each interior vertex four times.
std::unique_ptr<LIB_CORE> GridModel(int32 faces) {
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    lib->Setting.PolygonMax = 65000;
    lib->ScratchBuffersAllocate();
    lib->PreallocateNext = 1;
    lib->Model3_Init(0);
    MODEL3& m = *lib->Models[0];
    int32 side = 1;
    while ((side + 1) * (side + 1) <= faces) ++side;
    const int32 columns = side, rows = (faces + side - 1) / side;
    for (int32 y = 0; y <= rows; ++y)
        for (int32 x = 0; x <= columns; ++x) {
            m.Positions[m.PositionCount++] = vec3{static_cast<float>(x), static_cast<float>(y), 0};
            m.Uvs[m.UvCount++] = vec2{static_cast<float>(x) / columns, static_cast<float>(y) / rows};
        }
    m.NormalCount = m.ColorCount = 1;
    for (int32 f = 0; f < faces; ++f) {
        const int32 x = f % columns, y = f / columns, a = y * (columns + 1) + x;
        const int32 corners[4] = {a, a + 1, a + columns + 2, a + columns + 1};
        FACE& face = m.Faces[m.FaceCount++];
        face = FACE{};
        face.CornerCount = 4;
        for (int k = 0; k < 4; ++k) face.Corners[k] = CORNER{corners[k], 0, 0, corners[k]};
    }
    return lib;
}

// Wall time per face of the run, in nanoseconds; the face count is the first argument.
void NanosecondsPerFace(benchmark::State& state) {
    state.counters["ns/face"] = benchmark::Counter(static_cast<double>(state.range(0)) * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

MESH_SEARCH SearchOf(const benchmark::State& state) { return state.range(1) ? SearchLinear : SearchHashed; }

void BM_WeldedMeshBuild(benchmark::State& state) {
    std::unique_ptr<LIB_CORE> lib = GridModel(static_cast<int32>(state.range(0)));
    for (auto _ : state) lib->Model3_WeldedMeshBuild(0, SearchOf(state));
    state.counters["vertices"] = lib->WeldedMesh[0]->VertexCount;
    NanosecondsPerFace(state);
}

// The reference: meshoptimizer's remap of the same corners, laid out as
// 20-byte position and texture-coordinate records (the welded mesh's key).
void BM_WeldReferenceRemap(benchmark::State& state) {
    std::unique_ptr<LIB_CORE> lib = GridModel(static_cast<int32>(state.range(0)));
    const MODEL3& m = *lib->Models[0];
    struct RECORD {
        vec3 Position;
        vec2 Uv;
    };
    std::vector<RECORD> corners;
    for (int32 f = 0; f < m.FaceCount; ++f)
        for (int32 k = 0; k < m.Faces[f].CornerCount; ++k)
            corners.push_back(RECORD{m.Positions[m.Faces[f].Corners[k].Position], m.Uvs[m.Faces[f].Corners[k].Uv]});
    std::vector<unsigned int> remap(corners.size());
    std::size_t unique = 0;
    for (auto _ : state) {
        unique = meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(), corners.size(),
                                             sizeof(RECORD));
        benchmark::DoNotOptimize(remap.data());
    }
    state.counters["vertices"] = static_cast<double>(unique);
    NanosecondsPerFace(state);
}

// Distinct positions the faces of a record use: what a weld benchmark's input must keep.
std::size_t DistinctPositions(const MODEL3& m) {
    std::set<std::tuple<float, float, float>> seen;
    for (int32 f = 0; f < m.FaceCount; ++f)
        for (int32 k = 0; k < m.Faces[f].CornerCount; ++k) {
            const vec3& p = m.Positions[m.Faces[f].Corners[k].Position];
            seen.emplace(p.x, p.y, p.z);
        }
    return seen.size();
}

// The grid with every corner its own position, UV and colour entry, as an
// importer hands it to Model3_Weld. Restore puts it back from a saved copy
// (welding rewrites it in place); Check fails the run when the input or the
// weld's result is not what it claims.
struct UNWELDED_GRID {
    std::unique_ptr<LIB_CORE> Lib;
    std::size_t Grid = 0;
    std::vector<vec3> Positions;
    std::vector<vec2> Uvs;
    std::vector<FACE> Faces;

    explicit UNWELDED_GRID(int32 faceCount) : Lib(GridModel(faceCount)) {
        MODEL3& m = *Lib->Models[0];
        Grid = DistinctPositions(m);
        Faces.assign(m.Faces.get(), m.Faces.get() + m.FaceCount);
        for (FACE& face : Faces)
            for (int k = 0; k < face.CornerCount; ++k) {
                Positions.push_back(m.Positions[face.Corners[k].Position]);
                Uvs.push_back(m.Uvs[face.Corners[k].Uv]);
                face.Corners[k] = CORNER{static_cast<int32>(Positions.size() - 1), 0, 0, static_cast<int32>(Uvs.size() - 1)};
            }
        const int32 corners = static_cast<int32>(Positions.size());
        m.Positions.reset();
        Model3_PositionsEnsure(m, corners);
        m.Uvs.reset();
        ArrayEnsure(m.Uvs, m.UvCapacity, corners);
        Restore();
    }
    MODEL3& Model() { return *Lib->Models[0]; }
    void Restore() {
        MODEL3& m = Model();
        std::copy(Positions.begin(), Positions.end(), m.Positions.get());
        std::copy(Uvs.begin(), Uvs.end(), m.Uvs.get());
        std::copy(Faces.begin(), Faces.end(), m.Faces.get());
        m.PositionCount = m.UvCount = static_cast<int32>(Positions.size());
        m.FaceCount = static_cast<int32>(Faces.size());
        m.ColorCount = 1;
    }
    bool InputHolds() { return DistinctPositions(Model()) == Grid; }
    bool Welded() { return static_cast<std::size_t>(Model().PositionCount) == Grid; }
};

// Model3_Weld on the unwelded grid, restored before every run (outside the timing).
void BM_Weld(benchmark::State& state) {
    UNWELDED_GRID grid(static_cast<int32>(state.range(0)));
    if (!grid.InputHolds()) state.SkipWithError("the unwelded grid lost positions");
    for (auto _ : state) {
        state.PauseTiming();
        grid.Restore();
        state.ResumeTiming();
        grid.Lib->Model3_Weld(&grid.Model(), SearchOf(state));
    }
    if (!grid.Welded()) state.SkipWithError("the weld did not find the grid again");
    state.counters["positions"] = grid.Model().PositionCount;
    NanosecondsPerFace(state);
}

// The weld's cost per face on the largest grid against the smallest, timed
// side by side in one run: a weld linear in its faces keeps the ratio near 1
// (its goal: at most 1.5).
void BM_WeldGrowth(benchmark::State& state) {
    UNWELDED_GRID small(1000), large(65000);
    if (!small.InputHolds() || !large.InputHolds()) state.SkipWithError("an unwelded grid lost positions");
    constexpr int SmallRuns = 16;  // about the large grid's time, so both see the same machine
    double smallSeconds = 0, largeSeconds = 0;
    const auto timed = [](UNWELDED_GRID& grid) {
        grid.Restore();
        const auto start = std::chrono::steady_clock::now();
        grid.Lib->Model3_Weld(&grid.Model(), SearchHashed);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        for (int i = 0; i < SmallRuns; ++i) smallSeconds += timed(small);
        largeSeconds += timed(large);
    }
    if (!small.Welded() || !large.Welded()) state.SkipWithError("the weld did not find a grid again");
    const double runs = static_cast<double>(state.iterations());
    const double smallPerFace = smallSeconds * 1e9 / (runs * SmallRuns * 1000);
    const double largePerFace = largeSeconds * 1e9 / (runs * 65000);
    state.counters["ns/face@1k"] = smallPerFace;
    state.counters["ns/face@65k"] = largePerFace;
    state.counters["ratio"] = largePerFace / smallPerFace;
}

// One subdivision pass over a grid whose result fits the library's limits
// (4 new positions a face at most): the run fails if the pass stops early.
void BM_SubdividePass(benchmark::State& state) {
    const int32 faces = static_cast<int32>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<LIB_CORE> lib = GridModel(faces);
        state.ResumeTiming();
        const bool whole = lib->Model3_Subdivide(lib->Models[0].get(), SearchOf(state));
        // Freeing the library object's slots and scratch buffers is no part
        // of the pass (it was a third or more of the figure).
        state.PauseTiming();
        lib.reset();
        state.ResumeTiming();
        if (!whole) state.SkipWithError("the pass stopped at the limits");
    }
}

// The first argument of a skin benchmark: 1 lets the pass use AVX where the
// processor has it, 0 keeps it to the SSE2 paths; restored afterwards.
struct AVX_CHOICE {
    explicit AVX_CHOICE(const benchmark::State& state) { SkinAvxAllow(state.range(0) != 0); }
    ~AVX_CHOICE() { SkinAvxAllow(true); }
};

// The largest skinned model (bench/skin_model.h), every vertex blended, its
// bone pairs laid out as the layout says.
std::unique_ptr<LIB_CORE> SkinnedModel(float weight = 0.75f, int layout = SkinOnePair) {
    PlatformRecord::Reset();
    std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
    SkinnedModelBuild(*lib, weight, layout);
    return lib;
}

// The bandwidth floor: the bytes of a pass read and written, nothing more.
void BM_SkinFloor(benchmark::State& state) {
    const AVX_CHOICE avx(state);
    std::unique_ptr<LIB_CORE> lib = SkinnedModel();
    MODEL3& m = *lib->Models[0];
    Measured(state, [&] {
        SkinFloorPass(m);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_SkinFloor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Arguments of the per-layout rows: AVX allowed, then the layout
// (SKIN_LAYOUT: one pair, alternating, rig, the demo figure).
void SkinLayoutArgs(benchmark::internal::Benchmark* b) {
    for (int avx : {1, 0})
        for (int layout : {SkinOnePair, SkinAlternating, SkinRig, SkinFigure}) b->Args({avx, layout});
}

// The plain SSE loop over the same model: both bones of every vertex.
void BM_SkinPlain(benchmark::State& state) {
    const AVX_CHOICE avx(state);
    std::unique_ptr<LIB_CORE> lib = SkinnedModel(0.75f, static_cast<int>(state.range(1)));
    static SKIN_PLAIN plain;
    SkinPlainPrepare(*lib->ModelMatrices[0], lib->Models[0]->BoneCount, plain);
    Measured(state, [&] {
        SkinPlainPass(*lib->Models[0], plain);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_SkinPlain)->Apply(SkinLayoutArgs)->Unit(benchmark::kMillisecond);

void BM_SkinPositions(benchmark::State& state) {
    const AVX_CHOICE avx(state);
    std::unique_ptr<LIB_CORE> lib = SkinnedModel(0.75f, static_cast<int>(state.range(1)));
    SKIN_BONES bones;
    SkinBonesPrepare(*lib->Models[0], *lib->ModelMatrices[0], bones);
    // With the plan the library keeps for the model, made by a first pass.
    SKIN_PLAN plan;
    SkinPositions(*lib->Models[0], bones, nullptr, &plan);
    Measured(state, [&] {
        SkinPositions(*lib->Models[0], bones, nullptr, &plan);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_SkinPositions)->Apply(SkinLayoutArgs)->Unit(benchmark::kMillisecond);

// The pass, the plain loop and the floor taken in turns within each
// iteration, so that a machine whose speed drifts (other work on it) moves
// all three alike: the ratios are what this row is for.
void BM_SkinAgainstReferences(benchmark::State& state) {
    const AVX_CHOICE avx(state);
    std::unique_ptr<LIB_CORE> lib = SkinnedModel(0.75f, static_cast<int>(state.range(1)));
    MODEL3& m = *lib->Models[0];
    SKIN_BONES bones;
    SkinBonesPrepare(m, *lib->ModelMatrices[0], bones);
    static SKIN_PLAIN plain;
    SkinPlainPrepare(*lib->ModelMatrices[0], m.BoneCount, plain);
    // The plan a game's model keeps from frame to frame, made by a first pass.
    SKIN_PLAN skinPlan;
    SkinPositions(m, bones, nullptr, &skinPlan);
    using CLOCK = std::chrono::steady_clock;
    double passSeconds = 0, plainSeconds = 0, floorSeconds = 0, unplannedSeconds = 0;
    auto timed = [](auto&& body) {
        const CLOCK::time_point start = CLOCK::now();
        body();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(CLOCK::now() - start).count();
    };
    for (auto _ : state) {
        plainSeconds += timed([&] { SkinPlainPass(m, plain); });
        passSeconds += timed([&] { SkinPositions(m, bones, nullptr, &skinPlan); });
        floorSeconds += timed([&] { SkinFloorPass(m); });
        unplannedSeconds += timed([&] { SkinPositions(m, bones, nullptr); });
    }
    if (skinPlan.Builds != 1) state.SkipWithError("the plan was made again during the timing");
    const double n = static_cast<double>(state.iterations());
    state.counters["pass_ms"] = passSeconds * 1e3 / n;
    state.counters["plain_ms"] = plainSeconds * 1e3 / n;
    state.counters["vs_plain"] = passSeconds / plainSeconds;
    state.counters["vs_floor"] = passSeconds / floorSeconds;
    // The pass without a plan (sorting the records out as it goes), and the plan's memory.
    state.counters["unplanned_vs_plain"] = unplannedSeconds / plainSeconds;
    state.counters["plan_kib"] = static_cast<double>(skinPlan.Bytes()) / 1024.0;
}
BENCHMARK(BM_SkinAgainstReferences)->Apply(SkinLayoutArgs)->Unit(benchmark::kMillisecond);

// Making the plan of a layout's records, as a model's first pass does (and
// a pass after records were edited in place): its memory kept from one make
// to the next, as a plan made again for the same model keeps it.
void BM_SkinPlanBuild(benchmark::State& state) {
    const AVX_CHOICE avx(state);
    std::unique_ptr<LIB_CORE> lib = SkinnedModel(0.75f, static_cast<int>(state.range(1)));
    const MODEL3& m = *lib->Models[0];
    const int32 lanes = state.range(0) != 0 && __builtin_cpu_supports("avx") ? 8 : 4;
    SKIN_PLAN plan;
    SkinPlanBuild(plan, m.VertexSkin.get(), m.PositionCount, m.BoneCount, lanes);
    Measured(state, [&] {
        SkinPlanBuild(plan, m.VertexSkin.get(), m.PositionCount, m.BoneCount, lanes);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_SkinPlanBuild)->Apply(SkinLayoutArgs)->Unit(benchmark::kMillisecond);

// Every vertex on one bone, as in rigid parts.
void BM_SkinPositionsOneBone(benchmark::State& state) {
    const AVX_CHOICE avx(state);
    std::unique_ptr<LIB_CORE> lib = SkinnedModel(1.0f);
    SKIN_BONES bones;
    SkinBonesPrepare(*lib->Models[0], *lib->ModelMatrices[0], bones);
    Measured(state, [&] {
        SkinPositions(*lib->Models[0], bones, nullptr);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_SkinPositionsOneBone)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The NormalMode 0 rebuild alone, over positions skinned once.
void BM_SkinNormalsRebuild(benchmark::State& state) {
    const AVX_CHOICE avx(state);
    std::unique_ptr<LIB_CORE> lib = SkinnedModel();
    lib->Model3_SkinCompute(0);
    MODEL3& m = *lib->Models[0];
    Measured(state, [&] {
        SkinNormalsRebuild(m, lib->ScratchFaceNormals.get(), lib->ScratchVertexCounts.get(), nullptr, nullptr);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_SkinNormalsRebuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SkinPassWithNormals(benchmark::State& state) {
    const AVX_CHOICE avx(state);
    std::unique_ptr<LIB_CORE> lib = SkinnedModel();
    lib->Model3_SkinCompute(0);  // the first frame, which makes the slot's skin plan
    Measured(state, [&] {
        lib->Model3_SkinCompute(0);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_SkinPassWithNormals)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Hashed (second argument 0) at every size; the literal form (1) only
// where it finishes in reasonable time.
BENCHMARK(BM_WeldReferenceRemap)->Args({1000})->Args({8000})->Args({65000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldedMeshBuild)->Args({1000, 0})->Args({8000, 0})->Args({65000, 0})->Args({8000, 1})->Args({2000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Weld)->Args({1000, 0})->Args({8000, 0})->Args({65000, 0})->Args({8000, 1})->Args({2000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldGrowth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubdividePass)->Args({12000, 0})->Args({2000, 0})->Args({2000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
