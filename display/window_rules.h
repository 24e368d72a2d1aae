// Window arithmetic of the game window, kept apart from the window procedure
// so it can be checked without a window.
#pragma once
#include "core/qk_types.h"

namespace QKL {

// Outer height that keeps the client area at 16:9 for an outer width, from
// the frame the window really has (outer size minus client size): 1280 wide
// inside gives 720 inside on any frame.
int32 WindowHeight16x9(int32 outerWidth, int32 frameWidth, int32 frameHeight);

// The same from frame sizes assumed per Windows version class (WinVer), for
// a window whose frame cannot be measured (minimised: no client area). On a
// frame of other sizes (Wine's is 8 wide and 46 high) the client area is off
// 16:9: 1288 outer gives 727 inside.
int32 WindowHeight16x9(int32 outerWidth, int32 winVer);

// A mouse coordinate from a message's 16-bit word. Positions left of or above
// the client area arrive as large unsigned words; anything above 10000 is
// taken as negative by subtracting 65535.
int32 MouseCoordinate(uint32 word);

}  // namespace QKL
