// The movie window: an MCI video window laid over the whole game window.
#pragma once
#include <windows.h>

#include "core/qk_types.h"

namespace QKL {

// Posted to the game window when the movie window reported its stop.
inline constexpr UINT MovieEndMessage = WM_APP + 0x516;

struct MOVIE {
    HWND Window = nullptr;  // null once closed
    char File[256] = {};    // the file last started, for a looping restart
    uint8 Loop = 0;         // 1: restart when it stops
    uint8 Playing = 0;      // 1 while a video plays: no animation, no rendering
    bool Starting = false;  // inside MoviePlay: the opening's own mode changes are not an end
};

class SCENE_HOST;
// The platform operations of scene scripts, for LIB_CORE::Scene.Host.
SCENE_HOST* SceneHostWin32();

}  // namespace QKL
