// Shader mode: the effect table, the off-screen targets, and the frame that
// renders the ground into a cube map, the ground and the reflecting figure
// into a 1024 x 1024 target, and that target through the 2D post effect
// over the back buffer.
#include <d3dx9.h>

#include <cstdio>

#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "render/win32/vertex_formats.h"
#include "core/texts.h"
#include "core/win32/wide.h"

namespace QKL {

namespace {

// The file name of each effect entry; entry 1 holds no effect.
const char* const EffectFiles[EffectEntries] = {"HLSL_2D", nullptr, "Bone", "BumpMap", "BumpGround", "Reflection"};

// The cube faces in the order +X, -X, +Y, -Y, +Z, -Z: where each looks, and its up.
const D3DXVECTOR3 CubeDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// The two Y faces need an up along Z: with Y as up it would lie parallel to the view direction and
// the look-at matrix would collapse.
const D3DXVECTOR3 CubeUps[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};

// Colour targets, depth surfaces and cube faces share this edge, because ShaderDepth is bound with
// each of them and a depth surface must not be smaller than its target.
constexpr UINT ShaderTargetEdge = 1024;

// The names behind EFFECT_NAME, and whether each is a technique.
const struct {
    // Rows stand in the order of EFFECT_NAME, whose values index both this table and a slot's
    // Handles; a row moved alone would give every user the wrong handle.
    const char* Name;
    bool Technique;
} EffectNameTable[EffectNames] = {
    {"World", false},   {"WView", false},       {"WVProj", false},   {"Light", false},
    {"Ambient", false}, {"Diffuse", false},     {"EnvTex", false},   {"Reflectivity", false},
    {"Basic", true},    {"Reflection", true},   {"g_fTime", false},  {"g_mWorld", false},
    {"matWorld", false}, {"fTime", false},      {"mViewProj", false}, {"BoneRender", true},
    {"vLightPos", false}, {"vLightColor", false}, {"vAmbient", false}, {"vUnlit", false},
};

// The table is a union over all the effects, so a name that this effect lacks simply gets a null
// handle. The handles belong to the effect and die with it.
void HandlesFind(EFFECT_SLOT& slot) {
    for (int32 i = 0; i < EffectNames; ++i)
        slot.Handles[i] = EffectNameTable[i].Technique ? slot.Effect->GetTechniqueByName(EffectNameTable[i].Name)
                                                      : slot.Effect->GetParameterByName(nullptr, EffectNameTable[i].Name);
}


HRESULT EffectCreate(IDirect3DDevice9* device, const char* path, ID3DXEffect** effect, std::string* messages) {
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffectFromFileW(device, WideFrom932(path).c_str(), nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, effect, &errors);
    messages->clear();
    if (errors) {
        if (errors->GetBufferSize() > 0)
            messages->assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize() - 1);
        errors->Release();
    }
    return hr;
}

}  // namespace

// Loads an entry on first use and returns the kept pointer after that. The slot keeps ownership,
// so callers must not release the result.
ID3DXEffect* LIB::EffectLoad(int32 entry) {
    if (entry < 0 || entry >= EffectEntries) return nullptr;
    EFFECT_SLOT& slot = Effects[entry];
    if (slot.LoadFlag != 1) return slot.Effect;
    // Cleared before the attempt, so a failure is remembered: later calls return null without
    // reading the files or showing the box again, until RenderTargetsRelease sets the flag back.
    slot.LoadFlag = 0;
    if (!EffectFiles[entry] || !Device) return nullptr;
    // The source first, then the compiled form. Where the platform cannot
    // compile effect source (Wine) only the compiled form loads; it is
    // offered for the bump-mapped ground too, which would otherwise never load there.
    char path[MAX_PATH + 64];
    std::string messages;
    HRESULT hr = E_FAIL;
    for (const char* extension : {"fx", "fxo"}) {
        std::snprintf(path, sizeof path, "%s/System/HLSL/%s.%s", DataDir, EffectFiles[entry], extension);
        // Each attempt replaces messages, so after two failures the box shows the text of the fxo
        // attempt, or its path if there was no text.
        hr = EffectCreate(Device, path, &slot.Effect, &messages);
        if (SUCCEEDED(hr) && slot.Effect) {
            HandlesFind(slot);
            return slot.Effect;
        }
        slot.Effect = nullptr;
    }
    MessageBoxShow(nullptr, messages.empty() ? path : messages.c_str(), "ERROR", MB_OK);
    return nullptr;
}

