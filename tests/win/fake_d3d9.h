// A Direct3D 9 object whose adapters, modes, caps and format checks a test
// chooses. Device creation goes to the real Direct3D of the machine (its
// adapter 0, hardware type) unless a test says otherwise; with DeviceWrap
// set, the real device is handed out inside a FAKE_DEVICE, which can be made
// lost on demand and counts the resources that live on it.
#pragma once
#include <d3d9.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Resources made through a FAKE_DEVICE that are still alive, by kind. Each
// carries a tracker in its private data, which the runtime releases when the
// resource is destroyed: a count goes down only when the last reference does.
struct FAKE_LIVE {
    int Textures = 0, CubeTextures = 0, VolumeTextures = 0, VertexBuffers = 0, IndexBuffers = 0, Surfaces = 0;
    int DefaultPool = 0;     // of all those, the ones in D3DPOOL_DEFAULT (what a reset must not find)
    int DeviceChildren = 0;  // every object holding a reference on the real device: the above, shaders,
                             // declarations, state blocks, queries and what D3DX made for itself
    int Total() const { return Textures + CubeTextures + VolumeTextures + VertexBuffers + IndexBuffers + Surfaces; }
    bool operator==(const FAKE_LIVE& o) const {
        return Textures == o.Textures && CubeTextures == o.CubeTextures && VolumeTextures == o.VolumeTextures &&
               VertexBuffers == o.VertexBuffers && IndexBuffers == o.IndexBuffers && Surfaces == o.Surfaces &&
               DefaultPool == o.DefaultPool && DeviceChildren == o.DeviceChildren;
    }
};
std::string FakeLiveText(const FAKE_LIVE& live);  // "textures 3, cube 1, ..." for messages and reports

// The real device behind an interface that forwards every call, except that a
// test can make it lost: after LoseNow the next Present reports
// D3DERR_DEVICELOST and presents nothing, TestCooperativeLevel answers
// D3DERR_DEVICELOST for lostPolls calls and D3DERR_DEVICENOTRESET after that,
// and a Reset while default-pool resources live fails as the runtime's does.
// A successful Reset ends the loss.
class FAKE_DEVICE final : public IDirect3DDevice9 {
public:
    explicit FAKE_DEVICE(IDirect3DDevice9* real);
    ~FAKE_DEVICE();

    void LoseNow(int lostPolls = 2);
    bool IsLost() const { return LossState != 0; }
    FAKE_LIVE Live() const;

    // What happened, for the test to read.
    std::vector<DWORD> PollTimes;     // timeGetTime of each TestCooperativeLevel call during a loss
    int PresentsWhileLost = 0;        // Present calls after the one that reported the loss
    int Resets = 0, ResetsRefused = 0;
    FAKE_LIVE LiveAtReset;            // counted as the last Reset was asked for, before it ran
    FAKE_DEVICE** Owner = nullptr;    // cleared when the device goes away
    // Above 0: a DrawPrimitiveUP of more primitives than this is refused, as
    // a card whose MaxPrimitiveCount it is refuses it; counted.
    UINT PrimitiveLimit = 0;
    int DrawsRefused = 0;
    // A Clear of the stencil where the depth buffer holds none is refused, as
    // the runtime refuses it (and then clears nothing); counted.
    int ClearsRefused = 0;

    IDirect3DDevice9* const Real;

