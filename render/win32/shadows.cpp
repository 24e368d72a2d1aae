// The three shadow kinds of the models' EffectMode: blob (1, 11), planar
// (2, 21) and stencil volume (3), drawn after the models and before the
// outlines, each in the object's model space with its World.
#include <d3dx9.h>

#include <cstdio>

#include "core/win32/qk.h"
#include "display/format_bits.h"
#include "core/win32/wide.h"

namespace QKL {

namespace {

constexpr DWORD FVF_VERTEX3D = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr DWORD FVF_TINT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

bool IsBlob(int32 mode) { return mode == 1 || mode == 11; }
bool IsPlanar(int32 mode) { return mode == 2 || mode == 21; }

}  // namespace

void LIB::TintQuadUpdate() {
    IDirect3DVertexBuffer9* quad = FixedEffects.TintQuad;
    if (!quad) return;
    TINT_VERTEX* v = nullptr;
    if (FAILED(quad->Lock(0, 0, reinterpret_cast<void**>(&v), 0)) || !v) return;
    const float w = static_cast<float>(WindowWidth), h = static_cast<float>(WindowHeight);
    const DWORD color = ScreenTintColor();
    v[0] = TINT_VERTEX{0, h, 0, 1, color};
    v[1] = TINT_VERTEX{0, 0, 0, 1, color};
    v[2] = TINT_VERTEX{w, h, 0, 1, color};
    v[3] = TINT_VERTEX{w, 0, 0, 1, color};
    quad->Unlock();
}

void LIB::FixedEffectsRelease() {
    if (FixedEffects.ShadowBlobTexture) FixedEffects.ShadowBlobTexture->Release();
    if (FixedEffects.TintQuad) FixedEffects.TintQuad->Release();
    if (FixedEffects.ToonRamp) FixedEffects.ToonRamp->Release();
    FixedEffects = FIXED_EFFECTS{};
}

bool LIB::StencilPresent() const {
    return Setting.StencilShadow == 1 && PresentParams.EnableAutoDepthStencil &&
           FormatStencilBits(PresentParams.AutoDepthStencilFormat) > 0;
}

void LIB::ShadowsDrawAll() {
    ShadowBlobDrawAll();
    ShadowPlanarDrawAll();
    ShadowVolumeDrawAll();
}

void LIB::ShadowBlobDrawAll() {
    if (!FixedEffects.ShadowBlobTexture) {
        char path[512];
        std::snprintf(path, sizeof path, "%s\\System\\shadow2d.png", DataDir);
        // Opaque black is keyed out; a failure is retried at the next frame.
        if (FAILED(D3DXCreateTextureFromFileExW(Device, WideFrom932(path).c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xff000000, nullptr, nullptr,
                                                &FixedEffects.ShadowBlobTexture)))
            FixedEffects.ShadowBlobTexture = nullptr;
    }
    for (int32 i = 0; i < ObjectSlots; ++i) {
        // Visible is not asked: a hidden object keeps its blob.
        const OBJECT* object = Objects[i].get();
        if (!object || !ObjectWorlds[i]) continue;
        const int32 slot = object->Model;
        if (slot < 0 || slot >= ModelSlots || !Models[slot] || !IsBlob(Models[slot]->EffectMode)) continue;
        const MODEL3& model = *Models[slot];
        const float s = model.EffectScale * 5;
        // Each object a little higher than the one before, so overlapping blobs do not fight.
        const float y = model.EffectOffset + static_cast<float>(i) * 0.001f;
        Device->SetTexture(0, FixedEffects.ShadowBlobTexture);
        Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&ObjectWorlds[i]->World));
        const uint32 white = 0xffffffffu;
        Quad3D_Draw(VERTEX3D{-s, y, s, 0, 1, 0, white, 0, 0, 0}, VERTEX3D{s, y, s, 0, 1, 0, white, 0, 1, 0},
                    VERTEX3D{s, y, -s, 0, 1, 0, white, 0, 1, 1}, VERTEX3D{-s, y, -s, 0, 1, 0, white, 0, 0, 1});
    }
}

