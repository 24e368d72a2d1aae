// The library object QK: the portable state of LIB_CORE plus the window, the
// Direct3D device and the log window. Hosts include this header.
#pragma once
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <vector>

#include "core/lib_core.h"
#include "display/error_text.h"
#include "display/win32/enumeration.h"
#include "model/win32/model3_render.h"
#include "anim2d/win32/movie.h"
#include "render/win32/bump.h"
#include "render/win32/fixed_effects.h"
#include "sound/win32/sound_device.h"

// Hooks every host provides; the library refers to them by name at link time.
extern const char HostTitle[];  // caption of the game window and of every message box
void HostSetup();               // once, after LibInit succeeded
void HostUpdate();              // once per whole tick
void HostDraw();                // once per rendered frame: the host's 2D overlay
LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);  // result ignored

namespace QKL {

// The initial device choice, one half for windowed and one for fullscreen use.
// The settings dialog edits a copy and writes it back whole.
struct DEVICE_SETTINGS {
    BOOL IsWindowed;
    ADAPTER_INFO* WindowedAdapter;
    DEVICE_INFO* WindowedDevice;
    DEVICE_COMBO* WindowedCombo;
    D3DDISPLAYMODE WindowedMode;
    D3DFORMAT WindowedDepthStencil;
    D3DMULTISAMPLE_TYPE WindowedMultisample;
    DWORD WindowedMultisampleQuality;
    int32 WindowedVertexProcessing;
    UINT WindowedPresentInterval;
    int32 WindowedWidth;
    int32 WindowedHeight;
    ADAPTER_INFO* FullscreenAdapter;
    DEVICE_INFO* FullscreenDevice;
    DEVICE_COMBO* FullscreenCombo;
    D3DDISPLAYMODE FullscreenMode;
    D3DFORMAT FullscreenDepthStencil;
    D3DMULTISAMPLE_TYPE FullscreenMultisample;
    DWORD FullscreenMultisampleQuality;
    int32 FullscreenVertexProcessing;
    UINT FullscreenPresentInterval;
};

using DIRECT3D_CREATE = IDirect3D9*(WINAPI*)(UINT sdkVersion);

inline constexpr int32 ImageTableSize = 1024;
inline constexpr int32 ImageHandles = 1024;

// One loaded 2D image; entries are taken by ImageLoad and never given back.
struct IMAGE {
    uint8 Used = 0;
    std::string FileName;
    std::string FullPath;  // while the texture came from the file: what a new device loads again
    float Width = 0;   // 32 after a failed load
    float Height = 0;
    IDirect3DTexture9* Texture = nullptr;
};

struct IMAGE_HANDLE {
    int32 Loaded = 0;  // 1 once a load into the handle succeeded
    int32 Index = 0;   // table entry holding the texture, -1 after a failed load
};

struct IMAGE_SIZE {
    float Width, Height;
};

// A texture by handle and what makes it again on a new device: the file it
// came from, or (made from texels) the copy of them a device change takes.
struct TEXTURE_HANDLE {
    bool Used = false;  // from the handle's creation to its TextureRelease, with or without a texture
    IDirect3DTexture9* Texture = nullptr;
    std::string FullPath;        // empty for one made from texels
    std::vector<uint8> Texels;   // 32-bit BGRA rows, only between a device's release and the next device
    uint32 Width = 0, Height = 0;
};

// A 2D vertex as callers give it: a position on the 1280 x 720 screen, a
// colour whose channels keep their low 8 bits, a texture coordinate.
struct VERTEX2D_IN {
    int32 X, Y;
    int32 Red, Green, Blue, Alpha;
    float U, V;
};

// The effect table: one entry per effect file, in this order (entry 1 holds none).
enum EFFECT_ENTRY : int32 { EffectPost2D, EffectUnused, EffectBone, EffectBumpMap, EffectBumpGround, EffectReflection, EffectEntries };

// The parameters and techniques the library sets on its effects, each
// looked up once when its effect is created (null where it has none).
enum EFFECT_NAME : int32 {
    FxWorld, FxWView, FxWVProj, FxLight, FxAmbient, FxDiffuse, FxEnvTex, FxReflectivity,  // Reflection.fx
    FxTechniqueBasic, FxTechniqueReflection,
    FxTime2D,                                                    // HLSL_2D.fx: g_fTime
    FxBoneWorld, FxBoneMatrices, FxBoneTime, FxBoneViewProj,     // Bone.fx: g_mWorld, matWorld, fTime, mViewProj
    FxTechniqueBoneRender,
    FxBoneLight, FxBoneLightColor, FxBoneAmbient, FxBoneUnlit,  // Bone.fx: vLightPos, vLightColor, vAmbient, vUnlit
    EffectNames
};

struct EFFECT_SLOT {
    ID3DXEffect* Effect = nullptr;
    uint8 LoadFlag = 1;  // 1: create the effect before its next use
    D3DXHANDLE Handles[EffectNames] = {};
};

inline constexpr int32 ShaderTargets = 6;
// The matrices Bone.fx's matWorld holds: what vs_2_0's constants leave room for.
inline constexpr int32 BoneEffectMatrices = 60;
// The device light index of the frame's point light.
inline constexpr DWORD FrameLight = 1;

class LIB : public LIB_CORE {
public:
    LIB();

