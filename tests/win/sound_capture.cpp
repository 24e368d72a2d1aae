/*
 * Reads back the raw audio in the sink's file and reduces it to numbers a test can compare. A
 * caller notes FileSize before playing, LeftFrom turns the bytes after that offset into samples,
 * and ToneAmplitudes turns those into window amplitudes for WindowsWith or Onsets. No state is
 * kept between calls.
 */
#include "tests/win/sound_capture.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SoundCapture {

std::string FilePath() {
    const char* config = std::getenv("ALSA_CONFIG_PATH");
    if (!config || !*config) return "";
    // The sink's file lies beside the ALSA configuration: /tmp/a/asound.conf gives
    // Z:/tmp/a/out.raw.
    std::string path = std::string("Z:") + config;
    const size_t slash = path.find_last_of('/');
    return path.substr(0, slash + 1) + "out.raw";
}

long FileSize() {
    FILE* file = std::fopen(FilePath().c_str(), "rb");
    if (!file) return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return size;
}

std::vector<float> LeftFrom(long offset, long bytes, int timeoutMs) {
    // A frame is two 4-byte floats, so 1003 becomes 1000; an unaligned start would mix bytes of
    // neighbouring samples.
    offset -= offset % 8;
    const DWORD start = GetTickCount();
    while (FileSize() < offset + bytes && GetTickCount() - start < static_cast<DWORD>(timeoutMs)) Sleep(20);
    std::vector<float> left;
    FILE* file = std::fopen(FilePath().c_str(), "rb");
    if (!file) return left;
    std::fseek(file, offset, SEEK_SET);
    float frame[2];
    // After a timeout the file may end early, and the result is then shorter than bytes / 8.
    while (left.size() * 8 < static_cast<size_t>(bytes) && std::fread(frame, sizeof frame, 1, file) == 1)
        left.push_back(frame[0]);
    std::fclose(file);
    return left;
}

std::vector<float> ToneAmplitudes(const std::vector<float>& left, double frequency, int windowFrames) {
    std::vector<float> out;
    const double pi = 3.14159265358979323846;
    for (size_t start = 0; start + windowFrames <= left.size(); start += windowFrames) {
        double re = 0, im = 0, weight = 0;
        for (int i = 0; i < windowFrames; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * pi * i / windowFrames);
            const double phase = 2 * pi * frequency * i / 48000.0;
            re += w * left[start + i] * std::cos(phase);
            im -= w * left[start + i] * std::sin(phase);
            weight += w;
        }
        // Dividing by the summed weights undoes the taper, and the 2 makes up for the half of a
        // real sine that lies at the negative frequency.
        out.push_back(static_cast<float>(2 * std::sqrt(re * re + im * im) / weight));
    }
    return out;
}

int WindowsWith(const std::vector<float>& amplitudes, float threshold) {
    int n = 0;
    for (float a : amplitudes) n += a > threshold;
    return n;
}

std::vector<int> Onsets(const std::vector<float>& amplitudes, float threshold) {
    std::vector<int> onsets;
    bool on = false;
    for (size_t i = 0; i < amplitudes.size(); ++i) {
        const bool now = amplitudes[i] > threshold;
        if (now && !on) onsets.push_back(static_cast<int>(i));
        on = now;
    }
    return onsets;
}

}  // namespace SoundCapture
