// What the Direct3D settings dialog may offer, given the enumeration tree: the
// entries of each list, their texts, and whether a choice is one the tree
// holds. Written against the shape of the tree rather than its Direct3D
// types (an adapter has DisplayModes and Devices, a device DevType and Combos,
// a combo its formats and lists), so the rules build and run without Windows.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

// --- entry texts ---------------------------------------------------------------
const char* DevTypeName(uint32 devType);          // "D3DDEVTYPE_HAL", ... "Unknown devType"
const char* FormatName(uint32 format);            // "D3DFMT_X8R8G8B8", ... "Unknown format"
const char* MultisampleTypeName(uint32 type);     // "D3DMULTISAMPLE_4_SAMPLES", ...
const char* VertexProcessingName(int32 type);     // "HARDWARE_VP", ...
const char* PresentIntervalName(uint32 interval); // "D3DPRESENT_INTERVAL_ONE", ...
std::string ResolutionText(uint32 width, uint32 height);  // "1280 by 720"
std::string RefreshRateText(uint32 rate);                 // "60 Hz", "Default Rate" for 0
inline constexpr const char* DepthStencilUnusedText = "(not used)";

// A resolution entry's value: the height in the high 16 bits, the width in the low.
inline uint32 ResolutionValue(uint32 width, uint32 height) { return (height & 0xffffu) << 16 | (width & 0xffffu); }
inline uint32 ResolutionWidth(uint32 value) { return value & 0xffffu; }
inline uint32 ResolutionHeight(uint32 value) { return value >> 16; }

// --- the tree's branches ---------------------------------------------------------
namespace SettingsTree {
template <class T> T* Ptr(const std::unique_ptr<T>& p) { return p.get(); }
template <class T> T* Ptr(T* p) { return p; }
template <class T> const T* Ptr(const T& t) { return &t; }

template <class LIST, class VALUE> bool Contains(const LIST& list, const VALUE& value) {
    for (const auto& entry : list)
        if (static_cast<uint32>(entry) == static_cast<uint32>(value)) return true;
    return false;
}
template <class VALUE> void AddOnce(std::vector<uint32>& list, VALUE value) {
    if (!Contains(list, value)) list.push_back(static_cast<uint32>(value));
}
}  // namespace SettingsTree

// Whether any of the device's combos is windowed (or fullscreen).
template <class DEVICE> bool DeviceOffers(const DEVICE& device, bool windowed) {
    for (const auto& combo : device.Combos)
        if (SettingsTree::Ptr(combo)->IsWindowed == windowed) return true;
    return false;
}

// The distinct adapter formats of the device's combos of one kind, in tree order.
template <class DEVICE> std::vector<uint32> AdapterFormatsOffered(const DEVICE& device, bool windowed) {
    std::vector<uint32> formats;
    for (const auto& entry : device.Combos) {
        const auto* combo = SettingsTree::Ptr(entry);
        if (combo->IsWindowed == windowed) SettingsTree::AddOnce(formats, combo->AdapterFormat);
    }
    return formats;
}

// The distinct back-buffer formats of the combos of one kind on one adapter format.
template <class DEVICE>
std::vector<uint32> BackBufferFormatsOffered(const DEVICE& device, bool windowed, uint32 adapterFormat) {
    std::vector<uint32> formats;
    for (const auto& entry : device.Combos) {
        const auto* combo = SettingsTree::Ptr(entry);
        if (combo->IsWindowed == windowed && static_cast<uint32>(combo->AdapterFormat) == adapterFormat)
            SettingsTree::AddOnce(formats, combo->BackBufferFormat);
    }
    return formats;
}

// The device's combo of that kind and those formats, or null.
template <class DEVICE>
auto ComboFind(const DEVICE& device, bool windowed, uint32 adapterFormat, uint32 backBufferFormat)
    -> decltype(SettingsTree::Ptr(device.Combos.front())) {
    for (const auto& entry : device.Combos) {
        auto* combo = SettingsTree::Ptr(entry);
        if (combo->IsWindowed == windowed && static_cast<uint32>(combo->AdapterFormat) == adapterFormat &&
            static_cast<uint32>(combo->BackBufferFormat) == backBufferFormat)
            return combo;
    }
    return nullptr;
}

// The distinct sizes (as ResolutionValue) of the adapter's modes in one format.
template <class ADAPTER> std::vector<uint32> ResolutionsOffered(const ADAPTER& adapter, uint32 format) {
    std::vector<uint32> sizes;
    for (const auto& mode : adapter.DisplayModes)
        if (static_cast<uint32>(mode.Format) == format) SettingsTree::AddOnce(sizes, ResolutionValue(mode.Width, mode.Height));
    return sizes;
}