    // --- start-up and loop ---------------------------------------------------
    bool LibInit(HINSTANCE instance);
    void MainLoopRun();
    void AnimationUpdate();
    void DeformUpdate();
    void V_SyncSet(uint8 on);
    void LogWinCreate();

    // --- device --------------------------------------------------------------
    HRESULT WindowDeviceCreate(HINSTANCE instance);
    HRESULT SettingsChoose();
    bool WindowedModeFind(bool requireHardware, bool requireReference);
    bool FullscreenModeFind(bool requireHardware, bool requireReference);
    void PresentParamsBuild();
    void WindowAdjust();
    HRESULT DeviceInit();
    HRESULT DeviceReset();
    void DeviceCleanup();
    // A device change: everything made on the old device goes with it, and
    // what the game had loaded comes back on the new one (device.cpp lists how).
    void DeviceResourcesRelease();
    void DeviceResourcesRecreate();
    HRESULT SizeChangeHandle();
    void DeviceRender();
    HRESULT ErrorShow(HRESULT code, int32 kind);
    // Every message box of the library and its hosts: the box, then the
    // frame-time reset, so the time it stood open is not played back as
    // frames. Returns the button pressed.
    int MessageBoxShow(HWND owner, const char* text, const char* caption, UINT buttonsAndIcon);
    // An OK box owned by the game window, with a caption of its own.
    void MessageCaptionShow(const char* text, const char* caption);
    static bool DeviceAccept(const D3DCAPS9& caps, int32 vertexProcessing, D3DFORMAT adapterFormat,
                             D3DFORMAT backBufferFormat);

    // --- game window ---------------------------------------------------------
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void WindowSizeUpdate();
    HRESULT FullscreenToggle();
    void AntialiasSet(uint8 on);
    HRESULT DeviceSelect();  // the settings dialog, then the device re-created with its choice

    // --- images ----------------------------------------------------------------
    // Loads path for a handle into a free table entry: its index, or -1.
    int32 ImageLoad(int32 handle, const char* path);
    // A scene's image objects: as ImageLoad, but the entry the scene itself
    // loaded into the handle before is given back first.
    int32 SceneImageLoad(int32 handle, const char* path);
    // ImageLoad's steps; taken is the entry the load took, even when it failed.
    int32 ImageEntryLoad(int32 handle, const char* path, int32& taken);
    IMAGE_SIZE ImageSize(int32 handle) const;  // (0, 0) unless the handle loaded
    void ImageBind(int32 index);               // texture stage 0; -1 binds none
    // Every image, handle and model texture; each keeps what TexturesReload
    // needs to make it again on the next device.
    void TexturesRelease();
    void TexturesReload();

    // --- textures by handle (the platform contract's TextureFileLoad and the rest) ---
    IDirect3DTexture9* TextureGet(int32 handle) const;  // null for 0 and released handles
    int32 TextureHandleTake(IDirect3DTexture9* texture);  // a handle now owning texture; 0 for null

