// One frame of the picture: clear, frame states, the 3D passes, the 2D
// layers, the host's overlay, the queued text and the fade.
#include <d3dx9.h>

#include "core/win32/qk.h"

namespace QKL {

void LIB::CameraPositionSet(float x, float y, float z) {
    CameraPosition = vec3{x, y, z};
    CameraUpdate();
}

void LIB::CameraTargetSet(float x, float y, float z) {
    CameraTarget = vec3{x, y, z};
    CameraUpdate();
}

void LIB::CameraUpdate() {
    if (!Device) return;
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(CameraPosition.x, CameraPosition.y, CameraPosition.z);
    const D3DXVECTOR3 at(CameraTarget.x, CameraTarget.y, CameraTarget.z);
    const D3DXVECTOR3 up(CameraUp.x, CameraUp.y, CameraUp.z);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    Device->SetTransform(D3DTS_VIEW, &view);
}

void LIB::ProjectionSet() {
    if (!Device) return;
    const float aspect = static_cast<float>(BackBufferDesc.Width) / static_cast<float>(BackBufferDesc.Height);
    D3DXMatrixPerspectiveFovLH(reinterpret_cast<D3DXMATRIX*>(&Projection), 0.785398f, aspect, 1.0f, 65000.0f);
    Device->SetTransform(D3DTS_PROJECTION, &Projection);
}

// The frame's one material and its point light.
void LIB::FrameMaterialLightSet() {
    D3DMATERIAL9 material{};
    material.Diffuse = material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    material.Power = 20;
    Device->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = D3DCOLORVALUE{LightColor.x, LightColor.y, LightColor.z, 0};
    light.Specular = D3DCOLORVALUE{1, 1, 1, 0};
    light.Ambient = D3DCOLORVALUE{Ambient.x, Ambient.y, Ambient.z, 0};
    light.Position = D3DVECTOR{LightPosition.x, LightPosition.y, LightPosition.z};
    light.Direction = D3DVECTOR{1, -1, 1};
    light.Range = 65000;
    light.Attenuation0 = 1;
    Device->SetLight(FrameLight, &light);
    Device->LightEnable(FrameLight, TRUE);
}

void LIB::RenderStateReset() {
    Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    Device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    Device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Fully transparent texels are discarded in every pass, so cut-outs need no sorting.
    Device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    Device->SetRenderState(D3DRS_ALPHAREF, 1);
    Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    Device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

// The clear colour: only the low 8 bits of each channel count.
static D3DCOLOR BackgroundColor(const int32 (&rgb)[3]) {
    return 0xff000000u | (rgb[0] & 0xff) << 16 | (rgb[1] & 0xff) << 8 | (rgb[2] & 0xff);
}

static void WorldIdentitySet(IDirect3DDevice9* device) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
}

HRESULT LIB::FrameRender() {
    // A message box shown from inside a frame (a missing effect or ground)
    // repaints the window from its own loop: that repaint must not start a
    // second frame inside the first.
    if (!Device || FrameRendering) return 0;
    ShaderModeLeave();  // may reset the device, so before the frame begins
    if (!Device) return 0;
    FrameRendering = true;
    const HRESULT result = FrameRenderScene();
    FrameRendering = false;
    FrameDeferredRun();
    return result;
}

HRESULT LIB::FrameRenderScene() {
    if (Setting.ShaderMode == 1) {
        if (ShaderResourcesDirty == 1) {
            ShaderResourcesDirty = 0;
            ShaderResourcesCreate();
        }
        if (FAILED(Device->BeginScene())) return 0;
        ShaderFrameRender();
        WorldIdentitySet(Device);
        Device->SetTexture(0, nullptr);
        HostDraw();
        TextFlush();
        Device->EndScene();
        return 0;
    }
    if (MoviePlaying()) return 0;

    // (A stencil clear on a depth buffer without stencil would make the whole Clear fail.)
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (StencilPresent() ? D3DCLEAR_STENCIL : 0),
                  BackgroundColor(BackColor), 1.0f, 0);
    if (ToonShading) ToonMatrixSet();
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    FrameMaterialLightSet();
    if (FAILED(Device->BeginScene())) return 0;
    RenderStateReset();

    // 3D: the models, then the shadows over them, then the outlines.
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    ObjectDrawAll();
    if (ToonShading) ToonStageClear();
    ShadowsDrawAll();
    EdgeDrawAll();

    // 2D layers, unfiltered.
    WorldIdentitySet(Device);
    Device->SetTexture(0, nullptr);
    if (ToonShading) Device->SetTexture(1, nullptr);
    Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
    Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
    Layers2DDraw();
    SceneImagesDraw();

    Device->SetTexture(0, nullptr);
    HostDraw();
    TextFlush();

    const int32 fade = FadeAlpha(FadeLevel);
    if (fade > 0) {
        Device->SetTexture(0, nullptr);
        Quad2D_Draw(VERTEX2D_IN{0, 0, 0, 0, 0, fade, 0.01f, 0.01f}, VERTEX2D_IN{WindowWidth, 0, 0, 0, 0, fade, 0.99f, 0.01f},
                    VERTEX2D_IN{WindowWidth, WindowHeight, 0, 0, 0, fade, 0.99f, 0.99f},
                    VERTEX2D_IN{0, WindowHeight, 0, 0, 0, fade, 0.01f, 0.99f});
    }
    PolygonCountLast = PolygonCount;
    PolygonCount = 0;
    Device->EndScene();
    return 0;
}

// The 2D layers in their order: bone animations, then frame animations (the
// scene's images follow them).
void LIB::Layers2DDraw() {
    QKB_Draw();
    QKA_Draw();
}

}  // namespace QKL
