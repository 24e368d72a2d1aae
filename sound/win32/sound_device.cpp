#include <cstring>

#include "core/win32/qk.h"

namespace QKL {

void LIB::SoundDeviceCreate() {
    if (FAILED(DirectSoundCreate(nullptr, &SoundDevice.DirectSound, nullptr))) {
        SoundDevice.DirectSound = nullptr;
        return;
    }
    SoundDevice.Window = MainWindow;
    SoundDevice.DirectSound->SetCooperativeLevel(MainWindow, DSSCL_NORMAL);
    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_GETCURRENTPOSITION2;
    if (FAILED(SoundDevice.DirectSound->CreateSoundBuffer(&desc, &SoundDevice.Primary, nullptr)))
        SoundDevice.Primary = nullptr;
}

bool LIB::SoundLoad(int32 slot, const char* path) {
    if (static_cast<uint32>(slot) >= static_cast<uint32>(SoundSlots)) return false;
    if (!SoundDevice.DirectSound) return true;
    std::unique_ptr<WAVE> wave(new WAVE());
    WaveRead(*wave, path);
    // Only a wave that holds samples counts as loaded: a play of an empty
    // one would ask the device for a buffer of no bytes.
    // A file that gives no sound is a failed load, not a silent success.
    const bool loaded = wave->Data != nullptr;
    Sound.Loaded[slot] = loaded ? 1 : 0;
    Sound.Waves[slot] = loaded ? std::move(wave) : nullptr;
    return loaded;
}

bool LIB::SoundPlay(int32 slot) {
    if (static_cast<uint32>(slot) >= static_cast<uint32>(SoundSlots) || Sound.Loaded[slot] != 1) return false;
    if (!SoundDevice.DirectSound) return false;
    const WAVE& wave = *Sound.Waves[slot];
    const int32 channel = Sound.ChannelNext();
    IDirectSoundBuffer*& buffer = SoundDevice.Channels[channel];
    if (buffer) {
        buffer->Stop();
        buffer->Release();
        buffer = nullptr;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = wave.FormatTag;
    format.nChannels = wave.Channels;
    format.nSamplesPerSec = wave.SamplesPerSec;
    format.nAvgBytesPerSec = wave.AvgBytesPerSec;
    format.nBlockAlign = wave.BlockAlign;
    format.wBitsPerSample = wave.BitsPerSample;
    format.cbSize = wave.ExtraSize;
    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    // 0x80e8: the sounds keep playing while another window has the focus.
    desc.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    static_assert((DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS) == 0x80e8,
                  "the secondary buffers' flags");
    desc.dwBufferBytes = wave.DataSize;
    desc.lpwfxFormat = &format;
    // A format the device refuses loses the play: silently, but not as a success.
    if (FAILED(SoundDevice.DirectSound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
        buffer = nullptr;
        return false;
    }
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstSize = 0, secondSize = 0;
    if (SUCCEEDED(buffer->Lock(0, wave.DataSize, &first, &firstSize, &second, &secondSize, 0))) {
        const DWORD a = firstSize < wave.DataSize ? firstSize : wave.DataSize;
        if (first) std::memcpy(first, wave.Data.get(), a);
        if (second && secondSize) {
            const DWORD b = secondSize < wave.DataSize - a ? secondSize : wave.DataSize - a;
            std::memcpy(second, wave.Data.get() + a, b);
        }
        buffer->Unlock(first, firstSize, second, secondSize);
    }
    buffer->SetPan(0);
    buffer->SetVolume(0);
    buffer->Stop();
    buffer->SetCurrentPosition(0);
    return SUCCEEDED(buffer->Play(0, 0, 0));
}

}  // namespace QKL
