// Draw mode 5 on the device: each assembled triangle becomes its curved
// patch, computed on the processor (the device has no N-patch support to
// lean on) and submitted in one call per patch: one call per small triangle
// costs tens of milliseconds per thousand under Wine.
#include "core/win32/qk.h"

namespace QKL {

namespace {
constexpr DWORD FVF_VERTEX3D = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
}

bool LIB::PatchDraw(const PATCH_CORNER& c0, const PATCH_CORNER& c1, const PATCH_CORNER& c2, int16 level) {
    const PATCH_CORNER corners[3] = {c0, c1, c2};
    VERTEX3D vertices[PatchVerticesMax];
    const int32 count = PatchBuild(Patches, corners, level, vertices);
    if (count == 0) return false;
    Device->SetFVF(FVF_VERTEX3D);
    Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count / 3), vertices, sizeof(VERTEX3D));
    return true;
}

bool LIB::CurvedSurfaceDraw(const VERTEX3D* v, int32 count, int32 level) {
    // Without the tables (they could not be built) the triangles are drawn flat.
    if (!Patches.PatchWeights[PatchLevelClamp(level)]) return false;
    for (int32 i = 0; i + 2 < count; i += 3)
        PatchDraw(PatchCornerFromVertex(v[i]), PatchCornerFromVertex(v[i + 1]), PatchCornerFromVertex(v[i + 2]),
                  static_cast<int16>(level));
    return true;
}

}  // namespace QKL