void LIB::EffectRelease(int32 entry) {
    EFFECT_SLOT& slot = Effects[entry];
    Release(slot.Effect);
    slot.LoadFlag = 1;
    for (D3DXHANDLE& handle : slot.Handles) handle = nullptr;
}

void LIB::RenderTargetsRelease() {
    for (int32 entry = 0; entry < EffectEntries; ++entry) EffectRelease(entry);
    ShaderTargetsRelease();
    Release(WhiteTexture);
}

void LIB::ShaderTargetsRelease() {
    for (int32 i = 0; i < ShaderTargets; ++i) {
        Release(ShaderSurfaces[i]);
        Release(ShaderTextures[i]);
    }
    Release(ShaderDepth);
    Release(ShadowMapSurface);
    Release(ShadowMapTexture);
    Release(ShadowMapDepth);
    Release(EnvironmentCube);
    ShaderResourcesDirty = 1;
}

// Shader mode's targets (at 1024 x 1024: six colour targets, two depth
// surfaces, the float target and the cube map) and its two effects, once a
// frame is drawn without the mode. Released alone they do not come back to
// a 32-bit game under Wine: the driver keeps the storage of released
// targets for later ones (about 34 MiB after the demo's shader frame), and
// the staging pools of its buffers, for the device's life; only a reset
// gives them back. So leaving the mode resets the device, as a change of
// V-sync does, before the frame starts: the frame is drawn on the reset
// device, the targets and effects are made again if the mode comes back.
void LIB::ShaderModeLeave() {
    if (Setting.ShaderMode == 1 || ShaderResourcesDirty == 1 || !Device) return;
    DeviceReset();
    ShaderTargetsRelease();  // a reset that could not run still gives the targets back
    EffectRelease(EffectPost2D);
    EffectRelease(EffectReflection);
}

// Effects sample the material texture in their pixel shaders, where an
// unbound stage reads black: an untextured material gets one white texel.
IDirect3DTexture9* LIB::EffectTexture(IDirect3DTexture9* texture) {
    // No reference is added on either path: the white texture stays the library's own, and callers
    // must not release it.
    if (texture || !Device) return texture;
    if (!WhiteTexture && SUCCEEDED(Device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &WhiteTexture, nullptr))) {
        D3DLOCKED_RECT locked;
        // With a single texel the one DWORD written is the whole image, so the row pitch does not
        // matter.
        if (SUCCEEDED(WhiteTexture->LockRect(0, &locked, nullptr, 0))) {
            *static_cast<DWORD*>(locked.pBits) = 0xffffffff;
            WhiteTexture->UnlockRect(0);
        }
    }
    return WhiteTexture;
}

void LIB::ShaderResourcesCreate() {
    LogPrint(TextLocal("Shader 初期化"));
    ShaderTexSize = SIZE{static_cast<LONG>(ShaderTargetEdge), static_cast<LONG>(ShaderTargetEdge)};
    LogPrint(TextLocal("Shader TexSize %d×%d"), ShaderTargetEdge, ShaderTargetEdge);
    for (int32 i = 0; i < ShaderTargets; ++i) {
        Release(ShaderSurfaces[i]);
        Release(ShaderTextures[i]);
        Device->CreateTexture(ShaderTargetEdge, ShaderTargetEdge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                              D3DPOOL_DEFAULT, &ShaderTextures[i], nullptr);
        if (ShaderTextures[i]) ShaderTextures[i]->GetSurfaceLevel(0, &ShaderSurfaces[i]);
    }
    Release(ShaderDepth);
    Device->CreateDepthStencilSurface(ShaderTargetEdge, ShaderTargetEdge, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE,
                                      &ShaderDepth, nullptr);
    // Whether a float target exists decides whether shader mode can run;
    // the call's result is not trusted, the texture is.
    Release(ShadowMapSurface);
    Release(ShadowMapTexture);
    LogPrint("ShadowMap D3DFMT_R32F");
    Device->CreateTexture(ShaderTargetEdge, ShaderTargetEdge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT,
                          &ShadowMapTexture, nullptr);
    if (!ShadowMapTexture) {
        LogPrint("ShadowMap D3DFMT_R16F");
        Device->CreateTexture(ShaderTargetEdge, ShaderTargetEdge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R16F, D3DPOOL_DEFAULT,
                              &ShadowMapTexture, nullptr);
    }
    if (!ShadowMapTexture) LogPrint(TextLocal("ShadowMap 未対応"));
    else ShadowMapTexture->GetSurfaceLevel(0, &ShadowMapSurface);
    Release(ShadowMapDepth);
    Device->CreateDepthStencilSurface(ShaderTargetEdge, ShaderTargetEdge, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE,
                                      &ShadowMapDepth, nullptr);
    Release(EnvironmentCube);
    Device->CreateCubeTexture(ShaderTargetEdge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &EnvironmentCube, nullptr);
}