// The distinct refresh rates of the adapter's modes of one format and size.
template <class ADAPTER>
std::vector<uint32> RefreshRatesOffered(const ADAPTER& adapter, uint32 format, uint32 width, uint32 height) {
    std::vector<uint32> rates;
    for (const auto& mode : adapter.DisplayModes)
        if (static_cast<uint32>(mode.Format) == format && mode.Width == width && mode.Height == height)
            SettingsTree::AddOnce(rates, mode.RefreshRate);
    return rates;
}

// Whether the combo lists a conflict between the depth-stencil format and the type.
template <class COMBO> bool DepthMultisampleConflict(const COMBO& combo, uint32 depthStencil, uint32 type) {
    for (const auto& conflict : combo.Conflicts)
        if (static_cast<uint32>(conflict.DepthStencilFormat) == depthStencil &&
            static_cast<uint32>(conflict.MultisampleType) == type)
            return true;
    return false;
}

// The combo's multisample types that can go with the depth-stencil format.
template <class COMBO> std::vector<uint32> MultisampleTypesOffered(const COMBO& combo, uint32 depthStencil) {
    std::vector<uint32> types;
    for (const auto& type : combo.MultisampleTypes)
        if (!DepthMultisampleConflict(combo, depthStencil, static_cast<uint32>(type))) types.push_back(static_cast<uint32>(type));
    return types;
}

// How many quality levels the combo lists for the type (0 when it lists no such type).
template <class COMBO> uint32 MultisampleQualityCount(const COMBO& combo, uint32 type) {
    for (size_t i = 0; i < combo.MultisampleTypes.size() && i < combo.MultisampleQualities.size(); ++i)
        if (static_cast<uint32>(combo.MultisampleTypes[i]) == type) return static_cast<uint32>(combo.MultisampleQualities[i]);
    return 0;
}

// One half of the device settings as the dialog has it.
template <class ADAPTER, class DEVICE, class COMBO> struct SETTINGS_CHOICE {
    const ADAPTER* Adapter = nullptr;
    const DEVICE* Device = nullptr;
    const COMBO* Combo = nullptr;
    bool Windowed = true;
    uint32 ModeWidth = 0, ModeHeight = 0, ModeRefreshRate = 0, ModeFormat = 0;
    bool UsesDepthBuffer = false;
    uint32 DepthStencil = 0;
    uint32 MultisampleType = 0;
    uint32 MultisampleQuality = 0;
    int32 VertexProcessing = 0;
    uint32 PresentInterval = 0;
};

// Whether the choice is one the tree holds: the combo is the device's, of the
// chosen kind, on the mode's format; a fullscreen mode is one of the adapter's;
// and every format and number is one of the combo's, the multisample type
// free of conflict with the depth-stencil format. A device can only be
// started on such a choice.
template <class ADAPTER, class DEVICE, class COMBO>
bool SettingsChoiceHeld(const SETTINGS_CHOICE<ADAPTER, DEVICE, COMBO>& choice) {
    using SettingsTree::Contains;
    using SettingsTree::Ptr;
    if (!choice.Adapter || !choice.Device || !choice.Combo) return false;
    bool deviceFound = false;
    for (const auto& device : choice.Adapter->Devices) deviceFound = deviceFound || Ptr(device) == choice.Device;
    bool comboFound = false;
    for (const auto& combo : choice.Device->Combos) comboFound = comboFound || Ptr(combo) == choice.Combo;
    if (!deviceFound || !comboFound) return false;

    const COMBO& combo = *choice.Combo;
    if (combo.IsWindowed != choice.Windowed || static_cast<uint32>(combo.AdapterFormat) != choice.ModeFormat) return false;
    if (!choice.Windowed) {
        bool modeFound = false;
        for (const auto& mode : choice.Adapter->DisplayModes)
            modeFound = modeFound || (mode.Width == choice.ModeWidth && mode.Height == choice.ModeHeight &&
                                      mode.RefreshRate == choice.ModeRefreshRate &&
                                      static_cast<uint32>(mode.Format) == choice.ModeFormat);
        if (!modeFound) return false;
    }
    if (choice.UsesDepthBuffer) {
        if (!Contains(combo.DepthStencilFormats, choice.DepthStencil)) return false;
        if (DepthMultisampleConflict(combo, choice.DepthStencil, choice.MultisampleType)) return false;
    }
    if (choice.MultisampleQuality >= MultisampleQualityCount(combo, choice.MultisampleType)) return false;
    return Contains(combo.VertexProcessingTypes, choice.VertexProcessing) &&
           Contains(combo.PresentIntervals, choice.PresentInterval);
}

}  // namespace QKL
