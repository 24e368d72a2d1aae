// The 512 object slots.
#include <cstdio>
#include <new>

#include "core/lib_core.h"
#include "core/texts.h"

namespace QKL {

OBJECT* LIB_CORE::ObjectInit(int32 n) {
    if (!SlotValid(n, ObjectSlots)) {
        char text[128];
        std::snprintf(text, sizeof text, TextLocal("ObjectInit(%d) 最大数を超えました。"), static_cast<int>(n));
        MessageShow(text);
        return nullptr;
    }
    // The old object goes before the new one is allocated, so a pointer from an earlier call for
    // this slot is dead even if this call then returns null.
    Objects[n].reset();
    ObjectWorlds[n].reset();
    // The per-frame pass needs both records of a filled slot: without memory
    // for either, the slot stays empty.
    std::unique_ptr<OBJECT> object(new (std::nothrow) OBJECT());
    // The parentheses zero the record: QuaternionMode starts at 0, so a new object turns by Angle.
    std::unique_ptr<OBJECT_WORLD> world(new (std::nothrow) OBJECT_WORLD());
    if (!object || !world) return nullptr;
    object->InUse = 1;
    object->Visible = 1;
    object->Number = n;
    object->Model = n;
    Objects[n] = std::move(object);
    ObjectWorlds[n] = std::move(world);
    // The slot keeps ownership; the caller only borrows the pointer.
    return Objects[n].get();
}

bool LIB_CORE::ObjectPositionSet(OBJECT* object, float x, float y, float z) {
    if (!object) return false;
    object->Position[0] = x;
    object->Position[1] = y;
    object->Position[2] = z;
    return true;
}

bool LIB_CORE::ObjectQuaternionSet(OBJECT* object, float x, float y, float z, float w) {
    if (!object) return false;
    object->Quaternion[0] = x;
    object->Quaternion[1] = y;
    object->Quaternion[2] = z;
    object->Quaternion[3] = w;
    // Number is a public member that hosts can overwrite, so it is checked before use as an index.
    // Writing Quaternion directly does not switch the mode as this call does.
    if (object->Number >= 0 && object->Number < ObjectSlots && ObjectWorlds[object->Number])
        ObjectWorlds[object->Number]->QuaternionMode = 1;
    return true;
}

bool LIB_CORE::ObjectScaleSet(OBJECT* object, float x, float y, float z) {
    if (!object) return false;
    object->Scale[0] = x;
    object->Scale[1] = y;
    object->Scale[2] = z;
    return true;
}

// The setters only store values; World changes when this rebuilds it. Empty or invalid slots are
// skipped.
void LIB_CORE::ObjectWorldUpdate(int32 n) {
    if (!SlotValid(n, ObjectSlots) || !Objects[n] || !ObjectWorlds[n]) return;
    ObjectWorldBuild(*Objects[n], *ObjectWorlds[n]);
}

}  // namespace QKL
