// What the sound device played, read back from the project's ALSA file sink
// (float32 stereo at 48 kHz, written as Wine mixes; faster than real time).
#pragma once
#include <string>
#include <vector>

namespace SoundCapture {

// The sink's file as a Windows path; empty when sound is not captured.
std::string FilePath();
// Bytes in the sink's file now.
long FileSize();
// Waits (up to timeoutMs) until the file holds at least bytes, then returns
// the left channel of the samples from offset on.
std::vector<float> LeftFrom(long offset, long bytes, int timeoutMs = 8000);
// Per window of windowFrames samples: the amplitude of a tone of frequency
// (Hann-windowed single-bin transform at 48 kHz).
std::vector<float> ToneAmplitudes(const std::vector<float>& left, double frequency, int windowFrames = 960);
// Windows in which the tone's amplitude exceeds threshold.
int WindowsWith(const std::vector<float>& amplitudes, float threshold);
// Starts of the runs of windows above threshold.
std::vector<int> Onsets(const std::vector<float>& amplitudes, float threshold);

}  // namespace SoundCapture
