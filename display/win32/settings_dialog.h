// The Direct3D settings dialog (resource 144): adapter, device type,
// windowed or fullscreen, display mode and device formats, chosen on a copy
// of the device settings from what the enumeration tree holds.
#pragma once
#include "core/win32/qk.h"
#include "display/settings_rules.h"

namespace QKL {

class SETTINGS_DIALOG {
public:
    // One dialog at a time: its procedure reaches it through Current.
    SETTINGS_DIALOG(ENUMERATION* enumeration, const DEVICE_SETTINGS& settings);
    ~SETTINGS_DIALOG();
    SETTINGS_DIALOG(const SETTINGS_DIALOG&) = delete;
    SETTINGS_DIALOG& operator=(const SETTINGS_DIALOG&) = delete;

    // Shows the dialog modally: IDOK, IDCANCEL, or -1 when it cannot be shown
    // (the program lacks the resource).
    INT_PTR Show(HINSTANCE instance, HWND owner);
    // Whether a dialog exists (its modal loop may be dispatching the game window's messages).
    static bool Exists() { return Current != nullptr; }

    // Whether the current half of the copy is one a device can start on; OK
    // is enabled exactly then.
    bool ChoiceHeld() const { return HalfHeld(Settings.IsWindowed != FALSE); }
    // The same for either half of the copy.
    bool HalfHeld(bool windowed) const;

    HWND Dialog = nullptr;
    ENUMERATION* Enumeration;
    DEVICE_SETTINGS Settings;  // the working copy

private:
    static SETTINGS_DIALOG* Current;
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam);

    // The fields of the half the copy's IsWindowed selects.
    ADAPTER_INFO*& Adapter() { return Settings.IsWindowed ? Settings.WindowedAdapter : Settings.FullscreenAdapter; }
    DEVICE_INFO*& Device() { return Settings.IsWindowed ? Settings.WindowedDevice : Settings.FullscreenDevice; }
    DEVICE_COMBO*& Combo() { return Settings.IsWindowed ? Settings.WindowedCombo : Settings.FullscreenCombo; }
    D3DDISPLAYMODE& Mode() { return Settings.IsWindowed ? Settings.WindowedMode : Settings.FullscreenMode; }
    D3DFORMAT& DepthStencil() { return Settings.IsWindowed ? Settings.WindowedDepthStencil : Settings.FullscreenDepthStencil; }
    D3DMULTISAMPLE_TYPE& Multisample() { return Settings.IsWindowed ? Settings.WindowedMultisample : Settings.FullscreenMultisample; }
    DWORD& MultisampleQuality() { return Settings.IsWindowed ? Settings.WindowedMultisampleQuality : Settings.FullscreenMultisampleQuality; }
    int32& VertexProcessing() { return Settings.IsWindowed ? Settings.WindowedVertexProcessing : Settings.FullscreenVertexProcessing; }
    UINT& PresentInterval() { return Settings.IsWindowed ? Settings.WindowedPresentInterval : Settings.FullscreenPresentInterval; }

    // List helpers. Selecting posts the selection-change notification, so
    // the lists that depend on this one refill in turn.
    void ListReset(int id);
    void ListAdd(int id, const char* text, uint32 value);
    void ListSelect(int id, uint32 value);  // the entry with that value, if any
    void ListDefaultFirst(int id);          // the first entry when nothing is selected
    void ListSelectIndex(int id, int index);
    bool ListSelected(int id, uint32* value) const;
    void ListsClear(std::initializer_list<int> ids);

    void AdapterChanged();
    void DeviceChanged();
    void WindowedChanged();
    void AdapterFormatChanged();
    void ResolutionChanged();
    void RefreshRateChanged();
    void BackBufferFormatChanged();
    void DepthStencilChanged();
    void MultisampleTypeChanged();
    void OkEnable();
};

}  // namespace QKL
