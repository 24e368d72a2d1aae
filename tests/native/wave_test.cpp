// The WAV reader: the real sample files as a regression table, and written
// files for each rule of the chunk walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/file_bytes.h"
#include "fuzz_shake.h"
#include "lib_fixture.h"
#include "sound/wave.h"
#include "tools/qkp_write.h"
#include "tools/sha256.h"
#include "tools/wav_write.h"

namespace {

using namespace QKL;

// The values climb from `first`, so a test that gives its chunk a start of its own can tell from
// the first sample which chunk was read: Bytes(4, 20) is 20, 21, 22, 23.
std::vector<uint8> Bytes(int n, uint8 first = 1) {
    std::vector<uint8> out(n);
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8>(first + i);
    return out;
}

TEST(Wave, RealSamplesMatchTheRegressionTable) {
    std::ifstream table(QKL_TEST_DATA "/wav_samples.tsv");
    ASSERT_TRUE(table.good());
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        // Columns are split at white space, so a file name in the table cannot hold a blank. The
        // numbers stay text and are compared with std::to_string, so they must be plain decimals
        // without leading zeros. A refused file needs only its first two columns, as the rest are
        // not looked at.
        std::string name, ok, tag, channels, rate, bits, block, found, claimed, digest;
        fields >> name >> ok >> tag >> channels >> rate >> bits >> block >> found >> claimed >> digest;
        FILE_BYTES bytes;
        ASSERT_TRUE(FileBytesRead((std::string(QKL_SHARED_TESTDATA "/wav/") + name).c_str(), bytes)) << name;
        WAVE wave;
        WAVE_REPORT report;
        const bool read = WaveParse(bytes.Data, bytes.Size, wave, &report);
        // Stops the whole test on a mismatch, since the values below mean nothing when the outcome
        // differs. Refusal is null when a file was read that the table has as refused, hence the
        // choice in the message.
        ASSERT_EQ(read, ok == "1") << name << ": " << (report.Refusal ? report.Refusal : "");
        ++checked;
        if (!read) continue;
        EXPECT_EQ(wave.FormatTag, 1) << name;  // handed to the device as PCM whatever the file says
        EXPECT_EQ(wave.ExtraSize, 0) << name;
        EXPECT_EQ(std::to_string(report.FileFormatTag), tag) << name;
        EXPECT_EQ(std::to_string(wave.Channels), channels) << name;
        EXPECT_EQ(std::to_string(wave.SamplesPerSec), rate) << name;
        EXPECT_EQ(std::to_string(wave.BitsPerSample), bits) << name;
        EXPECT_EQ(std::to_string(wave.BlockAlign), block) << name;
        // `found` is the number of sample bytes kept and `claimed` the size in the chunk's header;
        // they differ where a file ends before its data chunk should.
        EXPECT_EQ(std::to_string(wave.DataSize), found) << name;
        EXPECT_EQ(std::to_string(report.DataClaimed), claimed) << name;
        SHA256 sha;
        sha.Add(wave.Data.get(), wave.DataSize);
        EXPECT_EQ(sha.HexFinish(), digest) << name;
    }
    // Refused files count too. Without this a table that lost its rows would pass with nothing
    // checked.
    EXPECT_EQ(checked, 14);
}

// One case of the chunk walk: the chunks written, and what the reader must make of them.
struct WALK_CASE {
    const char* Name;
    std::vector<WAV_CHUNK> Chunks;
    bool Read;
    uint32 DataSize;
    // Looked at only when Read is true; refused cases put 0 here.
    uint8 FirstSample;
};

