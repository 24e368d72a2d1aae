/*
 * Reduces raw device figures and Windows version numbers to small classes that are easy to
 * compare. GPU_InfoDerive copies the limits, then finds shader majors and a generation by
 * comparing version words, which grow with the version. WinVerClass works on its own, from the
 * platform id first and the version after it.
 */
#include "core/gpu_info.h"

namespace QKL {

static uint32 VertexShaderVersionWord(uint32 major) { return 0xfffe0000u + (major << 8); }
static uint32 PixelShaderVersionWord(uint32 major) { return 0xffff0000u + (major << 8); }

// Major version 0 to 4 by the steps 1.0, 2.0, 3.0, 4.0.
template <class Word>
static int16 ShaderMajor(uint32 version, Word word) {
    int16 major = 0;
    // The highest step reached wins, so 0xFFFE0300 gives 3; anything above major 4 stays at 4.
    for (uint32 m = 1; m <= 4; ++m)
        if (version >= word(m)) major = static_cast<int16>(m);
    return major;
}

void GPU_InfoDerive(GPU_INFO& info, const DEVICE_FIGURES& f) {
    info.VertexBlendMatrices = f.MaxVertexBlendMatrices;
    info.VertexBlendMatrixIndex = f.MaxVertexBlendMatrixIndex;
    info.PrimitiveCount = f.MaxPrimitiveCount;
    info.VertexIndex = f.MaxVertexIndex;
    info.VertexShaderVersion = ShaderMajor(f.VertexShaderVersion, VertexShaderVersionWord);
    info.PixelShaderVersion = ShaderMajor(f.PixelShaderVersion, PixelShaderVersionWord);

    const uint32 vs = f.VertexShaderVersion;
    // Tested from the lowest up, so each branch can rely on the earlier ones having failed:
    // 0xFFFE0200 passes the first three tests and gives 5.
    if (f.MaxVertexBlendMatrices == 0) info.GeForce = 0;
    else if (vs < VertexShaderVersionWord(1)) info.GeForce = 1;
    else if (vs < VertexShaderVersionWord(2)) info.GeForce = 3;
    else if (vs < VertexShaderVersionWord(3)) info.GeForce = 5;
    else if (vs < VertexShaderVersionWord(4)) info.GeForce = 6;
    else info.GeForce = 8;
}

int32 WinVerClass(uint32 platformId, uint32 major, uint32 minor) {
    switch (platformId) {
        case PlatformWin32s: return 1;
        case PlatformWindows9x: return 2;
        case PlatformWindowsNT:
            if (major >= 6) return 6;
            // Majors of 6 and up have returned already, so this takes 5.1 and later minors,
            // leaving 5.0 for the next line and older versions for 3.
            if (major >= 5 && minor >= 1) return 5;
            if (major == 5) return 4;
            return 3;
        default: return 0;
    }
}

}  // namespace QKL
