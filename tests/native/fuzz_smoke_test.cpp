// A few seconds of the fuzz entries inside the test run (fuzz_shake.h).
// Long runs are make fuzz.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <random>

#include "fuzz_shake.h"
#include "tools/anim2d_write.h"
#include "tools/image_write.h"
#include "tools/import_write.h"
#include "tools/qkp_write.h"
#include "tools/rok_write.h"
#include "tools/x_write.h"

// Builds small valid inputs for the file readers, with the writer tools or from real files, and
// drives the matching fuzz entry with their truncations and bit flips through SeedShake. The
// entries are declared here by hand with C linkage and one common signature, so that each fits
// FUZZ_ENTRY. What an entry returns is ignored: a broken invariant shows only through the handler
// that FUZZ_FAILURES installs while it lives. Each shaking test owns a generator with a fixed
// seed, so its flips repeat from run to run and do not depend on which other tests ran.
extern "C" int QKL_FuzzQkp(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzQki(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzPsd(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzFx(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzQkb(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzQka(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzMqo(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzDxf(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzRok(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzLwo(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzMx(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzX(const uint8_t* data, size_t size);
extern "C" int QKL_FuzzPolygon(const uint8_t* data, size_t size);

namespace {

using namespace QKL;

// A broken invariant is reported as a failure of the test, not an abort of
// the whole test binary.
TEST(FuzzSmoke, BrokenInvariantsAreTestFailures) {
    // Must be alive before FuzzBroken is called, since it swaps the aborting handler for the
    // recording one. Its constructor also sets the count to zero, which the check for exactly 1
    // below relies on.
    FUZZ_FAILURES failures;
    // The macro catches the expected failure, so the test itself passes; the text needs only to be
    // a substring of the message.
    EXPECT_NONFATAL_FAILURE(FuzzBroken("QKL_FuzzTest", "count <= limit"), "QKL_FuzzTest: broken invariant count <= limit");
    EXPECT_EQ(FUZZ_FAILURES::Count(), 1);
}

TEST(FuzzSmoke, QkpSeedsTruncationsAndFlips) {
    // One generator serves all six seeds (three versions of two shapes) and keeps advancing, so
    // adding a seed in the middle changes the flips of those after it.
    std::mt19937 random(20061201);
    for (int32 version : {2004002, 2005000, 2006000})
        for (QKP_DESC d : {QKP_SampleCube(), QKP_SampleBar()}) {
            // The loop variable is a copy, and the version has to be set before QKP_Write turns
            // the description into bytes.
            d.Version = version;
            SeedShake(QKL_FuzzQkp, QKP_Write(d), random);
        }
}

TEST(FuzzSmoke, Anim2DSeedsTruncationsAndFlips) {
    std::mt19937 random(20040200);
    for (int32 version : {2004000, 2004020}) {
        QKB_DESC d = QKB_SampleStrip("strip.png");
        d.Version = version;
        SeedShake(QKL_FuzzQkb, QKB_Write(d), random);
    }
    for (int32 version : {2003000, 2004000, 2004050}) {
        QKA_DESC d = QKA_SamplePair("a.png", "b.png");
        d.Version = version;
        SeedShake(QKL_FuzzQka, QKA_Write(d), random);
    }
}

TEST(FuzzSmoke, ImageSeedsTruncationsAndFlips) {
    std::mt19937 random(20080217);
    // 60 bytes are four for each of the 5 x 3 pixels.
    SeedShake(QKL_FuzzQki, QKI_Write(5, 3, std::vector<uint8>(60, 9)), random);
    for (uint16 compression : {0, 1}) {
        PSD_DESC d;
        d.Width = 5;
        d.Height = 3;
        d.Channels = 4;
        d.Compression = compression;
        // Four planes of 15 values, one for each pixel. They hold both runs (5, 5, 5, 5) and a
        // stretch of differing values (1, 2, 3, 4), so run-length coding meets both kinds.
        d.Planes.assign(4, std::vector<uint8>{0, 0, 0, 9, 9, 9, 1, 2, 3, 4, 5, 5, 5, 5, 0});
        SeedShake(QKL_FuzzPsd, PSD_Write(d), random);
    }
}

TEST(FuzzSmoke, EffectSourcesTruncationsAndFlips) {
    std::mt19937 random(20061202);
    for (const char* name : {"Bone", "BumpGround", "BumpMap", "HLSL_2D", "Reflection"}) {
        std::ifstream in(std::string(QKL_SOURCE_DIR) + "/data/System/HLSL/" + name + ".fx", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that does not open gives an empty seed, and SeedShake would then take a remainder
        // by a size of zero when it picks a byte to flip.
        ASSERT_FALSE(seed.empty()) << name;
        SeedShake(QKL_FuzzFx, seed, random);
    }
}

TEST(FuzzSmoke, LightWaveSeedsTruncationsAndFlips) {
    std::mt19937 random(19940519);
    LWO_DESC grid = LWO_SampleGrid(3);
    grid.Polygons[0].Surface = -1;
    grid.Polygons[0].DetailCount = 1;
    SeedShake(QKL_FuzzLwo, LWO_Write(grid), random);
    for (const char* name : {"nangtani_box1.5.lwo", "assimp_ConcavePolygon.lwo"}) {
        std::ifstream in(std::string(QKL_SHARED_TESTDATA) + "/lwo/" + name, std::ios::binary);
        const std::vector<uint8> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(seed.empty()) << name;
        SeedShake(QKL_FuzzLwo, seed, random);
    }
}

TEST(FuzzSmoke, MxSeedsTruncationsAndFlips) {
    std::mt19937 random(20040401);
    MX_DESC d = MX_SampleQuad();
    d.Names = {"a", "", "b"};
    // Appending an element of the vector to itself is allowed even when the vector has to grow.
    d.Faces.push_back(d.Faces[0]);
    d.Faces[1].Texture = 2;
    d.Faces[1].Material = 2;
    SeedShake(QKL_FuzzMx, MX_Write(d), random);
}

TEST(FuzzSmoke, PolygonOutlinesTruncationsAndFlips) {
    std::mt19937 random(20270102);
    // A star and a ring joined to its hole by a bridge, in a tilted plane.
    std::vector<vec3> star, ring;
    // Ten corners 36 degrees apart with radius 1 and 0.4 in turn make a five-pointed star; y is
    // half of z throughout, which tilts its plane.
    for (int32 k = 0; k < 10; ++k) {
        const float r = k % 2 ? 0.4f : 1.0f;
        star.push_back(vec3{r * std::cos(0.6283185f * k), 0.5f * r * std::sin(0.6283185f * k), r * std::sin(0.6283185f * k)});
    }
    // 13 points at 30 degree steps, so the last lies on the first and closes the outer circle
    // before the outline crosses to the hole.
    for (int32 k = 0; k <= 12; ++k) ring.push_back(vec3{std::cos(0.5235988f * k), std::sin(0.5235988f * k), 2});
    // The negative angle runs the hole the other way round. The step from (1, 0, 2) to (0.7, 0, 2)
    // is the bridge, and closing the outline goes back over it.
    for (int32 k = 0; k <= 12; ++k) ring.push_back(vec3{0.7f * std::cos(-0.5235988f * k), 0.7f * std::sin(-0.5235988f * k), 2});
    for (const std::vector<vec3>* points : {&star, &ring}) {
        // The entry gets the raw bytes of the points, so truncations also end in the middle of a
        // point.
        std::vector<uint8> seed(points->size() * sizeof(vec3));
        std::memcpy(seed.data(), points->data(), seed.size());
        SeedShake(QKL_FuzzPolygon, seed, random);
    }
}

// Gives an empty vector when the file cannot be opened, so callers assert that the seed is not
// empty before shaking it.
std::vector<uint8> FileRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FuzzSmoke, ImporterSeedsTruncationsAndFlips) {
    std::mt19937 random(20061203);
    const std::string shared = std::string(QKL_SOURCE_DIR) + "/../shared/testdata/";
    // The small real files whole; the shaking costs one read per byte.
    for (const char* name : {"mqo/nutti_single_object_with_edge.mqo", "mqo/pymeshio_cube/cube.mqo",
                             "mqo/wertrain_dice/dice.mqo"}) {
        const std::vector<uint8> seed = FileRead(shared + name);
        ASSERT_FALSE(seed.empty()) << name;
        SeedShake(QKL_FuzzMqo, seed, random);
    }
    for (const char* name : {"dxf/assimp_lineTest.dxf", "dxf/jscad_cube.dxf"}) {
        const std::vector<uint8> seed = FileRead(shared + name);
        ASSERT_FALSE(seed.empty()) << name;
        SeedShake(QKL_FuzzDxf, seed, random);
    }
    const std::string rok = ROK_Write(ROK_SampleCube());
    SeedShake(QKL_FuzzRok, std::vector<uint8>(rok.begin(), rok.end()), random);
}

TEST(FuzzSmoke, XSeedsTruncationsAndFlips) {
    std::mt19937 random(20030303);
    // The same quad in five encodings, so text, both binary forms and the two zipped forms are
    // shaken from the same content.
    for (X_FORM form : {X_FORM::Text, X_FORM::Binary, X_FORM::Binary64, X_FORM::TextZip, X_FORM::BinaryZip})
        SeedShake(QKL_FuzzX, X_Write(X_SampleQuad(), form), random);
    const std::string shared = std::string(QKL_SOURCE_DIR) + "/../shared/testdata/x/";
    for (const char* name : {"assimp_test_cube_binary.x", "assimp_test_cube_compressed.x", "assimp_test/test.x"}) {
        const std::vector<uint8> seed = FileRead(shared + name);
        ASSERT_FALSE(seed.empty()) << name;
        SeedShake(QKL_FuzzX, seed, random);
    }
}

}  // namespace
