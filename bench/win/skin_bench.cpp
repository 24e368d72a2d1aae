// Timed harness of the skin pass in the 32-bit build, under Wine: the same
// model and rows as the native skin benchmarks, each as a ratio to the
// memory floor and to the plain loop measured in the same run, on each
// layout of bone pairs, with the eight-lane paths allowed
// where the processor has AVX and with them forced off (the SSE2 paths a
// game takes on a processor without AVX). Milliseconds per pass, the median
// of 5 repetitions.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "anim/skin.h"
#include "bench/skin_model.h"
#include "core/win32/qk.h"

// The library's host hooks; this harness never opens the window.
const char HostTitle[] = "skin_bench";
void HostSetup() {}
void HostUpdate() {}
void HostDraw() {}
LRESULT HostMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

namespace {

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Milliseconds per call of body: the median of 5 repetitions of about
// 0.2 s each, after a few calls to warm the caches.
template <class F>
double Median(F body) {
    for (int k = 0; k < 5; ++k) body();
    double t = Now();
    for (int k = 0; k < 10; ++k) body();
    const double once = (Now() - t) / 10;
    const int calls = std::max(10, static_cast<int>(200.0 / std::max(once, 1e-3)));
    double times[5];
    for (double& time : times) {
        t = Now();
        for (int k = 0; k < calls; ++k) body();
        time = (Now() - t) / calls;
    }
    std::sort(times, times + 5);
    return times[2];
}

}  // namespace

// Rows also go to the file named by the first argument, one "name value"
// a line, for the benchmark summary.
int main(int argc, char** argv) {
    using namespace QKL;
    std::FILE* figures = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    std::printf("%-30s %4s %10s %8s %8s\n", "row", "avx", "ms", "floor x", "plain x");
    for (int avx = 1; avx >= 0; --avx) {
        SkinAvxAllow(avx != 0);
        std::unique_ptr<LIB_CORE> blended(new LIB_CORE());
        SkinnedModelBuild(*blended, 0.75f);
        MODEL3& m = *blended->Models[0];
        SKIN_BONES bones;
        SkinBonesPrepare(m, *blended->ModelMatrices[0], bones);
        const double floor = Median([&] { SkinFloorPass(m); });
        auto row = [&](const char* name, double ms, double plain) {
            std::printf("%-30s %4d %10.3f %8.2f %8.2f\n", name, avx, ms, ms / floor, plain > 0 ? ms / plain : 0.0);
            if (figures) {
                std::fprintf(figures, "wine.skin.%s.%s.ms %.4f\n", avx ? "avx" : "sse2", name, ms);
                if (plain > 0) std::fprintf(figures, "wine.skin.%s.%s.vs_plain %.4f\n", avx ? "avx" : "sse2", name, ms / plain);
                std::fprintf(figures, "wine.skin.%s.%s.vs_floor %.4f\n", avx ? "avx" : "sse2", name, ms / floor);
            }
        };
        row("floor", floor, 0);
        for (int layout = SkinOnePair; layout <= SkinFigure; ++layout) {
            std::unique_ptr<LIB_CORE> lib(new LIB_CORE());
            SkinnedModelBuild(*lib, 0.75f, layout);
            MODEL3& model = *lib->Models[0];
            SKIN_BONES layoutBones;
            SkinBonesPrepare(model, *lib->ModelMatrices[0], layoutBones);
            static SKIN_PLAIN plain;
            SkinPlainPrepare(*lib->ModelMatrices[0], model.BoneCount, plain);
            // The plan the model keeps from frame to frame, made by a first pass.
            SKIN_PLAN plan;
            SkinPositions(model, layoutBones, nullptr, &plan);
            const double plainMs = Median([&] { SkinPlainPass(model, plain); });
            const double passMs = Median([&] { SkinPositions(model, layoutBones, nullptr, &plan); });
            const double unplannedMs = Median([&] { SkinPositions(model, layoutBones, nullptr); });
            char name[64];
            std::snprintf(name, sizeof name, "plain.%s", SkinLayoutName(layout));
            row(name, plainMs, 0);
            std::snprintf(name, sizeof name, "positions.%s", SkinLayoutName(layout));
            row(name, passMs, plainMs);
            std::snprintf(name, sizeof name, "unplanned.%s", SkinLayoutName(layout));
            row(name, unplannedMs, plainMs);
            if (figures)
                std::fprintf(figures, "wine.skin.%s.positions.%s.plan_kib %.1f\n", avx ? "avx" : "sse2", SkinLayoutName(layout),
                             static_cast<double>(plan.Bytes()) / 1024.0);
            if (plan.Builds != 1) std::printf("the plan of %s was made again during the timing\n", SkinLayoutName(layout));
        }
        std::unique_ptr<LIB_CORE> oneBone(new LIB_CORE());
        SkinnedModelBuild(*oneBone, 1.0f);
        SKIN_BONES oneBones;
        SkinBonesPrepare(*oneBone->Models[0], *oneBone->ModelMatrices[0], oneBones);
        row("positions.one_bone", Median([&] { SkinPositions(*oneBone->Models[0], oneBones, nullptr); }), 0);
        row("normals_rebuild", Median([&] {
                SkinNormalsRebuild(m, blended->ScratchFaceNormals.get(), blended->ScratchVertexCounts.get(), nullptr,
                                   nullptr);
            }),
            0);
        row("pass_with_normals", Median([&] { blended->Model3_SkinCompute(0); }), 0);
    }
    SkinAvxAllow(true);
    if (figures) std::fclose(figures);
    std::fflush(stdout);
    return 0;
}