    HRESULT WINAPI QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI TestCooperativeLevel() override;
    UINT WINAPI GetAvailableTextureMem() override;
    HRESULT WINAPI EvictManagedResources() override;
    HRESULT WINAPI GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT WINAPI GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT WINAPI GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT WINAPI GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) override;
    HRESULT WINAPI SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override;
    void WINAPI SetCursorPosition(int X,int Y, DWORD Flags) override;
    WINBOOL WINAPI ShowCursor(WINBOOL bShow) override;
    HRESULT WINAPI CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) override;
    HRESULT WINAPI GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override;
    UINT WINAPI GetNumberOfSwapChains() override;
    HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT WINAPI Present(const RECT *src_rect, const RECT *dst_rect, HWND dst_window_override, const RGNDATA *dirty_region) override;
    HRESULT WINAPI GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) override;
    HRESULT WINAPI GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override;
    HRESULT WINAPI SetDialogBoxMode(WINBOOL bEnableDialogs) override;
    void WINAPI SetGammaRamp(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP *ramp) override;
    void WINAPI GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override;
    HRESULT WINAPI CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
    HRESULT WINAPI CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) override;
    HRESULT WINAPI CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override;
    HRESULT WINAPI CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
    HRESULT WINAPI CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
    HRESULT WINAPI CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT WINAPI CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT WINAPI UpdateSurface(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const POINT *dst_point) override;
    HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override;
    HRESULT WINAPI GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
    HRESULT WINAPI GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override;
    HRESULT WINAPI StretchRect(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const RECT *dst_rect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT WINAPI ColorFill(IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color) override;
    HRESULT WINAPI CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT WINAPI SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT WINAPI GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT WINAPI SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
    HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;
    HRESULT WINAPI BeginScene() override;
    HRESULT WINAPI EndScene() override;
    HRESULT WINAPI Clear(DWORD rect_count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override;
    HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT WINAPI MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override;
    HRESULT WINAPI SetViewport(const D3DVIEWPORT9 *viewport) override;
    HRESULT WINAPI GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT WINAPI SetMaterial(const D3DMATERIAL9 *material) override;
    HRESULT WINAPI GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT WINAPI SetLight(DWORD index, const D3DLIGHT9 *light) override;
    HRESULT WINAPI GetLight(DWORD Index, D3DLIGHT9* light) override;
    HRESULT WINAPI LightEnable(DWORD Index, WINBOOL Enable) override;
    HRESULT WINAPI GetLightEnable(DWORD Index, WINBOOL* pEnable) override;
    HRESULT WINAPI SetClipPlane(DWORD index, const float *plane) override;
    HRESULT WINAPI GetClipPlane(DWORD Index, float* pPlane) override;
    HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT WINAPI CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override;
    HRESULT WINAPI BeginStateBlock() override;
    HRESULT WINAPI EndStateBlock(IDirect3DStateBlock9** ppSB) override;
    HRESULT WINAPI SetClipStatus(const D3DCLIPSTATUS9 *clip_status) override;
    HRESULT WINAPI GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override;
    HRESULT WINAPI GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT WINAPI SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT WINAPI GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT WINAPI SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT WINAPI GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT WINAPI SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT WINAPI ValidateDevice(DWORD* pNumPasses) override;
    HRESULT WINAPI SetPaletteEntries(UINT palette_idx, const PALETTEENTRY *entries) override;
    HRESULT WINAPI GetPaletteEntries(UINT PaletteNumber,PALETTEENTRY* pEntries) override;
    HRESULT WINAPI SetCurrentTexturePalette(UINT PaletteNumber) override;
    HRESULT WINAPI GetCurrentTexturePalette(UINT *PaletteNumber) override;
    HRESULT WINAPI SetScissorRect(const RECT *rect) override;
    HRESULT WINAPI GetScissorRect(RECT* pRect) override;
    HRESULT WINAPI SetSoftwareVertexProcessing(WINBOOL bSoftware) override;
    WINBOOL WINAPI GetSoftwareVertexProcessing() override;
    HRESULT WINAPI SetNPatchMode(float nSegments) override;
    float WINAPI GetNPatchMode() override;
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT primitive_count, const void *data, UINT stride) override;
    HRESULT WINAPI DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx, UINT vertex_count, UINT primitive_count, const void *index_data, D3DFORMAT index_format, const void *data, UINT stride) override;
    HRESULT WINAPI ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount, IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) override;
    HRESULT WINAPI CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **declaration) override;
    HRESULT WINAPI SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT WINAPI GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT WINAPI SetFVF(DWORD FVF) override;
    HRESULT WINAPI GetFVF(DWORD* pFVF) override;
    HRESULT WINAPI CreateVertexShader(const DWORD *byte_code, IDirect3DVertexShader9 **shader) override;
    HRESULT WINAPI SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT WINAPI GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    HRESULT WINAPI SetVertexShaderConstantF(UINT reg_idx, const float *data, UINT count) override;
    HRESULT WINAPI GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT WINAPI SetVertexShaderConstantI(UINT reg_idx, const int *data, UINT count) override;
    HRESULT WINAPI GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override;
    HRESULT WINAPI SetVertexShaderConstantB(UINT reg_idx, const WINBOOL *data, UINT count) override;
    HRESULT WINAPI GetVertexShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override;
    HRESULT WINAPI SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride) override;
    HRESULT WINAPI GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* OffsetInBytes, UINT* pStride) override;
    HRESULT WINAPI SetStreamSourceFreq(UINT StreamNumber, UINT Divider) override;
    HRESULT WINAPI GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) override;
    HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT WINAPI GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
    HRESULT WINAPI CreatePixelShader(const DWORD *byte_code, IDirect3DPixelShader9 **shader) override;
    HRESULT WINAPI SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT WINAPI GetPixelShader(IDirect3DPixelShader9** ppShader) override;
    HRESULT WINAPI SetPixelShaderConstantF(UINT reg_idx, const float *data, UINT count) override;
    HRESULT WINAPI GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT WINAPI SetPixelShaderConstantI(UINT reg_idx, const int *data, UINT count) override;
    HRESULT WINAPI GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override;
    HRESULT WINAPI SetPixelShaderConstantB(UINT reg_idx, const WINBOOL *data, UINT count) override;
    HRESULT WINAPI GetPixelShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override;
    HRESULT WINAPI DrawRectPatch(UINT handle, const float *segment_count, const D3DRECTPATCH_INFO *patch_info) override;
    HRESULT WINAPI DrawTriPatch(UINT handle, const float *segment_count, const D3DTRIPATCH_INFO *patch_info) override;
    HRESULT WINAPI DeletePatch(UINT Handle) override;
    HRESULT WINAPI CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override;

    struct COUNTS;  // the live counters the trackers decrement

