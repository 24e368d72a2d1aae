// Object instances: one loaded model placed in the world.
#pragma once
#include "anim/math3d.h"
#include "core/qk_types.h"

namespace QKL {

inline constexpr int32 ObjectSlots = 512;

// A plain public record: hosts get a pointer from ObjectInit and write its
// members directly.
class OBJECT {
public:
    virtual ~OBJECT() = default;
    // Two operations a derived object may fill; the library never calls them.
    virtual void Update() {}
    virtual void Draw() {}

    uint8 InUse = 0;
    uint8 Visible = 1;
    int32 Number = -1;           // the object's own slot number
    int32 Model = 0;             // the model slot it shows (set to Number by ObjectInit)
    float Position[3] = {0, 0, 0};
    float Angle[3] = {0, 0, 0};  // degrees: [0] about Y, [1] about X, [2] about Z (sign reversed)
    float Quaternion[4] = {0, 0, 0, 1};
    float Scale[3] = {1, 1, 1};
    // Set at construction and otherwise left alone by the library.
    uint8 Reserved1 = 0;
    float Reserved2[3] = {0, 0, 0};
    int32 Reserved3 = -1;
    int32 Reserved4 = -1;
    uint8 Reserved5 = 1;
    float Reserved6 = 0;
};

// The side record of the object with the same number.
struct OBJECT_WORLD {
    uint8 Reserved;
    uint8 QuaternionMode;  // 0: World from Angle; 1: from Quaternion
    MATRIX World;
};

// The world matrix of an object, from its members.
void ObjectWorldBuild(const OBJECT& object, OBJECT_WORLD& world);

}  // namespace QKL