    // --- device buffers of the models ---------------------------------------------
    void Model3_BuffersBuild();  // every slot whose BuffersDirty is 1
    void Model3_SlotBuffersBuild(int32 slot);
    void Model3_SkinBuffersWrite(int32 slot);  // the skinned positions (and normals) into modes 1 and 2
    // The dynamic buffers of modes 1 and 2 live in the default pool: released
    // before a device reset, made again from their copies after it.
    void Model3_SkinBuffersRelease();
    void Model3_SkinBuffersRestore();

    // --- camera, frame and text ---------------------------------------------------
    void CameraPositionSet(float x, float y, float z);
    void CameraTargetSet(float x, float y, float z);
    void CameraUpdate();
    void ProjectionSet();
    void RenderStateReset();
    void FontCreate(float size);
    void FontRelease();
    void TextFlush();
    void Triangle2D_Draw(const VERTEX2D_IN& a, const VERTEX2D_IN& b, const VERTEX2D_IN& c);
    void QKB_Draw();  // every active bone animation slot, the first 2D layer
    void QKA_Draw();  // every shown frame animation slot, after the bone animations
    void Quad2D_Draw(const VERTEX2D_IN& a, const VERTEX2D_IN& b, const VERTEX2D_IN& c, const VERTEX2D_IN& d);
    void ObjectDrawAll();
    void Model3_Draw(int32 n);
    void DrawModeSet(int32 mode);
    void Point3D_Draw(float x, float y, float z, int32 r, int32 g, int32 b, int32 a, float u, float v);
    void Line3D_Draw(const VERTEX3D& a, const VERTEX3D& b);
    void Triangle3D_Draw(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c);
    void Quad3D_Draw(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c, const VERTEX3D& d);

    // --- shader mode ------------------------------------------------------------
    // The entry's effect, created first if its load flag is set; null when it cannot be had.
    ID3DXEffect* EffectLoad(int32 entry);
    void RenderTargetsRelease();  // every effect and shader-mode target; flags them for re-creation
    void EffectRelease(int32 entry);  // the entry's effect; loaded again at its next use
    void ShaderTargetsRelease();      // shader mode's targets; made again when the mode next draws
    void ShaderModeLeave();           // the frame after shader mode: gives back what only the mode drew with
    void EffectObjectDraw(int32 n, ID3DXEffect* effect);
    IDirect3DTexture9* EffectTexture(IDirect3DTexture9* texture);  // texture, or a white one for none

    // --- shadows, toon shading and outlines -------------------------------------
    void TintQuadUpdate();  // nothing while the quad does not exist; ScreenTintSet calls it
    void ShadowBlobDrawAll();
    void ShadowPlanarDrawAll();
    void ShadowVolumeDrawAll();  // only with StencilShadow 1 on a device with GeForce > 0
    bool ToonLoad();             // the ramp System\Toon.JPG; false without device or image
    void ToonMatrixSet();
    void ToonStageClear();
    void EdgeDrawAll();
    // One curved patch over three corners; false when the level's tables are missing.
    bool PatchDraw(const PATCH_CORNER& c0, const PATCH_CORNER& c1, const PATCH_CORNER& c2, int16 level);

    // --- bump-mapped drawing (render modes 5 and 6) ----------------------------
    bool BumpMapLoad();
    void BumpMapDraw();
    bool BumpGroundLoad();
    void BumpGroundDraw(ID3DXEffect* effect);

    // --- rendering hooks of the device layer ------------------------------------
    HRESULT FrameRender();
    bool FrameRendering = false;  // inside FrameRender
    // Asked for while a frame was being rendered (a message box's own loop
    // dispatches the window's messages): the device must last until the
    // frame ends, so these wait for it (FrameDeferredRun).
    struct FRAME_DEFERRED {
        bool Close = false;            // WM_CLOSE
        bool Reset = false;            // DeviceReset
        std::vector<WPARAM> Commands;  // the menu's device commands (40002, 40003)
    } FrameDeferred;
    void FrameDeferredRun();
    bool MoviePlaying() const { return Movie.Playing != 0; }

