// A Direct3D 9 object whose adapters, modes, caps and format checks a test
// chooses. Device creation goes to the real Direct3D of the machine (its
// adapter 0, hardware type) unless a test says otherwise.
#pragma once
#include <d3d9.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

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
