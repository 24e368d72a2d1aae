// Draw mode 5 on the device: each assembled triangle becomes its curved
// patch, computed on the processor (the device has no N-patch support to
// lean on) and submitted many patches to a call: one call per small
// triangle costs tens of milliseconds per thousand under Wine.
#include <new>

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
    if (!PatchBatch) PatchBatch.reset(new (std::nothrow) VERTEX3D[PatchBatchMax * PatchVerticesMax]);
    if (!PatchBatch) {
        for (int32 i = 0; i + 2 < count; i += 3)
            PatchDraw(PatchCornerFromVertex(v[i]), PatchCornerFromVertex(v[i + 1]), PatchCornerFromVertex(v[i + 2]),
                      static_cast<int16>(level));
        return true;
    }
    // The same small triangles in the same order as a call per patch, in
    // calls of many patches each: under Wine every call costs microseconds.
    Device->SetFVF(FVF_VERTEX3D);
    int32 held = 0, patches = 0;
    for (int32 i = 0; i + 2 < count; i += 3) {
        const PATCH_CORNER corners[3] = {PatchCornerFromVertex(v[i]), PatchCornerFromVertex(v[i + 1]),
                                         PatchCornerFromVertex(v[i + 2])};
        held += PatchBuild(Patches, corners, level, PatchBatch.get() + held);
        if (++patches == PatchBatchMax || i + 5 >= count) {
            if (held > 0)
                Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(held / 3), PatchBatch.get(), sizeof(VERTEX3D));
            held = patches = 0;
        }
    }
    return true;
}

}  // namespace QKL