void LIB::ShaderFrameRender() {
    if (!Objects[0]) return;
    if (!ShadowMapSurface) {
        Setting.ShaderMode = 0;
        LogPrint(TextLocal("ShadowMap 未対応のため、シェーダーモードを使用できません。"));
        return;
    }
    RenderStateReset();
    ReflectionRender();
    ID3DXEffect* post = EffectLoad(EffectPost2D);
    if (!post) return;
    PostEffectTime += 0.001f;
    post->SetFloat(Effects[EffectPost2D].Handles[FxTime2D], PostEffectTime);
    // The whole target over the whole back buffer: texture coordinates 0 to
    // 1 at every corner (coordinates stopping at 0.99 on three corners
    // stretched the picture by 1 % and sheared it, moving thin parts off the
    // place the camera puts them). Pixel centres sit half a pixel in.
    const float w = static_cast<float>(WindowWidth), h = static_cast<float>(WindowHeight);
    const VERTEX2D quad[4] = {{-0.5f, -0.5f, 0, 1, 0xffffffff, 0, 0},
                              {w - 0.5f, -0.5f, 0, 1, 0xffffffff, 1, 0},
                              {w - 0.5f, h - 0.5f, 0, 1, 0xffffffff, 1, 1},
                              {-0.5f, h - 0.5f, 0, 1, 0xffffffff, 0, 1}};
    UINT passes = 0;
    post->Begin(&passes, 0);
    for (UINT p = 0; p < passes; ++p) {
        post->BeginPass(p);
        Device->SetTexture(0, ShaderTextures[5]);
        Device->SetFVF(FVF_VERTEX2D);
        Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(VERTEX2D));
        post->EndPass();
    }
    post->End();
}

