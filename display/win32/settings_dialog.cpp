// The settings dialog's procedure and DeviceSelect, which shows it and
// re-creates the device with the choice.
#include "display/win32/settings_dialog.h"

#include <cstdio>

#include "display/win32/settings_dialog_ids.h"

namespace QKL {

// Runs a modal Direct3D settings dialog on a working copy of the device settings and, after OK,
// rebuilds the device from that copy. The lists form a chain: adapter, device, windowed or
// fullscreen, adapter format, then resolution and back-buffer format, and below those the depth,
// multisample, vertex and interval lists. A handler stores its choice in the copy, refills the
// lists that depend on it and selects an entry; that selection posts a message which runs the next
// handler. Windows calls a static procedure, so the live dialog is found through one static
// pointer. DeviceSelect owns the dialog object and touches the program's settings only once the
// dialog has returned.
SETTINGS_DIALOG* SETTINGS_DIALOG::Current = nullptr;

SETTINGS_DIALOG::SETTINGS_DIALOG(ENUMERATION* enumeration, const DEVICE_SETTINGS& settings)
    : Enumeration(enumeration), Settings(settings) {
    // Set here rather than in Show, so Exists is true for the object's whole life, and Proc can
    // find the dialog from the first message Windows sends while creating it.
    Current = this;
}

SETTINGS_DIALOG::~SETTINGS_DIALOG() {
    // Clears the pointer only if it still refers to this object; a dialog constructed later would
    // keep its own registration.
    if (Current == this) Current = nullptr;
}

INT_PTR SETTINGS_DIALOG::Show(HINSTANCE instance, HWND owner) {
    // Blocks until Message calls EndDialog, whose second argument becomes the return value. The
    // last parameter stays 0 because Proc takes the object from Current, not from the
    // WM_INITDIALOG parameter.
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(QKL_DLG_SETTINGS), owner, Proc, 0);
}

INT_PTR CALLBACK SETTINGS_DIALOG::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Current) return FALSE;
    // The handle has to be stored before Message runs: WM_INITDIALOG fills the lists at once, and
    // the list helpers address their controls through Dialog. Messages that arrive earlier find it
    // null, and Message answers them with FALSE.
    if (message == WM_INITDIALOG) Current->Dialog = dialog;
    return Current->Message(message, wParam, lParam);
}

// --- lists -------------------------------------------------------------------------

void SETTINGS_DIALOG::ListReset(int id) { SendDlgItemMessageA(Dialog, id, CB_RESETCONTENT, 0, 0); }

// Appends an entry and ties a 32-bit value to it. Handlers read back this value, never the text,
// so an entry's wording can change freely.
void SETTINGS_DIALOG::ListAdd(int id, const char* text, uint32 value) {
    const LRESULT index = SendDlgItemMessageA(Dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The value goes to the index the box returned, which is where the entry really landed. A
    // negative result is an error code (CB_ERR or CB_ERRSPACE), and then there is no entry to
    // attach it to.
    if (index >= 0) SendDlgItemMessageA(Dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(value));
}

// The selection changes at once, while the handler that reacts to it runs later from the message
// queue. The calling handler therefore finishes filling and clearing its lists before any
// dependent handler starts.
void SETTINGS_DIALOG::ListSelectIndex(int id, int index) {
    SendDlgItemMessageA(Dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE by itself, so without this post the lists below would
    // stay unfilled. The message has the form of a user's own selection, and Message treats both
    // alike.
    PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, id)));
}

