// The DirectSound side of the sound slots: the device, its primary buffer
// and the buffers of the rotating channels. Nothing here is ever released:
// the device and the last buffer of every channel live until the process ends.
#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "sound/wave.h"

namespace QKL {

struct SOUND_DEVICE {
    IDirectSound* DirectSound = nullptr;  // null: the library runs without sound
    IDirectSoundBuffer* Primary = nullptr;
    HWND Window = nullptr;
    IDirectSoundBuffer* Channels[SoundChannels] = {};
};

}  // namespace QKL
