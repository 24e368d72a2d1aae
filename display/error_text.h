// The device layer's error codes and the texts its error report shows.
#pragma once
#include "core/qk_types.h"

namespace QKL {

enum : uint32 {
    ErrorNoDirect3D = 0x82000001,
    ErrorNoWindow = 0x82000002,
    ErrorNoCompatibleDevices = 0x82000003,
    ErrorNoWindowableDevices = 0x82000004,
    ErrorNoHardwareDevice = 0x82000005,
    ErrorHardwareNotCompatible = 0x82000006,
    ErrorNoWindowedHardware = 0x82000007,
    ErrorNoDesktopHardware = 0x82000008,
    ErrorNoHardwareForMode = 0x82000009,
    ErrorNonZeroRefCount = 0x8200000a,
    ErrorMediaNotFound = 0x8200000b,
    ErrorResetFailed = 0x8200000c,
    ErrorNullRefDevice = 0x8200000d,
    ErrorFileNotFound = 0x80070002,
    ErrorOutOfMemory = 0x8007000e,
    ErrorOutOfVideoMemory = 0x8876017c,
    ErrorDriverInternal = 0x88760827,
};

enum ERROR_KIND : int32 { ErrorWarning = 0, ErrorFatal = 1, ErrorSwitchedToRef = 2 };

// The text shown for a code.
const char* ErrorText(uint32 code);

// The sentence appended when the library falls back to the reference rasterizer.
extern const char ErrorRefSentence[];

// Room for the longest text plus the appended sentence.
inline constexpr int ErrorTextSize = 1024;

// The whole text of a report of this kind into out (ErrorTextSize bytes).
void ErrorTextCompose(uint32 code, int32 kind, char* out);

// A driver-internal error is always reported as fatal.
inline bool ErrorIsFatal(uint32 code, int32 kind) { return kind == ErrorFatal || code == ErrorDriverInternal; }

}  // namespace QKL
