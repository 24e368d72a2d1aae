// The tree of everything a Direct3D 9 object offers: adapters, their display
// modes, device types and the usable format combinations of each.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <memory>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

enum VERTEX_PROCESSING : int32 { SOFTWARE_VP = 0, MIXED_VP = 1, HARDWARE_VP = 2, PURE_HARDWARE_VP = 3 };

struct DEPTH_STENCIL_CONFLICT {
    D3DFORMAT DepthStencilFormat;
    D3DMULTISAMPLE_TYPE MultisampleType;
};

// One usable combination of adapter format, back-buffer format and
// windowed/fullscreen on one device type.
struct DEVICE_COMBO {
    UINT AdapterOrdinal;
    D3DDEVTYPE DevType;
    D3DFORMAT AdapterFormat;
    D3DFORMAT BackBufferFormat;
    bool IsWindowed;
    std::vector<D3DFORMAT> DepthStencilFormats;
    std::vector<D3DMULTISAMPLE_TYPE> MultisampleTypes;
    std::vector<DWORD> MultisampleQualities;  // parallel to MultisampleTypes
    std::vector<DEPTH_STENCIL_CONFLICT> Conflicts;
    std::vector<int32> VertexProcessingTypes;
    std::vector<UINT> PresentIntervals;
};

struct DEVICE_INFO {
    UINT AdapterOrdinal;
    D3DDEVTYPE DevType;
    D3DCAPS9 Caps;
    std::vector<std::unique_ptr<DEVICE_COMBO>> Combos;
};

struct ADAPTER_INFO {
    UINT AdapterOrdinal;
    D3DADAPTER_IDENTIFIER9 Identifier;
    std::vector<D3DDISPLAYMODE> DisplayModes;  // sorted by width, height, format, refresh rate
    std::vector<std::unique_ptr<DEVICE_INFO>> Devices;
};

// Decides whether a device can be used with a vertex-processing type and formats.
using DEVICE_ACCEPT = bool (*)(const D3DCAPS9& caps, int32 vertexProcessing, D3DFORMAT adapterFormat,
                               D3DFORMAT backBufferFormat);

class ENUMERATION {
public:
    IDirect3D9* Direct3D = nullptr;
    std::vector<std::unique_ptr<ADAPTER_INFO>> Adapters;
    DEVICE_ACCEPT Accept = nullptr;
    uint32 MinFullscreenWidth = 640;
    uint32 MinFullscreenHeight = 480;
    uint32 MinColorBits = 5;
    uint32 MinAlphaBits = 0;
    uint32 MinDepthBits = 15;
    uint32 MinStencilBits = 0;
    bool UsesDepthBuffer = false;
    bool UsesMixedVP = false;
    bool RequiresWindowed = false;
    bool RequiresFullscreen = false;
    std::vector<D3DFORMAT> AllowedAdapterFormats;

    // 0 on success, also when no adapter qualifies; E_FAIL without a Direct3D
    // object; E_OUTOFMEMORY when the tree cannot grow (what was found stays).
    HRESULT Enumerate();

private:
    // A failed allocation throws std::bad_alloc, which Enumerate turns into E_OUTOFMEMORY.
    void DevicesEnumerate(ADAPTER_INFO& adapter, const std::vector<D3DFORMAT>& adapterFormats);
    void CombosEnumerate(DEVICE_INFO& device, const std::vector<D3DFORMAT>& adapterFormats);
    void DepthStencilFormatsBuild(DEVICE_COMBO& combo);
    void MultisampleTypesBuild(DEVICE_COMBO& combo);
    void ConflictsBuild(DEVICE_COMBO& combo);
    void VertexProcessingTypesBuild(const DEVICE_INFO& device, DEVICE_COMBO& combo);
    void PresentIntervalsBuild(const DEVICE_INFO& device, DEVICE_COMBO& combo);
};

extern ENUMERATION Enumeration;

}  // namespace QKL