void LIB::ShadowPlanarDrawAll() {
    if (!ScratchVertices) return;
    const int32 capacity = AssemblyCapacity();
    for (int32 i = 0; i < ObjectSlots; ++i) {
        const OBJECT* object = Objects[i].get();
        if (!object || !ObjectWorlds[i]) continue;
        const int32 slot = object->Model;
        if (slot < 0 || slot >= ModelSlots || !Models[slot] || !IsPlanar(Models[slot]->EffectMode)) continue;
        MODEL3& model = *Models[slot];
        model.EffectDirection = vec3{0, 1, 0};
        Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&ObjectWorlds[i]->World));
        Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        Device->SetRenderState(D3DRS_LIGHTING, FALSE);
        Device->SetTexture(0, nullptr);
        // A flattened face turned down (or wound inward) faces away from the
        // camera: a shadow has no back to cull.
        Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        int32 next = 0;
        while (next < model.FaceCount) {
            const int32 before = next;
            const int32 count = ShadowPlanarAssemble(model, next, ScratchVertices.get(), capacity, PolygonCount);
            if (count <= 0) {
                if (next == before) break;  // not even one face fits
                continue;
            }
            AssembledDraw(ScratchVertices.get(), count);
        }
        Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }
    Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void LIB::ShadowVolumeDrawAll() {
    // Without a stencil buffer nothing can be counted, and the tint would cover the whole frame.
    if (GPU_Info.GeForce <= 0 || !StencilPresent()) return;
    if (!FixedEffects.TintQuad) {
        if (FAILED(Device->CreateVertexBuffer(4 * sizeof(TINT_VERTEX), D3DUSAGE_WRITEONLY, FVF_TINT, D3DPOOL_MANAGED,
                                              &FixedEffects.TintQuad, nullptr))) {
            FixedEffects.TintQuad = nullptr;
            return;
        }
        TintQuadUpdate();
    }
    ShadowVolumeBuild();
    ShadowVolumeStencil();
    ShadowVolumeDarken();
}

void LIB::ShadowVolumeSubmit() {
    Device->SetFVF(D3DFVF_XYZ);
    // One volume can hold some 130,000 triangles, more than some cards take
    // in one draw: it goes in parts of at most the device's maximum.
    const UINT most = GPU_Info.PrimitiveCount > 0 ? GPU_Info.PrimitiveCount : ~0u;
    for (int32 n = 0; n < ObjectSlots; ++n) {
        const int32 count = ShadowVolumes.ShadowVolumeCount[n];
        if (count == 0 || !ObjectWorlds[n]) continue;
        Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&ObjectWorlds[n]->World));
        const vec3* vertices = ShadowVolumes.ShadowVolumeVertices[n].get();
        for (UINT done = 0, triangles = static_cast<UINT>(count / 3); done < triangles;) {
            const UINT part = triangles - done < most ? triangles - done : most;
            Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, part, vertices + 3 * done, sizeof(vec3));
            done += part;
        }
    }
}

// Depth-pass counting: the volume's faces turned to the viewer raise the
// count where they pass the depth test, those turned away lower it.
void LIB::ShadowVolumeStencil() {
    // A texture left bound by the blob or model pass would let the alpha test
    // discard the stencil writes wherever its texel is transparent.
    Device->SetTexture(0, nullptr);
    Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    Device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    Device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    Device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    Device->SetRenderState(D3DRS_STENCILREF, 1);
    Device->SetRenderState(D3DRS_STENCILMASK, 0xffffffff);
    Device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xffffffff);
    Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    // The colour buffer keeps its content.
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    ShadowVolumeSubmit();
    // NOTE: DECR wraps from 0 to 255 (not DECRSAT): a pixel where a volume's
    // back faces are seen without its front faces (the camera inside a
    // volume) ends at 255 and counts as shadowed, like a count of 1.
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
    ShadowVolumeSubmit();
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    Device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// The tint quad over every pixel whose count is at least 1.
void LIB::ShadowVolumeDarken() {
    Device->SetRenderState(D3DRS_ZENABLE, FALSE);
    Device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // No texture: the quad is its tint alone, whatever the passes before left bound.
    Device->SetTexture(0, nullptr);
    Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    Device->SetRenderState(D3DRS_STENCILREF, 1);
    Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Device->SetFVF(FVF_TINT);
    Device->SetStreamSource(0, FixedEffects.TintQuad, 0, sizeof(TINT_VERTEX));
    Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    Device->SetRenderState(D3DRS_ZENABLE, TRUE);
    Device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

}  // namespace QKL