// Selects the first entry whose value matches. With no match it changes nothing and posts nothing,
// which is why callers usually follow it with ListDefaultFirst.
void SETTINGS_DIALOG::ListSelect(int id, uint32 value) {
    const int count = static_cast<int>(SendDlgItemMessageA(Dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (static_cast<uint32>(SendDlgItemMessageA(Dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) {
            ListSelectIndex(id, i);
            return;
        }
}

// Works as the fallback after ListSelect: if that found its value, the current selection is
// already set even though its notification is still queued, so the choice is not overwritten. An
// empty list stays without a selection and posts nothing.
void SETTINGS_DIALOG::ListDefaultFirst(int id) {
    if (SendDlgItemMessageA(Dialog, id, CB_GETCOUNT, 0, 0) > 0 &&
        SendDlgItemMessageA(Dialog, id, CB_GETCURSEL, 0, 0) == CB_ERR)
        ListSelectIndex(id, 0);
}

// Returns false and leaves the output untouched when nothing is selected. Handlers depend on this:
// a notification may still be queued when its list has been cleared, and the handler then returns
// without storing anything.
bool SETTINGS_DIALOG::ListSelected(int id, uint32* value) const {
    const LRESULT index = SendDlgItemMessageA(Dialog, id, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return false;
    *value = static_cast<uint32>(SendDlgItemMessageA(Dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    return true;
}

// A list left empty empties the lists below it, so none of them shows the
// entries of a combination that is no longer chosen.
void SETTINGS_DIALOG::ListsClear(std::initializer_list<int> ids) {
    // Emptying a list posts no notification and does not touch the copy, so the earlier choice
    // survives there and can be selected again if the refilled list offers it.
    for (int id : ids) ListReset(id);
}

// --- handlers ------------------------------------------------------------------------

void SETTINGS_DIALOG::AdapterChanged() {
    uint32 value;
    if (!ListSelected(QKL_IDC_ADAPTER, &value)) return;
    ADAPTER_INFO* adapter = reinterpret_cast<ADAPTER_INFO*>(static_cast<uintptr_t>(value));
    // Adapter() refers to the half that IsWindowed selects at this moment. WindowedChanged later
    // writes the adapter again, into the half the radio buttons select.
    Adapter() = adapter;
    ListReset(QKL_IDC_DEVICE);
    for (auto& device : adapter->Devices)
        ListAdd(QKL_IDC_DEVICE, DevTypeName(device->DevType), static_cast<uint32>(reinterpret_cast<uintptr_t>(device.get())));
    // Device() may still point to a device of the previously chosen adapter, so its pointer need
    // not appear in the new list. Comparing the device type carries the choice over: a HAL device
    // on the old adapter selects the HAL device on the new one, if there is one.
    for (auto& device : adapter->Devices)
        if (Device() && device->DevType == Device()->DevType)
            ListSelect(QKL_IDC_DEVICE, static_cast<uint32>(reinterpret_cast<uintptr_t>(device.get())));
    ListDefaultFirst(QKL_IDC_DEVICE);
}

void SETTINGS_DIALOG::DeviceChanged() {
    uint32 value;
    if (!ListSelected(QKL_IDC_DEVICE, &value)) return;
    DEVICE_INFO* device = reinterpret_cast<DEVICE_INFO*>(static_cast<uintptr_t>(value));
    Device() = device;
    // A mode the device has nothing to offer for gets its radio button disabled, so the user
    // cannot switch to it.
    const bool windowedPossible = DeviceOffers(*device, true);
    const bool fullscreenPossible = DeviceOffers(*device, false);
    EnableWindow(GetDlgItem(Dialog, QKL_IDC_WINDOWED), windowedPossible);
    EnableWindow(GetDlgItem(Dialog, QKL_IDC_FULLSCREEN), fullscreenPossible);
    // A device with windowed combos only keeps Windowed even when the copy was fullscreen.
    const bool windowed = windowedPossible && (Settings.IsWindowed || !fullscreenPossible);
    // Checking a button from code does not produce a click command, hence the direct call to
    // WindowedChanged below. For example, with both modes possible and a fullscreen copy, windowed
    // is false and the fullscreen button is checked; with fullscreen impossible, the windowed one
    // is.
    CheckRadioButton(Dialog, QKL_IDC_WINDOWED, QKL_IDC_FULLSCREEN, windowed ? QKL_IDC_WINDOWED : QKL_IDC_FULLSCREEN);
    WindowedChanged();
}

// Makes the radio button's half the current one, stores adapter and device in it and starts
// refilling from the adapter format down. It is called by DeviceChanged as well as by a click, so
// it reads adapter and device from the lists instead of relying on either half.
void SETTINGS_DIALOG::WindowedChanged() {
    uint32 adapterValue, deviceValue;
    if (!ListSelected(QKL_IDC_ADAPTER, &adapterValue) || !ListSelected(QKL_IDC_DEVICE, &deviceValue)) return;
    ADAPTER_INFO* adapter = reinterpret_cast<ADAPTER_INFO*>(static_cast<uintptr_t>(adapterValue));
    DEVICE_INFO* device = reinterpret_cast<DEVICE_INFO*>(static_cast<uintptr_t>(deviceValue));
    ListsClear({QKL_IDC_ADAPTER_FORMAT, QKL_IDC_RESOLUTION, QKL_IDC_REFRESH_RATE});

    const bool windowed = IsDlgButtonChecked(Dialog, QKL_IDC_WINDOWED) == BST_CHECKED;
    if (windowed) {
        // From here on the accessors such as Combo() and Mode() refer to the windowed half. The
        // queued handlers depend on the flag being switched before they run.
        Settings.IsWindowed = TRUE;
        Settings.WindowedAdapter = adapter;
        Settings.WindowedDevice = device;
        // A window on this adapter shows the desktop of this adapter, not of
        // the one chosen before.
        D3DDISPLAYMODE desktop{};
        // If the desktop mode cannot be read, WindowedMode keeps its earlier value and the lists
        // show that.
        if (Enumeration->Direct3D && SUCCEEDED(Enumeration->Direct3D->GetAdapterDisplayMode(adapter->AdapterOrdinal, &desktop)))
            Settings.WindowedMode = desktop;
        const D3DDISPLAYMODE& mode = Settings.WindowedMode;
        // A window uses the desktop's mode, so each of the three lists gets exactly one entry, and
        // the boxes are disabled further down.
        ListAdd(QKL_IDC_ADAPTER_FORMAT, FormatName(mode.Format), mode.Format);
        ListAdd(QKL_IDC_RESOLUTION, ResolutionText(mode.Width, mode.Height).c_str(), ResolutionValue(mode.Width, mode.Height));
        ListAdd(QKL_IDC_REFRESH_RATE, RefreshRateText(mode.RefreshRate).c_str(), mode.RefreshRate);
        // Only the format selection has an effect here: AdapterFormatChanged goes on to the
        // back-buffer list, while the resolution and refresh rate handlers return at once in
        // windowed mode.
        ListSelectIndex(QKL_IDC_ADAPTER_FORMAT, 0);
        ListSelectIndex(QKL_IDC_RESOLUTION, 0);
        ListSelectIndex(QKL_IDC_REFRESH_RATE, 0);
    } else {
        Settings.IsWindowed = FALSE;
        Settings.FullscreenAdapter = adapter;
        Settings.FullscreenDevice = device;
        // Only the formats are filled here. Resolutions depend on the format and refresh rates on
        // both, so their handlers fill those lists in turn.
        for (uint32 format : AdapterFormatsOffered(*device, false)) ListAdd(QKL_IDC_ADAPTER_FORMAT, FormatName(format), format);
        ListSelect(QKL_IDC_ADAPTER_FORMAT, Settings.FullscreenMode.Format);
        ListDefaultFirst(QKL_IDC_ADAPTER_FORMAT);
    }
    for (int id : {QKL_IDC_ADAPTER_FORMAT, QKL_IDC_RESOLUTION, QKL_IDC_REFRESH_RATE})
        EnableWindow(GetDlgItem(Dialog, id), !windowed);
    // Until the new format's back-buffer list is filled, the old one's entries mean nothing.
    ListsClear({QKL_IDC_BACK_BUFFER_FORMAT, QKL_IDC_DEPTH_STENCIL, QKL_IDC_MULTISAMPLE_TYPE,
                QKL_IDC_MULTISAMPLE_QUALITY, QKL_IDC_VERTEX_PROCESSING, QKL_IDC_PRESENT_INTERVAL});
}

void SETTINGS_DIALOG::AdapterFormatChanged() {
    uint32 format;
    if (!ListSelected(QKL_IDC_ADAPTER_FORMAT, &format) || !Adapter() || !Device()) return;
    // In windowed mode the resolution and refresh rate lists already hold the desktop's entry from
    // WindowedChanged and must not be reset.
    if (!Settings.IsWindowed) {
        // Stored before the back-buffer list is built, because that list is looked up with
        // Mode().Format.
        Settings.FullscreenMode.Format = static_cast<D3DFORMAT>(format);
        ListReset(QKL_IDC_RESOLUTION);
        ListReset(QKL_IDC_REFRESH_RATE);
        for (uint32 size : ResolutionsOffered(*Adapter(), format))
            ListAdd(QKL_IDC_RESOLUTION, ResolutionText(ResolutionWidth(size), ResolutionHeight(size)).c_str(), size);
        // Width and height travel as one packed value. The previous size is kept if the new format
        // offers it; otherwise the first size in the list is taken.
        ListSelect(QKL_IDC_RESOLUTION, ResolutionValue(Settings.FullscreenMode.Width, Settings.FullscreenMode.Height));
        ListDefaultFirst(QKL_IDC_RESOLUTION);
    }
    ListReset(QKL_IDC_BACK_BUFFER_FORMAT);
    for (uint32 backBuffer : BackBufferFormatsOffered(*Device(), Settings.IsWindowed != FALSE, Mode().Format))
        ListAdd(QKL_IDC_BACK_BUFFER_FORMAT, FormatName(backBuffer), backBuffer);
    // Combo() is still the combo from before the change. Its back-buffer format is only a
    // preference here; BackBufferFormatChanged looks up the combo that really fits the new format.
    if (Combo()) ListSelect(QKL_IDC_BACK_BUFFER_FORMAT, Combo()->BackBufferFormat);
    ListDefaultFirst(QKL_IDC_BACK_BUFFER_FORMAT);
    // An empty list posts no selection, so BackBufferFormatChanged would never run to replace the
    // old combo. It has to be dropped here, or the copy would go on naming a combo of another
    // format.
    if (SendDlgItemMessageA(Dialog, QKL_IDC_BACK_BUFFER_FORMAT, CB_GETCOUNT, 0, 0) <= 0) {
        // No combo of this device uses the format: nothing below can be chosen.
        Combo() = nullptr;
        ListsClear({QKL_IDC_DEPTH_STENCIL, QKL_IDC_MULTISAMPLE_TYPE, QKL_IDC_MULTISAMPLE_QUALITY,
                    QKL_IDC_VERTEX_PROCESSING, QKL_IDC_PRESENT_INTERVAL});
    }
}

void SETTINGS_DIALOG::ResolutionChanged() {
    uint32 size;
    // The windowed test matters because WindowedChanged also selects an entry in this list;
    // without it, the desktop's size would overwrite the fullscreen mode.
    if (Settings.IsWindowed || !Adapter() || !ListSelected(QKL_IDC_RESOLUTION, &size)) return;
    Settings.FullscreenMode.Width = ResolutionWidth(size);
    Settings.FullscreenMode.Height = ResolutionHeight(size);
    // The rates depend on format, width and height together, so the list is rebuilt after both
    // dimensions are stored.
    ListReset(QKL_IDC_REFRESH_RATE);
    for (uint32 rate : RefreshRatesOffered(*Adapter(), Settings.FullscreenMode.Format, Settings.FullscreenMode.Width,
                                           Settings.FullscreenMode.Height))
        ListAdd(QKL_IDC_REFRESH_RATE, RefreshRateText(rate).c_str(), rate);
    ListSelect(QKL_IDC_REFRESH_RATE, Settings.FullscreenMode.RefreshRate);
    ListDefaultFirst(QKL_IDC_REFRESH_RATE);
}

void SETTINGS_DIALOG::RefreshRateChanged() {
    uint32 rate;
    if (Settings.IsWindowed || !ListSelected(QKL_IDC_REFRESH_RATE, &rate)) return;
    Settings.FullscreenMode.RefreshRate = rate;
}

// Turns the four choices made so far (device, windowed or not, adapter format, back-buffer format)
// into one combo and fills the remaining lists from it.
void SETTINGS_DIALOG::BackBufferFormatChanged() {
    uint32 backBuffer;
    if (!Device() || !ListSelected(QKL_IDC_BACK_BUFFER_FORMAT, &backBuffer)) return;
    DEVICE_COMBO* combo = ComboFind(*Device(), Settings.IsWindowed != FALSE, Mode().Format, backBuffer);
    // Stored even when null, so the copy never keeps a combo that does not match the lists. The
    // lists below then stay empty.
    Combo() = combo;
    ListsClear({QKL_IDC_DEPTH_STENCIL, QKL_IDC_MULTISAMPLE_TYPE, QKL_IDC_MULTISAMPLE_QUALITY,
                QKL_IDC_VERTEX_PROCESSING, QKL_IDC_PRESENT_INTERVAL});
    if (!combo) return;

    if (Enumeration->UsesDepthBuffer) {
        for (D3DFORMAT format : combo->DepthStencilFormats) ListAdd(QKL_IDC_DEPTH_STENCIL, FormatName(format), format);
        ListSelect(QKL_IDC_DEPTH_STENCIL, DepthStencil());
        ListDefaultFirst(QKL_IDC_DEPTH_STENCIL);
        EnableWindow(GetDlgItem(Dialog, QKL_IDC_DEPTH_STENCIL), TRUE);
    } else {
        // Without a depth buffer the list shows one placeholder entry with value 0. It still has
        // to be selected, because the multisample list is filled by the depth list's handler.
        ListAdd(QKL_IDC_DEPTH_STENCIL, DepthStencilUnusedText, 0);
        ListSelectIndex(QKL_IDC_DEPTH_STENCIL, 0);  // its handler fills the multisample list
        EnableWindow(GetDlgItem(Dialog, QKL_IDC_DEPTH_STENCIL), FALSE);
    }
    // The type is signed but list values are unsigned; Message casts the value back to int32 when
    // it stores the selection.
    for (int32 type : combo->VertexProcessingTypes)
        ListAdd(QKL_IDC_VERTEX_PROCESSING, VertexProcessingName(type), static_cast<uint32>(type));
    ListSelect(QKL_IDC_VERTEX_PROCESSING, static_cast<uint32>(VertexProcessing()));
    ListDefaultFirst(QKL_IDC_VERTEX_PROCESSING);
    for (UINT interval : combo->PresentIntervals) ListAdd(QKL_IDC_PRESENT_INTERVAL, PresentIntervalName(interval), interval);
    ListSelect(QKL_IDC_PRESENT_INTERVAL, PresentInterval());
    ListDefaultFirst(QKL_IDC_PRESENT_INTERVAL);
}

void SETTINGS_DIALOG::DepthStencilChanged() {
    uint32 format;
    if (!Combo() || !ListSelected(QKL_IDC_DEPTH_STENCIL, &format)) return;
    // When no depth buffer is used, the list's value is just the placeholder, so the stored format
    // is left alone.
    if (Enumeration->UsesDepthBuffer) DepthStencil() = static_cast<D3DFORMAT>(format);
    ListsClear({QKL_IDC_MULTISAMPLE_TYPE, QKL_IDC_MULTISAMPLE_QUALITY});
    // The same 0 stands for "no depth format" when the multisample types are looked up.
    const uint32 depth = Enumeration->UsesDepthBuffer ? static_cast<uint32>(DepthStencil()) : 0;
    for (uint32 type : MultisampleTypesOffered(*Combo(), depth))
        ListAdd(QKL_IDC_MULTISAMPLE_TYPE, MultisampleTypeName(type), type);
    ListSelect(QKL_IDC_MULTISAMPLE_TYPE, Multisample());
    ListDefaultFirst(QKL_IDC_MULTISAMPLE_TYPE);
}

void SETTINGS_DIALOG::MultisampleTypeChanged() {
    uint32 type;
    if (!Combo() || !ListSelected(QKL_IDC_MULTISAMPLE_TYPE, &type)) return;
    Multisample() = static_cast<D3DMULTISAMPLE_TYPE>(type);
    ListReset(QKL_IDC_MULTISAMPLE_QUALITY);
    const uint32 count = MultisampleQualityCount(*Combo(), type);
    // Qualities run from 0 to count - 1: a count of 4 gives the entries 0, 1, 2 and 3. A count of
    // 0 leaves the list empty, and the stored quality keeps its earlier value.
    for (uint32 quality = 0; quality < count; ++quality) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(quality));
        ListAdd(QKL_IDC_MULTISAMPLE_QUALITY, text, quality);
    }
    ListSelect(QKL_IDC_MULTISAMPLE_QUALITY, MultisampleQuality());
    ListDefaultFirst(QKL_IDC_MULTISAMPLE_QUALITY);
}

// Gathers one half into a neutral structure and lets SettingsChoiceHeld judge it. The half is a
// parameter because the accessors follow IsWindowed, while DeviceSelect also needs to check the
// half that is not selected.
bool SETTINGS_DIALOG::HalfHeld(bool windowed) const {
    SETTINGS_CHOICE<ADAPTER_INFO, DEVICE_INFO, DEVICE_COMBO> choice;
    choice.Adapter = windowed ? Settings.WindowedAdapter : Settings.FullscreenAdapter;
    choice.Device = windowed ? Settings.WindowedDevice : Settings.FullscreenDevice;
    choice.Combo = windowed ? Settings.WindowedCombo : Settings.FullscreenCombo;
    choice.Windowed = windowed;
    const D3DDISPLAYMODE& mode = windowed ? Settings.WindowedMode : Settings.FullscreenMode;
    choice.ModeWidth = mode.Width;
    choice.ModeHeight = mode.Height;
    choice.ModeRefreshRate = mode.RefreshRate;
    choice.ModeFormat = mode.Format;
    choice.UsesDepthBuffer = Enumeration->UsesDepthBuffer;
    choice.DepthStencil = windowed ? Settings.WindowedDepthStencil : Settings.FullscreenDepthStencil;
    choice.MultisampleType = windowed ? Settings.WindowedMultisample : Settings.FullscreenMultisample;
    choice.MultisampleQuality = windowed ? Settings.WindowedMultisampleQuality : Settings.FullscreenMultisampleQuality;
    choice.VertexProcessing = windowed ? Settings.WindowedVertexProcessing : Settings.FullscreenVertexProcessing;
    choice.PresentInterval = windowed ? Settings.WindowedPresentInterval : Settings.FullscreenPresentInterval;
    return SettingsChoiceHeld(choice);
}

void SETTINGS_DIALOG::OkEnable() { EnableWindow(GetDlgItem(Dialog, IDOK), ChoiceHeld()); }

// Returns TRUE for messages handled here and FALSE for the rest, which leaves those to the dialog
// manager's default handling.
INT_PTR SETTINGS_DIALOG::Message(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            for (auto& adapter : Enumeration->Adapters)
                ListAdd(QKL_IDC_ADAPTER, adapter->Identifier.Description,
                        static_cast<uint32>(reinterpret_cast<uintptr_t>(adapter.get())));
            // Adapters are matched by ordinal. If none matches, or the copy has no adapter, the
            // first one is selected below. Either way one posted selection starts the whole chain
            // after this message returns.
            const ADAPTER_INFO* current = Adapter();
            for (auto& adapter : Enumeration->Adapters)
                if (current && adapter->AdapterOrdinal == current->AdapterOrdinal)
                    ListSelect(QKL_IDC_ADAPTER, static_cast<uint32>(reinterpret_cast<uintptr_t>(adapter.get())));
            ListDefaultFirst(QKL_IDC_ADAPTER);
            OkEnable();
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int notification = HIWORD(wParam);
            switch (id) {
                case IDOK:
                    // Posted from code as well as clicked: a choice the tree
                    // does not hold never leaves the dialog.
                    if (ChoiceHeld()) EndDialog(Dialog, IDOK);
                    return TRUE;
                case IDCANCEL: EndDialog(Dialog, IDCANCEL); return TRUE;
                // The click needs no notification check: WindowedChanged reads the button's state
                // itself and rebuilds the lists from it.
                case QKL_IDC_WINDOWED:
                case QKL_IDC_FULLSCREEN: WindowedChanged(); break;
                default:
                    // Other notifications, such as a list opening or gaining focus, change no
                    // choice, so they skip the handlers and the OK update.
                    if (notification != CBN_SELCHANGE) return TRUE;
                    switch (id) {
                        case QKL_IDC_ADAPTER: AdapterChanged(); break;
                        case QKL_IDC_DEVICE: DeviceChanged(); break;
                        case QKL_IDC_ADAPTER_FORMAT: AdapterFormatChanged(); break;
                        case QKL_IDC_RESOLUTION: ResolutionChanged(); break;
                        case QKL_IDC_REFRESH_RATE: RefreshRateChanged(); break;
                        case QKL_IDC_BACK_BUFFER_FORMAT: BackBufferFormatChanged(); break;
                        case QKL_IDC_DEPTH_STENCIL: DepthStencilChanged(); break;
                        case QKL_IDC_MULTISAMPLE_TYPE: MultisampleTypeChanged(); break;
                        // Nothing depends on this list or the two after it, so their values are
                        // stored directly instead of through a handler of their own.
                        case QKL_IDC_MULTISAMPLE_QUALITY: {
                            uint32 value;
                            if (ListSelected(id, &value)) MultisampleQuality() = value;
                            break;
                        }
                        case QKL_IDC_VERTEX_PROCESSING: {
                            uint32 value;
                            if (ListSelected(id, &value)) VertexProcessing() = static_cast<int32>(value);
                            break;
                        }
                        case QKL_IDC_PRESENT_INTERVAL: {
                            uint32 value;
                            if (ListSelected(id, &value)) PresentInterval() = value;
                            break;
                        }
                    }
            }
            // Checked again after every step of the chain. OK may be disabled while the copy is
            // between two valid choices and becomes available once the last needed handler has
            // run.
            OkEnable();
            return TRUE;
        }
    }
    return FALSE;
}

// --- the command ---------------------------------------------------------------------

// One half of the settings, the client size of the windowed half left as it is.
static void HalfCopy(DEVICE_SETTINGS& to, const DEVICE_SETTINGS& from, bool windowed) {
    // IsWindowed is not copied either, so the target keeps its choice of mode. Adapter, device and
    // combo are copied as pointers; both settings then refer to the same objects.
    if (windowed) {
        to.WindowedAdapter = from.WindowedAdapter;
        to.WindowedDevice = from.WindowedDevice;
        to.WindowedCombo = from.WindowedCombo;
        to.WindowedMode = from.WindowedMode;
        to.WindowedDepthStencil = from.WindowedDepthStencil;
        to.WindowedMultisample = from.WindowedMultisample;
        to.WindowedMultisampleQuality = from.WindowedMultisampleQuality;
        to.WindowedVertexProcessing = from.WindowedVertexProcessing;
        to.WindowedPresentInterval = from.WindowedPresentInterval;
    } else {
        to.FullscreenAdapter = from.FullscreenAdapter;
        to.FullscreenDevice = from.FullscreenDevice;
        to.FullscreenCombo = from.FullscreenCombo;
        to.FullscreenMode = from.FullscreenMode;
        to.FullscreenDepthStencil = from.FullscreenDepthStencil;
        to.FullscreenMultisample = from.FullscreenMultisample;
        to.FullscreenMultisampleQuality = from.FullscreenMultisampleQuality;
        to.FullscreenVertexProcessing = from.FullscreenVertexProcessing;
        to.FullscreenPresentInterval = from.FullscreenPresentInterval;
    }
}

// Shows the dialog, then replaces the device with one built from the accepted copy. WindowCommand
// calls it with the program paused and defers the command while a frame is being drawn, because
// the old device is released here.
HRESULT LIB::DeviceSelect() {
    // A command that reaches the game window through the open dialog's loop:
    // a second dialog would take the first one's procedure away from it.
    if (SETTINGS_DIALOG::Exists()) return S_OK;

    // The dialog is shown only over a window.
    if (!Windowed && FAILED(FullscreenToggle())) {
        ErrorShow(ErrorResetFailed, ErrorFatal);
        return E_FAIL;
    }

    // V_SyncSet changes the present parameters alone: the dialog starts from
    // the interval in force, so OK without changes keeps the host's choice.
    DEVICE_SETTINGS current = Settings;
    current.WindowedPresentInterval = PresentParams.PresentationInterval;
    SETTINGS_DIALOG dialog(&Enumeration, current);
    // The modal loop also dispatches messages of the game window, so its procedure can run before
    // this call returns.
    const INT_PTR answer = dialog.Show(Instance, MainWindow);
    // The time spent in the dialog must not count as one very long frame.
    FrameTimeReset();
    // A key released while the dialog had the focus sent its key-up to the
    // dialog: the game window would keep it down for good.
    for (int vk = 0; vk < 256; ++vk)
        if (Key[vk] && !(GetAsyncKeyState(vk) & 0x8000)) Key[vk] = 0;
    if (answer == -1) {
        LogPrint("設定ダイアログを開けません（リソース 144 がありません）");
        return E_FAIL;
    }
    // Cancel needs no undo, since the dialog changed only its copy. A switch to windowed mode made
    // above remains in force.
    if (answer != IDOK) return S_OK;

    // The half not in force is where the program goes when it toggles
    // fullscreen. The dialog may have left it half-way (an adapter or device
    // passed on the way to the other kind, its combo another device's or
    // none): then it stays as it was.
    const bool otherWindowed = dialog.Settings.IsWindowed == FALSE;
    // For example, the user accepts fullscreen: IsWindowed is FALSE, so otherWindowed is true and
    // the windowed half is checked. If it does not hold, the windowed fields come back from
    // Settings, while the accepted fullscreen half stays.
    if (!dialog.HalfHeld(otherWindowed)) HalfCopy(dialog.Settings, Settings, otherWindowed);

    // The windowed rectangle comes back when the program later leaves fullscreen.
    if (!dialog.Settings.IsWindowed) GetWindowRect(MainWindow, &SavedWindowRect);
    Settings = dialog.Settings;
    // The two flags state the same thing and have to change together, as they do in
    // FullscreenToggle.
    Windowed = Settings.IsWindowed != FALSE;
    IgnoreSizeChange = true;  // the new device sizes the window; the reset follows the device, not the window
    // The adapter or device type may have changed, which a reset of the existing device cannot
    // achieve. The old device is therefore released first and a new one created, as
    // FullscreenToggle does when the two halves name different devices.
    DeviceCleanup();
    HRESULT hr = DeviceInit();
    IgnoreSizeChange = false;
    if (FAILED(hr)) {
        // A failed fullscreen start falls back to windowed mode before the error is reported, so
        // the message appears over a normal window.
        if (!Windowed) {
            Windowed = true;
            Settings.IsWindowed = TRUE;
            WindowAdjust();
            WindowToBounds();
        }
        // Running out of video memory keeps its own code for the report; every other failure is
        // shown as a failed reset.
        if (hr != static_cast<HRESULT>(ErrorOutOfVideoMemory)) hr = static_cast<HRESULT>(ErrorResetFailed);
        return ErrorShow(hr, ErrorFatal);
    }
    // The dialog may have chosen another multisample type: the flag follows
    // the type now in force (a reference device never antialiases, as at
    // its creation).
    AntialiasOn = PresentParams.MultiSampleType != D3DMULTISAMPLE_NONE && Caps.DeviceType != D3DDEVTYPE_REF ? 1 : 0;
    // Size changes were ignored while the device was created, so the stored window size is now
    // read from the new back buffer.
    WindowSizeUpdate();
    // With the application clock stopped, one single step is requested, using the flag the
    // single-step command sets. The timer is started and stopped again, so it ends up stopped, as
    // FrameMoving says.
    if (!FrameMoving) {
        SingleStep = true;
        AppTimer(TimerStart);
        AppTimer(TimerStop);
    }
    FrameTimeReset();  // the new device's start (its textures loaded again) blocked the loop too
    return S_OK;
}

}  // namespace QKL
