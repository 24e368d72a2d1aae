/*
 * Turns a device-layer error code into the message a user sees. The code is looked up in a
 * constant table, with a generic sentence for codes it does not hold, and the composer may then
 * append the notice about the reference rasterizer. Nothing here keeps state between calls, and
 * the result goes into the caller's buffer.
 */
#include "display/error_text.h"

#include <cstdio>

#include "core/texts.h"

namespace QKL {

// The two leading line breaks set this off as a paragraph of its own, since it is joined directly
// to the end of the error's text.
const char ErrorRefSentence[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
    "Direct3D feature set, but runs very slowly.";

struct ERROR_ENTRY {
    uint32 Code;
    const char* Text;
};

// The texts are shown to users as they stand (typos included).
static const ERROR_ENTRY ErrorTable[] = {
    {ErrorFileNotFound, "Could not load required media."},
    {ErrorMediaNotFound, "Could not load required media."},
    {ErrorOutOfMemory, "Not enough memory."},
    {ErrorNoDirect3D,
     "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
     "installed on your\nsystem.  Also make sure that this program\nwas compiled with header files that match\n"
     "the installed DirectX DLLs."},
    {ErrorNoCompatibleDevices,
     "ビデオカードが、DirectX 9 に対応していない可能性があります。\n使用できる Direct3D デバイスが、見つかりませんでした。"},
    {ErrorNoWindowableDevices,
     "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change your desktop "
     "settings to a\n16- or 32-bit display mode and re-run this\nsample."},
    {ErrorNoHardwareDevice, "No hardware-accelerated Direct3D devices\nwere found."},
    {ErrorHardwareNotCompatible,
     "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator."},
    {ErrorNoWindowedHardware,
     "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is running to see "
     "a\nlist of available devices and modes."},
    {ErrorNoDesktopHardware,
     "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display "
     "settings.\nPress F2 while the app is running to see a\nlist of available devices and modes."},
    {ErrorNoHardwareForMode,
     "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator with the "
     "current desktop display\nsettings.\nPress F2 while the app is running to see a\nlist of available "
     "devices and modes."},
    {ErrorNonZeroRefCount,
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up)."},
    {ErrorResetFailed, "Could not reset the Direct3D device."},
    {ErrorNullRefDevice, "ビデオカードが、DirectX 9 に対応していない可能性があります。\nD3DAPPERR_NULLREFDEVICE"},
    {ErrorOutOfVideoMemory, "Not enough video memory."},
    {ErrorDriverInternal, "A serious problem occured inside the display driver."},
};

// Scans from the top, so the first entry with the code wins. Table texts pass through TextLocal,
// while the generic sentence is returned as written; ErrorNoWindow, for example, has no entry and
// gets that sentence.
const char* ErrorText(uint32 code) {
    for (const ERROR_ENTRY& entry : ErrorTable)
        if (entry.Code == code) return TextLocal(entry.Text);
    return "Generic application error. Enable\ndebug output for detailed information.";
}

void ErrorTextCompose(uint32 code, int32 kind, char* out) {
    // A fatal report never announces the switch. ErrorDriverInternal counts as fatal whatever its
    // kind, so even with ErrorSwitchedToRef it gets its own text alone, while
    // ErrorNoHardwareDevice with that kind gets both parts.
    const bool appendRef = kind == ErrorSwitchedToRef && !ErrorIsFatal(code, kind);
    // The buffer must hold ErrorTextSize bytes; longer text would be cut there and still end in 0.
    std::snprintf(out, ErrorTextSize, "%s%s", ErrorText(code), appendRef ? ErrorRefSentence : "");
}

}  // namespace QKL
