// Sound on the real DirectSound device, judged by what reaches the ALSA
// file sink: the captured samples, never their timing.
#include <gtest/gtest.h>

#include <string>

#include "tests/win/harness.h"
#include "tests/win/sound_capture.h"
#include "tools/qkp_write.h"
#include "tools/wav_write.h"

namespace {

using namespace QKL;

const double Tones[8] = {500, 800, 1100, 1400, 1700, 2000, 2300, 2600};

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        Harness::LibReset();
        if (SoundCapture::FilePath().empty()) GTEST_SKIP() << "sound is not captured here";
    }
};

TEST_F(Sound, EighthPlayCutsOffTheOldest) {
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(FileBytesWrite(("tone" + std::to_string(i + 1) + ".wav").c_str(), WavTone(Tones[i], 0.3, 22050, 0.1)));
    std::vector<std::vector<float>> amplitudes(8);
    Harness::Hooks().Setup = [&] {
        ASSERT_NE(QK.SoundDevice.DirectSound, nullptr);
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(QK.SoundLoad(i + 1, ("tone" + std::to_string(i + 1) + ".wav").c_str()));
        const long before = SoundCapture::FileSize();
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(QK.SoundPlay(i + 1));
        // A second of output covers every tone with room to spare.
        const std::vector<float> left = SoundCapture::LeftFrom(before, 48000 * 8);
        for (int i = 0; i < 8; ++i) amplitudes[i] = SoundCapture::ToneAmplitudes(left, Tones[i]);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
    // 0.3 s is 15 windows of 20 ms; a tone that played whole fills at least 13.
    for (int i = 1; i < 8; ++i) EXPECT_GE(SoundCapture::WindowsWith(amplitudes[i], 0.04f), 13) << "tone " << i + 1;
    EXPECT_LE(SoundCapture::WindowsWith(amplitudes[0], 0.04f), 3) << "tone 1 is cut off by the eighth play";
}

// An odd-sized chunk before the samples, with its pad byte (as real writers
// add it) and without (as some leave it out): both files are heard whole,
// as the plain one is.
TEST_F(Sound, FilesWithAnOddChunkBeforeTheSamplesAreHeard) {
    struct CASE {
        const char* Name;
        double Tone;
        int Odd;  // 0: no odd chunk, 1: padded, 2: unpadded
    } cases[] = {{"plain.wav", 800, 0}, {"padded.wav", 1400, 1}, {"unpadded.wav", 2000, 2}};
    for (const CASE& c : cases) {
        const std::vector<uint8> tone = WavTone(c.Tone, 0.3, 22050, 0.1);
        const std::vector<uint8> samples(tone.begin() + 44, tone.end());  // past the 44-byte header WavTone writes
        std::vector<WAV_CHUNK> chunks = {{"fmt ", WavFormatBody(1, 1, 22050, 16)}};
        if (c.Odd) chunks.push_back({"junk", {'a', 'b', 'c'}, -1, c.Odd == 1});
        chunks.push_back({"data", samples});
        ASSERT_TRUE(FileBytesWrite(c.Name, WavWrite(chunks)));
    }
    std::vector<std::vector<float>> amplitudes(3);
    Harness::Hooks().Setup = [&] {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(QK.SoundLoad(i + 1, cases[i].Name));
            EXPECT_EQ(QK.Sound.Loaded[i + 1], 1) << cases[i].Name;
        }
        const long before = SoundCapture::FileSize();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(QK.SoundPlay(i + 1)) << cases[i].Name;
        const std::vector<float> left = SoundCapture::LeftFrom(before, 48000 * 8);
        for (int i = 0; i < 3; ++i) amplitudes[i] = SoundCapture::ToneAmplitudes(left, cases[i].Tone);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
    // 0.3 s is 15 windows of 20 ms; a tone that played whole fills at least 13.
    for (int i = 0; i < 3; ++i) EXPECT_GE(SoundCapture::WindowsWith(amplitudes[i], 0.04f), 13) << cases[i].Name;
}

TEST_F(Sound, SlotsAndFilesThatGiveNoSound) {
    ASSERT_TRUE(FileBytesWrite("tone.wav", WavTone(440, 0.05)));
    ASSERT_TRUE(FileBytesWrite("nodata.wav", WavWrite({{"fmt ", WavFormatBody(1, 1, 8000, 8)}})));
    // Samples in a format no sound buffer takes: no channels.
    ASSERT_TRUE(FileBytesWrite("nochannels.wav",
                               WavWrite({{"fmt ", WavFormatBody(1, 0, 8000, 8)}, {"data", std::vector<uint8>(800, 128)}})));
    Harness::Hooks().Setup = [] {
        EXPECT_FALSE(QK.SoundLoad(100, "tone.wav"));
        EXPECT_FALSE(QK.SoundLoad(-1, "tone.wav"));
        EXPECT_TRUE(QK.SoundLoad(99, "tone.wav"));
        EXPECT_EQ(QK.Sound.Loaded[99], 1);
        EXPECT_TRUE(QK.SoundPlay(99));
        EXPECT_FALSE(QK.SoundPlay(100));
        // A file without samples, or none at all, leaves the slot unloaded
        // and the load says it failed.
        EXPECT_FALSE(QK.SoundLoad(98, "nodata.wav"));
        EXPECT_FALSE(QK.SoundLoad(97, "missing.wav"));
        EXPECT_EQ(QK.Sound.Loaded[98], 0);
        EXPECT_EQ(QK.Sound.Loaded[97], 0);
        EXPECT_FALSE(QK.SoundPlay(98));
        // Loading over a good slot with a bad file empties it.
        EXPECT_FALSE(QK.SoundLoad(99, "nodata.wav"));
        EXPECT_EQ(QK.Sound.Loaded[99], 0);
        EXPECT_FALSE(QK.SoundPlay(99));
        // The device refusing the buffer loses the play, and says so.
        EXPECT_TRUE(QK.SoundLoad(96, "nochannels.wav"));
        EXPECT_FALSE(QK.SoundPlay(96));
        // Without a device loading succeeds and does nothing.
        IDirectSound* device = QK.SoundDevice.DirectSound;
        QK.SoundDevice.DirectSound = nullptr;
        EXPECT_TRUE(QK.SoundLoad(5, "tone.wav"));
        EXPECT_EQ(QK.Sound.Loaded[5], 0);
        EXPECT_FALSE(QK.SoundPlay(5));
        QK.SoundDevice.DirectSound = device;
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

}  // namespace
