// Object slots and their world matrices.
#include <gtest/gtest.h>

#include "core/lib_core.h"
#include "core/native/platform_record.h"

namespace {

using namespace QKL;

// Every test starts with a fresh library and an emptied platform record, so message counts can be
// compared exactly. Tests set an object's members and use Place to see where the resulting world
// matrix takes a point.
class Objects : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformRecord::Reset();
        lib.reset(new LIB_CORE());
    }
    // Rebuilds the matrix first, because setting angles, scale or position does not by itself
    // change World.
    vec3 Place(int n, vec3 p) {
        lib->ObjectWorldUpdate(n);
        vec3 out;
        VectorTransform(&out, p.x, p.y, p.z, lib->ObjectWorlds[n]->World);
        return out;
    }
    std::unique_ptr<LIB_CORE> lib;
};

void ExpectNear(vec3 a, vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Slots run from 0 to 511; each number outside gives null and one message.
TEST_F(Objects, SlotRangeAndDefaults) {
    EXPECT_EQ(lib->ObjectInit(512), nullptr);
    EXPECT_EQ(lib->ObjectInit(-1), nullptr);
    ASSERT_EQ(PlatformRecord::State().Messages.size(), 2u);
    EXPECT_EQ(PlatformRecord::State().Messages[0], "ObjectInit(512) 最大数を超えました。");
    OBJECT* o = lib->ObjectInit(511);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Number, 511);
    EXPECT_EQ(o->Model, 511);
    EXPECT_EQ(o->InUse, 1);
    EXPECT_EQ(o->Quaternion[3], 1.0f);
    EXPECT_EQ(o->Scale[1], 1.0f);
    EXPECT_EQ(o->Reserved3, -1);
    EXPECT_EQ(lib->ObjectWorlds[511]->World.m[0], 0.0f);  // zero until the first pass
}

TEST_F(Objects, SettersRefuseNullAndReinitForgetsQuaternionMode) {
    EXPECT_FALSE(LIB_CORE::ObjectPositionSet(nullptr, 1, 2, 3));
    EXPECT_FALSE(lib->ObjectQuaternionSet(nullptr, 0, 0, 0, 1));
    EXPECT_FALSE(LIB_CORE::ObjectScaleSet(nullptr, 1, 1, 1));
    OBJECT* o = lib->ObjectInit(3);
    EXPECT_TRUE(lib->ObjectQuaternionSet(o, 0, 0.70710678f, 0, 0.70710678f));
    // This quaternion takes x to +z, while Angle[0] = 90 takes it to -z. The sign therefore tells
    // which of the two modes built the matrix.
    ExpectNear(Place(3, {1, 0, 0}), {0, 0, 1});
    o = lib->ObjectInit(3);
    o->Angle[0] = 90;
    ExpectNear(Place(3, {1, 0, 0}), {0, 0, -1});  // back to the angles
}

TEST_F(Objects, EulerAnglesTurnInTheirOrder) {
    struct CASE { float Angle[3]; vec3 In, Out; };
    // The first three rows show one axis each: Angle[0] turns about y, Angle[1] about x, Angle[2]
    // about z. The last fixes the order: x first takes (0, 1, 0) to (0, 0, 1), then y takes that
    // to (1, 0, 0). The other way round would end at (0, 0, 1).
    const CASE cases[] = {
        {{90, 0, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 90, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 90}, {1, 0, 0}, {0, -1, 0}},
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const CASE& c : cases) {
        OBJECT* o = lib->ObjectInit(0);
        std::copy(c.Angle, c.Angle + 3, o->Angle);
        ExpectNear(Place(0, c.In), c.Out);
    }
    OBJECT* o = lib->ObjectInit(0);
    o->Angle[0] = o->Angle[1] = 90;
    LIB_CORE::ObjectScaleSet(o, 2, 2, 2);
    LIB_CORE::ObjectPositionSet(o, 1, 2, 3);
    // Scale, rotation, then position: (0, 2, 0) turns to (2, 0, 0) and moves to (3, 2, 3). The
    // position itself is not scaled.
    ExpectNear(Place(0, {0, 1, 0}), {3, 2, 3});
}

TEST_F(Objects, QuaternionModeNormalisesACopy) {
    OBJECT* o = lib->ObjectInit(1);
    lib->ObjectQuaternionSet(o, 0, 0, 0.70710678f, 0.70710678f);
    ExpectNear(Place(1, {1, 0, 0}), {0, -1, 0});
    lib->ObjectQuaternionSet(o, 0, 0, 0, 0);
    ExpectNear(Place(1, {1, 2, 3}), {1, 2, 3});  // no rotation at all
    lib->ObjectQuaternionSet(o, 0, 0, 1.41421356f, 1.41421356f);  // length 2
    // The comma runs the update before World is read. The matrix is copied, since the next update
    // writes to the same object.
    const MATRIX doubled = (lib->ObjectWorldUpdate(1), lib->ObjectWorlds[1]->World);
    lib->ObjectQuaternionSet(o, 0, 0, 0.70710678f, 0.70710678f);
    const MATRIX unit = (lib->ObjectWorldUpdate(1), lib->ObjectWorlds[1]->World);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(doubled.m[i], unit.m[i], 1e-6f);
    // Written again because the unit quaternion replaced it. The exact comparison below would fail
    // if the update normalised the member in place.
    lib->ObjectQuaternionSet(o, 0, 0, 1.41421356f, 1.41421356f);
    lib->ObjectWorldUpdate(1);
    EXPECT_EQ(o->Quaternion[2], 1.41421356f);  // the member keeps what was written
}

// An update of an empty slot or of a number outside the table builds no
// world at all: not one for the slot, not one of its neighbours or of the
// first and last slot a clamp would land on.
TEST_F(Objects, UpdateOfAnEmptySlotDoesNothing) {
    const int32 filled[] = {0, 6, 8, 511};
    for (int32 n : filled) {
        OBJECT* o = lib->ObjectInit(n);
        ASSERT_NE(o, nullptr);
        o->Position[0] = static_cast<float>(n + 1);
    }
    const std::size_t logged = PlatformRecord::State().Log.size();
    for (int32 n : {7, -3, -1, 512, 600}) lib->ObjectWorldUpdate(n);
    EXPECT_EQ(lib->Objects[7], nullptr);
    EXPECT_EQ(lib->ObjectWorlds[7], nullptr);
    for (int32 n : filled) {
        SCOPED_TRACE(n);
        // Worlds are zero until their own object's first pass.
        for (float e : lib->ObjectWorlds[n]->World.m) EXPECT_EQ(e, 0.0f);
        EXPECT_EQ(lib->Objects[n]->Position[0], static_cast<float>(n + 1));
        EXPECT_EQ(lib->Objects[n]->Number, n);
    }
    EXPECT_TRUE(PlatformRecord::State().Messages.empty());
    EXPECT_EQ(PlatformRecord::State().Log.size(), logged);
    // The filled slots still update as their own.
    ExpectNear(Place(8, {0, 0, 0}), {9, 0, 0});
}

}  // namespace
