#include "tests/win/fake_d3d9.h"

#include <cstring>

D3DCAPS9 FakeCapsCapable(D3DDEVTYPE type, UINT ordinal) {
    D3DCAPS9 caps{};
    caps.DeviceType = type;
    caps.AdapterOrdinal = ordinal;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                                 D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPrimitiveCount = 0xfffff;
    caps.MaxVertexIndex = 0xfffff;
    return caps;
}

FAKE_ADAPTER FakeAdapterTypical(UINT ordinal) {
    FAKE_ADAPTER adapter;
    adapter.Modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_X8R8G8B8},
                     {1920, 1080, 60, D3DFMT_X8R8G8B8}};
    adapter.DeviceTypes[D3DDEVTYPE_HAL] = FakeCapsCapable(D3DDEVTYPE_HAL, ordinal);
    return adapter;
}

FAKE_D3D::FAKE_D3D() : Real(Direct3DCreate9(D3D_SDK_VERSION)) {}

FAKE_D3D::~FAKE_D3D() {
    if (Real) Real->Release();
}

HRESULT FAKE_D3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter >= Adapters.size()) return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::strncpy(identifier->Description, Adapters[adapter].Description.c_str(), MAX_DEVICE_IDENTIFIER_STRING - 1);
    return S_OK;
}

UINT FAKE_D3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter >= Adapters.size()) return 0;
    UINT count = 0;
    for (const D3DDISPLAYMODE& mode : Adapters[adapter].Modes) count += mode.Format == format;
    return count;
}

HRESULT FAKE_D3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* out) {
    if (adapter >= Adapters.size()) return D3DERR_INVALIDCALL;
    for (const D3DDISPLAYMODE& mode : Adapters[adapter].Modes)
        if (mode.Format == format && index-- == 0) {
            *out = mode;
            return S_OK;
        }
    return D3DERR_INVALIDCALL;
}

HRESULT FAKE_D3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter >= Adapters.size()) return D3DERR_INVALIDCALL;
    *mode = Adapters[adapter].Desktop;
    return S_OK;
}

HRESULT FAKE_D3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBuffer,
                                  BOOL windowed) {
    if (DeviceTypeCheck) return DeviceTypeCheck(adapter, type, adapterFormat, backBuffer, windowed) ? S_OK : D3DERR_NOTAVAILABLE;
    // Like most hardware: the back buffer matches the adapter, or adds alpha to it.
    const bool ok = backBuffer == adapterFormat ||
                    (adapterFormat == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8);
    return ok ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT FAKE_D3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resource, D3DFORMAT check) {
    if (FormatCheck) return FormatCheck(adapter, type, adapterFormat, usage, resource, check) ? S_OK : D3DERR_NOTAVAILABLE;
    return S_OK;
}

HRESULT FAKE_D3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                             D3DMULTISAMPLE_TYPE samples, DWORD* qualities) {
    bool ok = MultisampleCheck ? MultisampleCheck(adapter, type, format, windowed, samples)
                               : samples == D3DMULTISAMPLE_NONE;
    if (ok && qualities) *qualities = 1;
    return ok ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT FAKE_D3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT backBuffer, D3DFORMAT depth) {
    if (DepthMatchCheck) return DepthMatchCheck(adapter, type, adapterFormat, backBuffer, depth) ? S_OK : D3DERR_NOTAVAILABLE;
    return S_OK;
}

HRESULT FAKE_D3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter >= Adapters.size()) return D3DERR_INVALIDCALL;
    auto found = Adapters[adapter].DeviceTypes.find(type);
    if (found == Adapters[adapter].DeviceTypes.end()) return D3DERR_NOTAVAILABLE;
    *caps = found->second;
    return S_OK;
}

HRESULT FAKE_D3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    CreatedTypes.push_back(type);
    if (CreateCheck) {
        HRESULT hr = CreateCheck(adapter, type, flags, *params);
        if (FAILED(hr)) return hr;
    }
    if (!Real) return D3DERR_NOTAVAILABLE;
    // Whatever the fake called it, the picture comes from the machine's device.
    return Real->CreateDevice(0, D3DDEVTYPE_HAL, focus, flags, params, device);
}