private:
    void Track(IDirect3DResource9* resource, int FAKE_LIVE::*kind, D3DPOOL pool);
    ULONG References = 1;
    int LossState = 0;  // 0 none, 1 the next Present reports it, 2 lost, 3 not reset
    int LostPollsLeft = 0;
    COUNTS* Counts;
};

struct FAKE_ADAPTER {
    std::string Description = "Fake adapter";
    D3DDISPLAYMODE Desktop{1920, 1080, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> Modes;          // every format mixed; EnumAdapterModes filters
    std::map<D3DDEVTYPE, D3DCAPS9> DeviceTypes;  // a type without an entry has no caps
};

// Caps of a capable hardware device: T&L, alpha textures, intervals one to four.
D3DCAPS9 FakeCapsCapable(D3DDEVTYPE type, UINT ordinal = 0);

class FAKE_D3D : public IDirect3D9 {
public:
    FAKE_D3D();
    ~FAKE_D3D();

    std::vector<FAKE_ADAPTER> Adapters;
    // Each check returns true to accept. The defaults accept everything.
    std::function<bool(UINT, D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT backBuffer, BOOL windowed)> DeviceTypeCheck;
    std::function<bool(UINT, D3DDEVTYPE, D3DFORMAT adapter, DWORD usage, D3DRESOURCETYPE, D3DFORMAT)> FormatCheck;
    std::function<bool(UINT, D3DDEVTYPE, D3DFORMAT, BOOL windowed, D3DMULTISAMPLE_TYPE)> MultisampleCheck;
    std::function<bool(UINT, D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT backBuffer, D3DFORMAT depth)> DepthMatchCheck;
    // Decides a device creation's result before the real device is made; S_OK goes on.
    std::function<HRESULT(UINT, D3DDEVTYPE, DWORD flags, const D3DPRESENT_PARAMETERS&)> CreateCheck;
    std::vector<D3DDEVTYPE> CreatedTypes;  // every CreateDevice call, in order
    bool DeviceWrap = false;               // hand out devices inside a FAKE_DEVICE
    FAKE_DEVICE* Device = nullptr;         // the wrapped device while it lives
    std::function<void(FAKE_DEVICE*)> Wrapped;  // told of each wrapped device as it is handed out

    // IUnknown
    HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return ++References; }
    ULONG WINAPI Release() override { return References > 0 ? --References : 0; }
    // IDirect3D9
    HRESULT WINAPI RegisterSoftwareDevice(void*) override { return D3DERR_NOTAVAILABLE; }
    UINT WINAPI GetAdapterCount() override { return static_cast<UINT>(Adapters.size()); }
    HRESULT WINAPI GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override;
    UINT WINAPI GetAdapterModeCount(UINT, D3DFORMAT) override;
    HRESULT WINAPI EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override;
    HRESULT WINAPI GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override;
    HRESULT WINAPI CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override;
    HRESULT WINAPI CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override;
    HRESULT WINAPI CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override;
    HRESULT WINAPI CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override;
    HRESULT WINAPI CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return S_OK; }
    HRESULT WINAPI GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override;
    HMONITOR WINAPI GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT WINAPI CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override;

    ULONG References = 1;

private:
    IDirect3D9* Real = nullptr;
};

// One fake adapter like the Wine machine's: a 1920x1080 desktop in X8R8G8B8
// and a hardware device with the capable caps.
FAKE_ADAPTER FakeAdapterTypical(UINT ordinal = 0);
