// Device capability summary and the Windows version class, derived from what
// the platform reports.
#pragma once
#include "core/qk_types.h"

namespace QKL {

struct GPU_INFO {
    int16 GeForce;               // generation: 0 no blending, 1 no vs, 3 vs1, 5 vs2, 6 vs3, 8 vs4+
    uint8 AntialiasSupport;      // 4-sample multisampling available
    int16 VertexShaderVersion;   // major, 0 to 4
    int16 PixelShaderVersion;    // major, 0 to 4
    uint32 VertexBlendMatrices;
    uint32 VertexBlendMatrixIndex;
    uint32 PrimitiveCount;
    uint32 VertexIndex;
};

// The device's figures, as its caps report them. Shader versions are the
// device's version words (0xFFFE0000 / 0xFFFF0000 + major << 8 + minor).
struct DEVICE_FIGURES {
    uint32 VertexShaderVersion;
    uint32 PixelShaderVersion;
    uint32 MaxVertexBlendMatrices;
    uint32 MaxVertexBlendMatrixIndex;
    uint32 MaxPrimitiveCount;
    uint32 MaxVertexIndex;
};

// Fills every field but AntialiasSupport, which is left as it was.
void GPU_InfoDerive(GPU_INFO& info, const DEVICE_FIGURES& figures);

// Platform ids as GetVersionEx reports them.
enum : uint32 { PlatformWin32s = 0, PlatformWindows9x = 1, PlatformWindowsNT = 2 };
int32 WinVerClass(uint32 platformId, uint32 major, uint32 minor);

}  // namespace QKL
