// Static CPU-assembled materials drawn from device buffers: the same
// vertices the per-frame assembly makes (curved patches included), in the
// same order, assembled once.
#include "render/win32/static_draw.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "render/model_assemble.h"
#include "render/patch.h"
#include "render/static_draw_key.h"
#include "render/win32/vertex_formats.h"

namespace QKL {

void STATIC_DRAWS::Release() {
    QKL::Release(Buffers);
    for (int32 i = 0; i < MaterialMax; ++i) Vertices[i] = Polygons[i] = 0, Keys[i] = FailedKeys[i] = 0;
}

void LIB::StaticDrawsRelease() {
    for (auto& render : ModelRender)
        if (render) render->Static.Release();
}

namespace {

// Every vertex material i's per-frame draw would submit, in order: the
// assembled triangles, or their patches for a curved material.
bool StaticVerticesAssemble(const MODEL3& source, ASSEMBLY& assembly, VERTEX3D* scratch, int32 capacity,
                            const PATCH_TABLES& patches, int32 level, std::vector<VERTEX3D>& out) {
    const bool curved = source.Materials[assembly.Material].DrawMode == DrawCurved &&
                        patches.PatchWeights[PatchLevelClamp(level)] != nullptr;
    VERTEX3D patch[PatchVerticesMax];
    while (assembly.NextFace < source.FaceCount) {
        const int32 count = MaterialAssemble(assembly, scratch, capacity);
        if (count <= 0) break;
        if (!curved) {
            out.insert(out.end(), scratch, scratch + count);
            continue;
        }
        for (int32 t = 0; t + 2 < count; t += 3) {
            const PATCH_CORNER corners[3] = {PatchCornerFromVertex(scratch[t]), PatchCornerFromVertex(scratch[t + 1]),
                                             PatchCornerFromVertex(scratch[t + 2])};
            const int32 n = PatchBuild(patches, corners, level, patch);
            out.insert(out.end(), patch, patch + n);
        }
    }
    return true;
}

}  // namespace

bool LIB::StaticMaterialDraw(int32 n, int32 i) {
    if (StaticDrawOff || !Device || !ScratchVertices) return false;
    const MODEL3& model = *Models[n];
    const MODEL3* source = model.RenderMode == RenderDisplacement ? DisplacedModel[n].get() : &model;
    STATIC_DRAWS& drawn = ModelRender[n]->Static;
    if (!source || !StaticDrawApplies(model, *source, i)) {
        // A material that left the static kind gives its buffer back.
        if (drawn.Keys[i]) {
            Release(drawn.Buffers[i]);
            drawn.Keys[i] = 0;
            drawn.Vertices[i] = drawn.Polygons[i] = 0;
        }
        return false;
    }
    const bool pushOut = n == 252;
    const uint64 key = StaticDrawKey(model, *source, i, pushOut);
    if (drawn.FailedKeys[i] == key) return false;
    if (drawn.Keys[i] != key) {
        Release(drawn.Buffers[i]);
        drawn.Keys[i] = 0;
        drawn.Vertices[i] = drawn.Polygons[i] = 0;
        ASSEMBLY assembly{source, false, pushOut, i};
        assembly.Lists = MaterialFaces[n].get();
        bool built = false;
        AllocationGuard("StaticMaterialDraw", [&] {
            std::vector<VERTEX3D> vertices;
            StaticVerticesAssemble(*source, assembly, ScratchVertices.get(), AssemblyCapacity(), Patches,
                                   model.SubdivisionLevel, vertices);
            drawn.Polygons[i] = assembly.PolygonCount;
            drawn.Keys[i] = key;
            built = true;
            if (vertices.empty()) return;
            const UINT bytes = static_cast<UINT>(sizeof(VERTEX3D) * vertices.size());
            void* data = nullptr;
            // Dynamic, though written once: the driver under Wine (wined3d)
            // stages every lock of a buffer through memory pools of 64 MiB
            // that it keeps for the device's life, one pool per kind of
            // buffer; a static buffer's lock would open a pool of its own,
            // where a discarding lock of a dynamic one shares the pool the
            // skinned buffers and the draws from user memory already hold.
            if (FAILED(Device->CreateVertexBuffer(bytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, FVF_VERTEX3D,
                                                  D3DPOOL_DEFAULT, &drawn.Buffers[i], nullptr)) ||
                FAILED(drawn.Buffers[i]->Lock(0, 0, &data, D3DLOCK_DISCARD))) {
                Release(drawn.Buffers[i]);
                built = false;
                return;
            }
            std::memcpy(data, vertices.data(), bytes);
            drawn.Buffers[i]->Unlock();
            drawn.Vertices[i] = static_cast<int32>(vertices.size());
        });
        if (!built) {
            drawn.Keys[i] = 0;
            drawn.FailedKeys[i] = key;
            return false;
        }
    }
    if (drawn.Vertices[i] > 0) {
        DrawModeSet(source->Materials[i].DrawMode);
        Device->SetFVF(FVF_VERTEX3D);
        Device->SetStreamSource(0, drawn.Buffers[i], 0, sizeof(VERTEX3D));
        // In parts no larger than the device takes in one call.
        const int32 most = AssemblyCapacity() / 3;
        for (int32 first = 0, triangles = drawn.Vertices[i] / 3; first < triangles; first += most) {
            const int32 part = triangles - first < most ? triangles - first : most;
            Device->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(3 * first), static_cast<UINT>(part));
        }
    }
    PolygonCount += drawn.Polygons[i];
    return true;
}

}  // namespace QKL