    // --- movie ------------------------------------------------------------------
    int32 MoviePlay(const char* path, int32 loop);  // 1 when started, 0 when it cannot play
    void MovieStop();
    void MovieWindowPlace();  // over the game window's client area, at the back-buffer size

    // --- scene frame ----------------------------------------------------------------
    void SceneImagesDraw();    // the image objects of a playing scene, after the 2D animations
    void SceneCaptionsDraw();  // its captions, at the end of the text flush
    // The game window's end handling: the movie window's mode notification
    // of a stop restarts a looping movie or closes it. True when it was one.
    bool MovieEndHandle(HWND from, UINT message, LPARAM mode);

    // --- sound ------------------------------------------------------------------
    void SoundDeviceCreate();  // once, by LibInit; without a device every play is silent
    bool SoundLoad(int32 slot, const char* path);
    bool SoundPlay(int32 slot);

    // --- state ---------------------------------------------------------------
    HWND MainWindow = nullptr;  // the game window, for hosts
    HINSTANCE Instance = nullptr;

    IDirect3D9* D3D = nullptr;
    IDirect3DDevice9* Device = nullptr;
    DIRECT3D_CREATE Direct3DCreate = Direct3DCreate9;  // tests hand in a fake Direct3D
    HWND FocusWindow = nullptr;
    HMENU SavedMenu = nullptr;
    bool Windowed = true;
    bool DeviceLost = false;
    bool IgnoreSizeChange = false;
    bool ObjectsInitialised = false;
    bool ObjectsRestored = false;
    DWORD CreateFlags = 0;
    DWORD WindowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    RECT WindowBounds{};
    RECT ClientRect{};
    RECT SavedWindowRect{};  // where the window was before going fullscreen
    D3DPRESENT_PARAMETERS PresentParams{};
    D3DSURFACE_DESC BackBufferDesc{};
    D3DCAPS9 Caps{};
    bool FatalReported = false;
    DEVICE_SETTINGS Settings{};
    const char* WindowTitle = HostTitle;
    D3DMATRIX Projection{};

    std::unique_ptr<MODEL3_RENDER> ModelRender[ModelSlots];  // with each occupied model slot
    // 1 draws every CPU-assembled material per frame, static ones included:
    // for comparing the two ways, and for measuring what the buffers save.
    uint8 StaticDrawOff = 0;
    IMAGE ImageTable[ImageTableSize];
    IMAGE_HANDLE Images[ImageHandles];
    // Per handle, the table entry a scene took for it last, plus one (0 for none).
    int32 SceneImageEntries[ImageHandles] = {};
    std::vector<TEXTURE_HANDLE> TextureHandles;  // handle - 1; unused entries are free

    ID3DXFont* Font = nullptr;
    HFONT GdiFont = nullptr;
    float FontSize = 1.0f;          // the size factor the font was made for
    uint8 ShaderResourcesDirty = 1;  // shader-mode render targets to be made

    EFFECT_SLOT Effects[EffectEntries];
    SIZE ShaderTexSize{};
    IDirect3DTexture9* ShaderTextures[ShaderTargets] = {};  // only 1 and 5 are drawn into
    IDirect3DSurface9* ShaderSurfaces[ShaderTargets] = {};
    IDirect3DSurface9* ShaderDepth = nullptr;
    IDirect3DTexture9* ShadowMapTexture = nullptr;  // only the test that shader mode can run
    IDirect3DSurface9* ShadowMapSurface = nullptr;
    IDirect3DSurface9* ShadowMapDepth = nullptr;
    IDirect3DCubeTexture9* EnvironmentCube = nullptr;
    float ReflectionAngle = 0;  // radians
    float PostEffectTime = 0;
    float fTime = 0;  // Bone.fx's clock: +0.01 per render-mode-4 draw
    IDirect3DTexture9* WhiteTexture = nullptr;
    bool EffectPassOpen = false;  // models are being drawn inside an effect's passes
    const D3DMATRIX* DrawWorld = nullptr;  // the world of the object being drawn, for a pure device