// Renders into the cube and into colour target 5; the scene stays open.
void LIB::ReflectionRender() {
    // Both Get calls add a reference, balanced by the releases at the end.
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    Device->GetRenderTarget(0, &savedTarget);
    Device->GetDepthStencilSurface(&savedDepth);
    // Binds a target with the shared depth surface and clears both, to opaque black and the far
    // depth 1.0, so nothing carries over from the previous view.
    auto targetSet = [&](IDirect3DSurface9* target) {
        if (target) Device->SetRenderTarget(0, target);
        if (ShaderDepth) Device->SetDepthStencilSurface(ShaderDepth);
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    };
    // If no cube face can be obtained, the ground draws of the loop land here and not in the
    // caller's target.
    targetSet(ShaderSurfaces[1]);

    if (ID3DXEffect* r = EffectLoad(EffectReflection)) {
        const D3DXHANDLE* h = Effects[EffectReflection].Handles;
        // In radians: one full turn takes about 838 frames (6.283 / 0.0075).
        ReflectionAngle += 0.0075f;
        D3DXMATRIX w;
        D3DXMatrixRotationY(&w, ReflectionAngle);
        r->SetMatrix(h[FxWorld], &w);
        D3DXVECTOR4 light;
        const D3DXVECTOR4 up(-25, 50, -25, 0);
        // The length is sqrt(3750), about 61.24, giving roughly (-0.408, 0.816, -0.408); w is 0
        // and adds nothing.
        D3DXVec4Normalize(&light, &up);
        r->SetVector(h[FxLight], &light);
        const D3DXVECTOR4 ambient(0.2f, 0.2f, 0.2f, 1.0f);
        r->SetVector(h[FxAmbient], &ambient);
        r->SetTechnique(h[FxTechniqueBasic]);
        const D3DXVECTOR3 eye(0, 1.1f, -1);
        D3DXMATRIX projection, view, m;
        // A near plane 1 wide at distance 0.5 opens 45 degrees to each side, the 90 degrees that
        // make six views meet at the cube's edges.
        D3DXMatrixPerspectiveLH(&projection, 1.0f, 1.0f, 0.5f, 1000.0f);
        for (int32 f = 0; f < 6; ++f) {
            const D3DXVECTOR3 at = eye + CubeDirections[f];
            D3DXMatrixLookAtLH(&view, &eye, &at, &CubeUps[f]);
            r->SetMatrix(h[FxWView], &(m = w * view));
            r->SetMatrix(h[FxWVProj], &(m = w * view * projection));
            IDirect3DSurface9* face = nullptr;
            // The cast relies on CubeDirections following the order of D3DCUBEMAP_FACES.
            if (EnvironmentCube && SUCCEEDED(EnvironmentCube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, &face))) {
                targetSet(face);
                // The device holds its own reference to a bound target, so ours can go at once.
                face->Release();
            }
            // Only object 1 enters the cube; object 0, which reflects it, is left out.
            EffectObjectDraw(1, r);
        }

        // From the camera.
        const D3DXVECTOR3 cameraEye(CameraPosition.x, CameraPosition.y, CameraPosition.z);
        const D3DXVECTOR3 cameraAt(CameraTarget.x, CameraTarget.y, CameraTarget.z);
        const D3DXVECTOR3 cameraUp(CameraUp.x, CameraUp.y, CameraUp.z);
        D3DXMatrixLookAtLH(&view, &cameraEye, &cameraAt, &cameraUp);
        r->SetMatrix(h[FxWView], &(m = w * view));
        r->SetMatrix(h[FxWVProj], &(m = w * view * *reinterpret_cast<const D3DXMATRIX*>(&Projection)));
        const D3DXVECTOR4 down(1, -1, 1, 0);
        D3DXVec4Normalize(&light, &down);
        r->SetVector(h[FxLight], &light);
        r->SetVector(h[FxAmbient], &ambient);
        // Also takes the last cube face off the device, which must happen before the cube is
        // sampled as a texture below.
        targetSet(ShaderSurfaces[5]);
        r->SetTechnique(h[FxTechniqueBasic]);
        EffectObjectDraw(1, r);
        r->SetTexture(h[FxEnvTex], EnvironmentCube);
        r->SetFloat(h[FxReflectivity], 0.2f);
        r->SetTechnique(h[FxTechniqueReflection]);
        // No clear since the ground was drawn, so the two hide each other through the shared depth
        // surface.
        EffectObjectDraw(0, r);
    }

    // Setting a render target also resets the viewport to that target's full size.
    if (savedTarget) Device->SetRenderTarget(0, savedTarget);
    if (savedDepth) Device->SetDepthStencilSurface(savedDepth);
    Release(savedTarget);
    Release(savedDepth);
}

// Draws object n once per pass of the effect. The caller chooses the technique and sets the view
// matrices first; an empty slot, a hidden object or a missing model draws nothing.
void LIB::EffectObjectDraw(int32 n, ID3DXEffect* effect) {
    if (!effect) return;
    // The handles of the entry that holds this effect.
    const D3DXHANDLE* h = nullptr;
    for (const EFFECT_SLOT& slot : Effects)
        if (slot.Effect == effect) h = slot.Handles;
    // An effect found in no slot is still served: D3DX accepts a parameter's name in place of its
    // handle.
    auto handle = [&](EFFECT_NAME name) -> D3DXHANDLE { return h ? h[name] : EffectNameTable[name].Name; };
    const D3DXVECTOR4 white(1, 1, 1, 1);
    effect->SetVector(handle(FxDiffuse), &white);
    const OBJECT* object = SlotValid(n, ObjectSlots) ? Objects[n].get() : nullptr;
    if (!object || !object->Visible || !ObjectWorlds[n]) return;
    const int32 m = object->Model;
    if (!SlotValid(m, ModelSlots) || !Models[m]) return;
    // Replaces any World the caller set; WView and WVProj stay as the caller left them.
    effect->SetMatrix(handle(FxWorld), reinterpret_cast<const D3DXMATRIX*>(&ObjectWorlds[n]->World));
    UINT passes = 0;
    effect->Begin(&passes, 0);
    // Stays true exactly while passes run, so an early return added inside the loop would leave it
    // raised.
    EffectPassOpen = true;
    for (UINT p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        Model3_Draw(n);
        effect->EndPass();
    }
    EffectPassOpen = false;
    effect->End();
}

}  // namespace QKL
