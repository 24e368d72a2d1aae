// Toon shading and the outline hull: the ramp looked up by the camera-space
// normal on texture stage 1, and a black, inside-out copy of each outlined
// model pushed out along its normals, whose front faces the default culling
// removes so that only a rim around the silhouette shows.
#include <d3dx9.h>

#include <cstdio>
#include <cstring>

#include "core/win32/qk.h"
#include "render/win32/texture_load.h"

namespace QKL {

namespace {

float FloatFromBits(uint32 bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

bool LIB::ToonLoad() {
    if (!Device) return false;
    char path[512];
    std::snprintf(path, sizeof path, "%s\\System\\Toon.JPG", DataDir);
    float size[2];
    TextureLoad(Device, &FixedEffects.ToonRamp, path, size);
    if (!FixedEffects.ToonRamp) return false;
    ToonShading = 1;
    return true;
}

// The ramp's v is 0.5 - 0.49 N.L with N the camera-space normal the stage
// generates, so the light's direction goes into camera space too: built from
// the world-space direction, the bands would turn with the camera.
void LIB::ToonMatrixSet() {
    D3DXMATRIX cameraView;
    Device->GetTransform(D3DTS_VIEW, &cameraView);
    const D3DXVECTOR3 world(LightPosition.x, LightPosition.y, LightPosition.z);
    D3DXVECTOR3 l;
    D3DXVec3TransformNormal(&l, &world, &cameraView);
    // Straight above or below, the usual up vector would be parallel to the view.
    const bool vertical = l.x * l.x + l.z * l.z <= 1e-8f * (l.x * l.x + l.y * l.y + l.z * l.z);
    const D3DXVECTOR3 up = vertical ? D3DXVECTOR3(-l.y, 0, 0) : D3DXVECTOR3(0, 1, 0);
    const D3DXVECTOR3 eye(0, 0, 0);
    D3DXMATRIX view, rotation, scaling, translation, m;
    D3DXMatrixLookAtLH(&view, &eye, &l, &up);
    D3DXMatrixRotationX(&rotation, FloatFromBits(0xbfc90fd8u));  // -1.570796
    D3DXMatrixScaling(&scaling, 0.49f, -0.49f, 1.0f);
    D3DXMatrixTranslation(&translation, 0.5f, 0.5f, 0);
    D3DXMatrixMultiply(&m, &view, &rotation);
    D3DXMatrixMultiply(&m, &m, &scaling);
    D3DXMatrixMultiply(&m, &m, &translation);
    Device->SetTransform(D3DTS_TEXTURE1, &m);
    Device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    Device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

void LIB::ToonStageSet() {
    Device->SetTexture(1, FixedEffects.ToonRamp);
    Device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    Device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

// After the models: the shadows, the volume's tint and the outlines take no
// ramp texel (a coloured tint would come out multiplied by one).
void LIB::ToonStageClear() {
    Device->SetTexture(1, nullptr);
    Device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// One hull per visible object whose model asks for an outline, with that
// object's World: several objects showing one model each get theirs.
void LIB::EdgeDrawAll() {
    if (!ScratchVertices) return;
    const int32 capacity = AssemblyCapacity();
    for (int32 j = 0; j < ObjectSlots; ++j) {
        const OBJECT* object = Objects[j].get();
        if (!object || !object->Visible || !ObjectWorlds[j]) continue;
        const int32 slot = object->Model;
        if (slot < 0 || slot >= ModelSlots || !Models[slot] || !ModelRender[slot]) continue;
        const MODEL3& model = *Models[slot];
        if (model.Outline != 1 || !model.Visible) continue;
        const MODEL3_RENDER& render = *ModelRender[slot];
        const MATERIAL_FACES* lists = MaterialFaces[slot].get();
        const uint8* open = lists && lists->Fits(model) && lists->OpenFaces ? lists->OpenFaces.get() : nullptr;
        Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&ObjectWorlds[j]->World));
        Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        Device->SetRenderState(D3DRS_LIGHTING, FALSE);
        const int32 materials = model.MaterialCount < MaterialMax ? model.MaterialCount : MaterialMax;
        for (int32 k = 0; k < materials; ++k) {
            const MATERIAL& material = model.Materials[k];
            if (material.DrawMode == DrawHidden) continue;
            // The texture stays: black times the texture is black, while its
            // alpha still cuts the hull where the texture is transparent.
            Device->SetTexture(0, material.Texture >= 0 && material.Texture < TextureMax ? render.Textures[material.Texture] : nullptr);
            int32 next = 0;
            // A mirrored quad needs 12 vertices: a large material goes in parts.
            while (next < model.FaceCount) {
                const int32 count = OutlineAssemble(model, k, next, ScratchVertices.get(), capacity, PolygonCount, open);
                if (count <= 0) break;
                DrawModeSet(material.DrawMode);
                AssembledDraw(ScratchVertices.get(), count);
            }
        }
    }
    Device->SetRenderState(D3DRS_LIGHTING, TRUE);
    Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

}  // namespace QKL