TEST(Wave, ChunkWalk) {
    const std::vector<uint8> fmt = WavFormatBody(1, 1, 8000, 8);
    const std::vector<uint8> shortFmt(fmt.begin(), fmt.begin() + 14);
    // One byte more makes the body's length odd, so a pad byte is due after the format chunk
    // itself.
    std::vector<uint8> oddFmt = fmt;
    oddFmt.push_back(0);
    // After a chunk's name and bytes may come the size its header claims and whether a pad byte is
    // written. The "printable pad byte" case claims 3 of its 4 bytes, so 'Z' lands where the pad
    // belongs. The claim 0xfffffff0 is 16 short of 2^32: added to a position in 32 bits it would
    // wrap round to a place inside the file, and the walk must refuse it instead.
    const WALK_CASE cases[] = {
        {"plain", {{"fmt ", fmt}, {"data", Bytes(6, 10)}}, true, 6, 10},
        {"chunk between format and data", {{"fmt ", fmt}, {"LIST", Bytes(9)}, {"data", Bytes(4, 20)}}, true, 4, 20},
        // The pad byte after an odd chunk is skipped: the data chunk is found.
        {"odd chunk before data", {{"fmt ", fmt}, {"junk", Bytes(3)}, {"data", Bytes(5, 30)}}, true, 5, 30},
        // A writer that left the pad byte out: the identifier starts a byte early.
        {"odd chunk before data, unpadded", {{"fmt ", fmt}, {"junk", Bytes(3), -1, false}, {"data", Bytes(5, 30)}}, true, 5, 30},
        {"odd format chunk, unpadded", {{"fmt ", oddFmt, -1, false}, {"data", Bytes(4, 60)}}, true, 4, 60},
        // A pad byte that is itself printable does not pull the walk off the padded place.
        {"printable pad byte", {{"fmt ", fmt}, {"junk", {'a', 'b', 'c', 'Z'}, 3, false}, {"data", Bytes(5, 70)}}, true, 5, 70},
        {"fourth byte of fmt not compared", {{"fmtX", fmt}, {"data", Bytes(2, 40)}}, true, 2, 40},
        {"data claims more than the file", {{"fmt ", fmt}, {"data", Bytes(7, 50), 1000, false}}, true, 7, 50},
        {"format chunk of 14 bytes", {{"fmt ", shortFmt}, {"data", Bytes(4)}}, false, 0, 0},
        {"no data chunk", {{"fmt ", fmt}, {"LIST", Bytes(8)}}, false, 0, 0},
        {"no format chunk", {{"data", Bytes(8)}}, false, 0, 0},
        {"chunk claiming past the end", {{"fmt ", fmt}, {"junk", Bytes(4), 0xfffffff0u}, {"data", Bytes(4)}}, false, 0, 0},
        {"empty data", {{"fmt ", fmt}, {"data", {}}}, false, 0, 0},
    };
    for (const WALK_CASE& c : cases) {
        const std::vector<uint8> file = WavWrite(c.Chunks);
        WAVE wave;
        WAVE_REPORT report;
        EXPECT_EQ(WaveParse(file.data(), file.size(), wave, &report), c.Read) << c.Name;
        // Holds for refusals as well: the record then has size 0 and no samples, even where a
        // format chunk had been found.
        EXPECT_EQ(wave.DataSize, c.DataSize) << c.Name;
        EXPECT_EQ(wave.Data != nullptr, c.Read) << c.Name;
        // The expectation above does not stop the test, so the pointer is checked again before it
        // is used.
        if (c.Read && wave.Data) {
            EXPECT_EQ(wave.Data[0], c.FirstSample) << c.Name;
        }
        if (!c.Read) {
            EXPECT_NE(report.Refusal, nullptr) << c.Name;
        }
    }
}

TEST(Wave, FloatFormatIsHandedOnAsPcmWithTheFileValues) {
    const std::vector<uint8> file = WavWrite({{"fmt ", WavFormatBody(3, 2, 44100, 32)}, {"data", Bytes(16)}});
    WAVE wave;
    ASSERT_TRUE(WaveParse(file.data(), file.size(), wave));
    EXPECT_EQ(wave.FormatTag, 1);
    EXPECT_EQ(wave.Channels, 2);
    EXPECT_EQ(wave.SamplesPerSec, 44100u);
    // 2 channels of 32 bits make a block of 8 bytes, and 44100 blocks a second give the byte rate.
    EXPECT_EQ(wave.AvgBytesPerSec, 44100u * 8);
    EXPECT_EQ(wave.BlockAlign, 8);
    EXPECT_EQ(wave.BitsPerSample, 32);
}