    FIXED_EFFECTS FixedEffects;  // blob image, tint quad, toon ramp
    BUMP_STATE Bump;             // render modes 5 and 6
    SOUND_DEVICE SoundDevice;
    MOVIE Movie;

    HWND LogWindow = nullptr;
    HWND LogList = nullptr;
    int32 LogLineCount = 0;

private:
    struct RENDER_MODE_ENTRY;
    static const RENDER_MODE_ENTRY RenderModeTable[];
    void MaterialBufferDraw(int32 n, int32 material);
    void MaterialWeldedDraw(int32 n, int32 material);
    void BumpMapModeDraw(int32 n);     // render mode 5
    void BumpGroundModeDraw(int32 n);  // render mode 6
    bool CurvedSurfaceDraw(const VERTEX3D* vertices, int32 count, int32 level);  // draw mode 5
    // The patches of PatchBatchMax triangles, submitted in one call (made
    // at the first curved draw; without it each patch is a call of its own).
    static constexpr int32 PatchBatchMax = 64;
    std::unique_ptr<VERTEX3D[]> PatchBatch;
    void ToonStageSet();
    IDirect3DTexture9* MaterialTexture(const MODEL3& model, const MODEL3_RENDER& render, int32 material) const;
    void MaterialAssembleDraw(int32 n, int32 material);
    void MaterialAssembleDraw(int32 n, int32 material, const uint8* faceFlags);
    // A static material (render/static_draw_key.h) drawn from its device
    // buffer, built first when its key changed; false: draw it per frame.
    bool StaticMaterialDraw(int32 n, int32 material);
    void BoneGroupsDraw(int32 n);
    void PointsLinesDraw(const MODEL3& model, int32 material);
    void FrameMaterialLightSet();
    void ShaderResourcesCreate();
    void ShaderFrameRender();
    void ReflectionRender();
    void BoneEffectDraw(int32 n);
    void TransformsRead(D3DXMATRIX* world, D3DXMATRIX* view, D3DXMATRIX* projection);
    void BoneLightSet(ID3DXEffect* bone, const D3DXHANDLE* h, const D3DXMATRIX& world, bool lit);
    HRESULT FrameRenderScene();
    void ScreenTintChanged() override { TintQuadUpdate(); }
    void ShadowsDrawAll();
    // StencilShadow is 1 and the depth buffer has the stencil it asks for
    // (the setting chooses such a format only at start-up).
    bool StencilPresent() const;
    void ShadowVolumeStencil();
    void ShadowVolumeSubmit();
    int32 AssemblyCapacity() const;  // vertices per CPU-assembled draw
    void AssembledDraw(const VERTEX3D* vertices, int32 count);  // in parts the device takes
    void StaticDrawsRelease();        // every static material buffer, for a reset
    void ShadowVolumeDarken();
    void FixedEffectsRelease();
    void BumpResourcesRelease();  // every bump resource, for a device change
    void BumpGroundRelease();
    void Layers2DDraw();
    void DeviceStateReset();
    HRESULT CreateFail(HRESULT code);
    void BackBufferDescRead();
    void DeviceObjectsRestore();
    void CursorConfine();
    void WindowToBounds();
    void MouseStore(LPARAM lParam, int32* x, int32* y);
    void MouseButtonRecord(HWND window, LPARAM lParam, bool down, int32& held, int32& x, int32& y);
    LRESULT WindowCommand(HWND window, WPARAM wParam, LPARAM lParam);
    ADAPTER_INFO* AdapterSelected() const;
    DEVICE_INFO* DeviceSelected() const;
    DEVICE_COMBO* ComboSelected() const;
};

// The Windows version class of the running system.
int32 WinVerRead();

// Runs the entry sequence after the host's own settings: log window, LibInit,
// HostSetup, the frame loop. Returns the process exit code (0, or -1 when
// start-up failed).
int EntryRun(HINSTANCE instance);

}  // namespace QKL

extern QKL::LIB QK;
