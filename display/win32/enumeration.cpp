/*
 * Asks a Direct3D 9 object what it supports and keeps the answers as a tree of adapters, device
 * types and format combinations. Enumerate walks the adapters, DevicesEnumerate and
 * CombosEnumerate each go one level down, and the Build methods fill the lists of a single combo.
 * A node joins its parent after its own children are known, so an adapter without devices or a
 * device without combos is dropped. The limits and flags in the object's fields steer the search
 * and have to be set before Enumerate runs.
 */
#include "display/win32/enumeration.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "display/format_bits.h"

namespace QKL {

ENUMERATION Enumeration;

// D3DFORMAT values go straight into helpers such as FormatColorBits with no translation, so a
// difference in numbering has to stop the build.
static_assert(uint32{FormatX8R8G8B8} == D3DFMT_X8R8G8B8 && uint32{FormatA2R10G10B10} == D3DFMT_A2R10G10B10 &&
                  uint32{FormatD24X4S4} == D3DFMT_D24X4S4 && uint32{FormatD16} == D3DFMT_D16,
              "the portable format numbers are Direct3D's");

// Compares field by field, width first: 800x600 at 60 Hz comes before 800x600 at 75 Hz of the same
// format, and both before 1024x768. The format counts by its number, which has no meaning beyond a
// fixed order.
static bool DisplayModeLess(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return std::make_tuple(a.Width, a.Height, static_cast<UINT>(a.Format), a.RefreshRate) <
           std::make_tuple(b.Width, b.Height, static_cast<UINT>(b.Format), b.RefreshRate);
}

HRESULT ENUMERATION::Enumerate() {
    if (!Direct3D) return E_FAIL;
    // Any allocation below may throw. The adapter being built is still owned by its unique_ptr and
    // is freed on the way out, while those already moved into Adapters remain.
    try {
        AllowedAdapterFormats = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
        const UINT adapterCount = Direct3D->GetAdapterCount();
        for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal) {
            auto adapter = std::make_unique<ADAPTER_INFO>();
            adapter->AdapterOrdinal = ordinal;
            Direct3D->GetAdapterIdentifier(ordinal, 0, &adapter->Identifier);

            // Holds the formats that kept at least one mode, so no combos are tried for a format
            // without a usable display mode.
            std::vector<D3DFORMAT> adapterFormats;
            for (D3DFORMAT format : AllowedAdapterFormats) {
                const UINT modeCount = Direct3D->GetAdapterModeCount(ordinal, format);
                for (UINT m = 0; m < modeCount; ++m) {
                    D3DDISPLAYMODE mode{};
                    Direct3D->EnumAdapterModes(ordinal, format, m, &mode);
                    // One value under its limit is enough to drop a mode: with the default limits
                    // 800x400 goes because 400 < 480, although its width passes.
                    if (mode.Width < MinFullscreenWidth || mode.Height < MinFullscreenHeight ||
                        FormatColorBits(mode.Format) < MinColorBits)
                        continue;
                    adapter->DisplayModes.push_back(mode);
                    // Many modes share one format. A duplicate here would make CombosEnumerate
                    // build the same combos twice.
                    if (std::find(adapterFormats.begin(), adapterFormats.end(), mode.Format) == adapterFormats.end())
                        adapterFormats.push_back(mode.Format);
                }
            }
            // The modes were collected format by format; sorting brings equal sizes of different
            // formats together.
            std::sort(adapter->DisplayModes.begin(), adapter->DisplayModes.end(), DisplayModeLess);

            DevicesEnumerate(*adapter, adapterFormats);
            if (!adapter->Devices.empty()) Adapters.push_back(std::move(adapter));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void ENUMERATION::DevicesEnumerate(ADAPTER_INFO& adapter, const std::vector<D3DFORMAT>& adapterFormats) {
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF}) {
        auto device = std::make_unique<DEVICE_INFO>();
        device->AdapterOrdinal = adapter.AdapterOrdinal;
        device->DevType = type;
        // Caps must be filled before CombosEnumerate, whose helpers read the vertex-processing and
        // present-interval bits from it. A device type that reports no caps is discarded.
        if (FAILED(Direct3D->GetDeviceCaps(adapter.AdapterOrdinal, type, &device->Caps))) continue;
        CombosEnumerate(*device, adapterFormats);
        if (!device->Combos.empty()) adapter.Devices.push_back(std::move(device));
    }
}

// Tries every pairing: with four adapter formats that is 4 x 6 x 2 = 48 candidates per device
// type, each kept only if the device accepts it.
void ENUMERATION::CombosEnumerate(DEVICE_INFO& device, const std::vector<D3DFORMAT>& adapterFormats) {
    static const D3DFORMAT backBufferFormats[] = {D3DFMT_A8R8G8B8,    D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                                  D3DFMT_R5G6B5,      D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
    for (D3DFORMAT adapterFormat : adapterFormats) {
        for (D3DFORMAT backBufferFormat : backBufferFormats) {
            if (FormatAlphaBits(backBufferFormat) < MinAlphaBits) continue;
            for (bool windowed : {false, true}) {
                // With both Requires flags set nothing passes, and the whole tree stays empty.
                if ((!windowed && RequiresWindowed) || (windowed && RequiresFullscreen)) continue;
                if (FAILED(Direct3D->CheckDeviceType(device.AdapterOrdinal, device.DevType, adapterFormat,
                                                     backBufferFormat, windowed)))
                    continue;
                auto combo = std::make_unique<DEVICE_COMBO>();
                combo->AdapterOrdinal = device.AdapterOrdinal;
                combo->DevType = device.DevType;
                combo->AdapterFormat = adapterFormat;
                combo->BackBufferFormat = backBufferFormat;
                combo->IsWindowed = windowed;
                // Depth formats and multisample types come before ConflictsBuild, which crosses
                // the two lists. Without a depth buffer the first list stays empty and no
                // conflicts are recorded.
                if (UsesDepthBuffer) DepthStencilFormatsBuild(*combo);
                MultisampleTypesBuild(*combo);
                if (combo->MultisampleTypes.empty()) continue;
                ConflictsBuild(*combo);
                VertexProcessingTypesBuild(device, *combo);
                if (combo->VertexProcessingTypes.empty()) continue;
                PresentIntervalsBuild(device, *combo);
                device.Combos.push_back(std::move(combo));
            }
        }
    }
}

void ENUMERATION::DepthStencilFormatsBuild(DEVICE_COMBO& combo) {
    for (D3DFORMAT format : {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}) {
        if (FormatDepthBits(format) < MinDepthBits || FormatStencilBits(format) < MinStencilBits) continue;
        // The first check asks whether the format can be a depth surface in this display format,
        // the second whether it can be paired with the back buffer.
        if (FAILED(Direct3D->CheckDeviceFormat(combo.AdapterOrdinal, combo.DevType, combo.AdapterFormat,
                                               D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)))
            continue;
        if (FAILED(Direct3D->CheckDepthStencilMatch(combo.AdapterOrdinal, combo.DevType, combo.AdapterFormat,
                                                    combo.BackBufferFormat, format)))
            continue;
        combo.DepthStencilFormats.push_back(format);
    }
    // The list is never empty: a 16-bit buffer is assumed to exist everywhere.
    if (combo.DepthStencilFormats.empty()) combo.DepthStencilFormats.push_back(D3DFMT_D16);
}

void ENUMERATION::MultisampleTypesBuild(DEVICE_COMBO& combo) {
    // On success qualities receives the number of levels, so valid quality values run from 0 to
    // qualities - 1. Both vectors grow together to keep their indexes parallel.
    for (int type = D3DMULTISAMPLE_NONE; type <= D3DMULTISAMPLE_16_SAMPLES; ++type) {
        DWORD qualities = 0;
        if (SUCCEEDED(Direct3D->CheckDeviceMultiSampleType(combo.AdapterOrdinal, combo.DevType,
                                                           combo.BackBufferFormat, combo.IsWindowed,
                                                           static_cast<D3DMULTISAMPLE_TYPE>(type), &qualities))) {
            combo.MultisampleTypes.push_back(static_cast<D3DMULTISAMPLE_TYPE>(type));
            combo.MultisampleQualities.push_back(qualities);
        }
    }
}

// MultisampleTypesBuild asked about the back buffer alone; a depth format can still refuse the
// same type. The combo stays usable, and just the refused pairs are noted.
void ENUMERATION::ConflictsBuild(DEVICE_COMBO& combo) {
    for (D3DFORMAT depthStencil : combo.DepthStencilFormats)
        for (D3DMULTISAMPLE_TYPE type : combo.MultisampleTypes)
            if (FAILED(Direct3D->CheckDeviceMultiSampleType(combo.AdapterOrdinal, combo.DevType, depthStencil,
                                                            combo.IsWindowed, type, nullptr)))
                combo.Conflicts.push_back({depthStencil, type});
}

void ENUMERATION::VertexProcessingTypesBuild(const DEVICE_INFO& device, DEVICE_COMBO& combo) {
    auto offer = [&](int32 type) {
        if (!Accept || Accept(device.Caps, type, combo.AdapterFormat, combo.BackBufferFormat))
            combo.VertexProcessingTypes.push_back(type);
    };
    if (device.Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if (device.Caps.DevCaps & D3DDEVCAPS_PUREDEVICE) offer(PURE_HARDWARE_VP);
        offer(HARDWARE_VP);
        if (UsesMixedVP) offer(MIXED_VP);
    }
    // Software processing needs no caps bit, so the list can end up empty only when Accept refuses
    // it.
    offer(SOFTWARE_VP);
}

void ENUMERATION::PresentIntervalsBuild(const DEVICE_INFO& device, DEVICE_COMBO& combo) {
    static const UINT intervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                     D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                     D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};
    for (UINT interval : intervals) {
        if (combo.IsWindowed && (interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                                 interval == D3DPRESENT_INTERVAL_FOUR))
            continue;
        // DEFAULT has the value 0, so the bit test could not find it and it is admitted by name. A
        // windowed combo with caps for IMMEDIATE and ONE gets IMMEDIATE, DEFAULT and ONE.
        if (interval == D3DPRESENT_INTERVAL_DEFAULT || (device.Caps.PresentationIntervals & interval))
            combo.PresentIntervals.push_back(interval);
    }
}

}  // namespace QKL