TEST(Wave, NotRiffWaveAndEveryCutOfAFileAreRefusedOrClamped) {
    const std::vector<uint8> file = WavTone(440, 0.01);
    for (std::size_t at : {0, 8}) {
        std::vector<uint8> copy = file;
        // Changes the last letter of "RIFF" (byte 3) or of "WAVE" (byte 11), so comparing only the
        // first three letters would not be enough.
        copy[at + 3] = 'X';
        WAVE wave;
        EXPECT_FALSE(WaveParse(copy.data(), copy.size(), wave)) << at;
    }
    // Every prefix reads without running past it; from the data chunk's
    // header on it gives the samples present.
    for (std::size_t size = 0; size <= file.size(); ++size) {
        WAVE wave;
        const bool read = WaveParse(file.data(), size, wave);
        // The samples start at byte 44: 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of
        // data header. At 44 exactly the data is empty, which is refused; at 45 one byte is read,
        // though the header still claims them all.
        EXPECT_EQ(read, size > 44) << size;
        if (read) {
            EXPECT_EQ(wave.DataSize, size - 44);
        }
    }
}

class WaveRead : public LIB_FIXTURE {};

TEST_F(WaveRead, MissingFileLeavesTheRecordEmpty) {
    WAVE wave;
    // Filled beforehand, so the test shows that a failed read clears what the record held and does
    // not just leave a new one untouched.
    wave.Data.reset(new uint8[4]);
    wave.DataSize = 4;
    EXPECT_FALSE(lib->WaveRead(wave, "no such file.wav"));
    EXPECT_EQ(wave.Data, nullptr);
    EXPECT_EQ(wave.DataSize, 0u);
}

TEST_F(WaveRead, ReadsAWrittenFile) {
    const std::string path = std::string(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp/") + "tone.wav";
    ASSERT_TRUE(FileBytesWrite(path.c_str(), WavTone(440, 0.1, 8000)));
    WAVE wave;
    ASSERT_TRUE(lib->WaveRead(wave, path.c_str()));
    // 0.1 s at 8000 samples a second is 800 samples of 2 bytes.
    EXPECT_EQ(wave.DataSize, 1600u);
    EXPECT_EQ(wave.SamplesPerSec, 8000u);
}

TEST(SoundSlots, ChannelsTurnFromTwoToSevenThenOne) {
    SOUND_SLOTS slots;
    std::vector<int32> seen;
    // Nine calls go past the full turn of seven, so both the step from 7 to 1 and the one from 1
    // back to 2 are seen.
    for (int i = 0; i < 9; ++i) seen.push_back(slots.ChannelNext());
    EXPECT_EQ(seen, (std::vector<int32>{2, 3, 4, 5, 6, 7, 1, 2, 3}));
}

extern "C" int QKL_FuzzWav(const uint8_t* data, size_t size);

TEST(FuzzSmoke, WavSeedsTruncationsAndFlips) {
    // A fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937 random(20080218);
    // The second seed has an odd LIST chunk before its data, which takes the shaken files through
    // the pad byte rule, and 3 data bytes where a block is 2, so the last block is cut.
    const std::vector<std::vector<uint8>> seeds = {
        WavTone(440, 0.01, 8000),
        WavWrite({{"fmt ", WavFormatBody(1, 2, 8000, 8)}, {"LIST", Bytes(3)}, {"data", Bytes(3)}})};
    for (const std::vector<uint8>& seed : seeds) SeedShake(QKL_FuzzWav, seed, random);
}

}  // namespace
