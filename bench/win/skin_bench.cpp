// Timed harness of the skin pass in the 32-bit build, under Wine: the same
// model and rows as the native skin benchmarks, each as a ratio to the
// memory floor measured in the same run, with the eight-lane paths allowed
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

int main() {
    using namespace QKL;
    std::printf("%-26s %4s %10s %8s\n", "row", "avx", "ms", "floor x");
    for (int avx = 1; avx >= 0; --avx) {
        SkinAvxAllow(avx != 0);
        std::unique_ptr<LIB_CORE> blended(new LIB_CORE()), oneBone(new LIB_CORE());
        SkinnedModelBuild(*blended, 0.75f);
        SkinnedModelBuild(*oneBone, 1.0f);
        MODEL3& m = *blended->Models[0];
        SKIN_BONES bones, oneBones;
        SkinBonesPrepare(m, *blended->ModelMatrices[0], bones);
        SkinBonesPrepare(*oneBone->Models[0], *oneBone->ModelMatrices[0], oneBones);
        const double floor = Median([&] { SkinFloorPass(m); });
        const struct {
            const char* Name;
            double Ms;
        } rows[] = {
            {"floor", floor},
            {"positions", Median([&] { SkinPositions(m, bones, nullptr); })},
            {"positions, one bone", Median([&] { SkinPositions(*oneBone->Models[0], oneBones, nullptr); })},
            {"normals rebuild", Median([&] {
                 SkinNormalsRebuild(m, blended->ScratchFaceNormals.get(), blended->ScratchVertexCounts.get(), nullptr,
                                    nullptr);
             })},
            {"pass with normals", Median([&] { blended->Model3_SkinCompute(0); })},
        };
        for (const auto& row : rows) std::printf("%-26s %4d %10.3f %8.2f\n", row.Name, avx, row.Ms, row.Ms / floor);
    }
    SkinAvxAllow(true);
    std::fflush(stdout);
    return 0;
}
