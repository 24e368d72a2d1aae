// Window arithmetic of the game window, kept apart from the window procedure
// so it can be checked without a window.
#pragma once
#include "core/qk_types.h"

namespace QKL {

// Outer height that keeps the client area at 16:9 for an outer width; the
// frame sizes differ by Windows version class (WinVer).
int32 WindowHeight16x9(int32 outerWidth, int32 winVer);

// A mouse coordinate from a message's 16-bit word. Positions left of or above
// the client area arrive as large unsigned words; anything above 10000 is
// taken as negative by subtracting 65535.
int32 MouseCoordinate(uint32 word);

}  // namespace QKL
