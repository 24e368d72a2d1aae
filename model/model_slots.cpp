// The 256 model slots.
#include <cstdio>

#include "core/lib_core.h"
#include "core/platform.h"

namespace QKL {

// Replaces whatever the slot held with a default record. It returns nothing, so a caller learns of
// a failed allocation only by testing Models[slot], as QKP_ReadInto does.
void LIB_CORE::Model3_Init(int32 slot) {
    if (!SlotValid(slot, ModelSlots)) {
        char text[128];
        std::snprintf(text, sizeof text, "Model3_Init(%d) 最大数を超えました。", static_cast<int>(slot));
        MessageShow(text);
        return;
    }
    CurrentModel = slot;
    Model3_Free(slot);
    const bool made = AllocationGuard("Model3_Init", [&] {
        Models[slot] = Model3_New();
        Models[slot]->Slot = slot;
        ModelMatrices[slot].reset(new MODEL3_MATRICES());
    });
    if (!made) {
        // The guard can fail after the record was stored but before its matrices were. Model3_Free
        // returns early on an empty slot, so the matrices are also reset separately.
        Model3_Free(slot);
        ModelMatrices[slot].reset();
        return;
    }
    // A failed device-side record leaves the model usable without one.
    Platform::ModelRenderCreate(slot);
}

void LIB_CORE::Model3_Free(int32 slot) {
    if (!SlotValid(slot, ModelSlots)) return;
    if (!Models[slot]) return;
    Models[slot].reset();
    ModelMatrices[slot].reset();
    Model3_DerivedFree(slot);
    Platform::ModelRenderRelease(slot);
}

// PreallocateNext is a one-shot request, cleared before the creation so that a failed one uses it
// up too.
std::unique_ptr<MODEL3> LIB_CORE::Model3_New() {
    const bool preallocate = PreallocateNext == 1;
    PreallocateNext = 0;
    return Model3_Create(preallocate, PolygonLimit, VertexMax);
}

bool LIB_CORE::Model3_Copy(int32 sourceSlot, int32 destinationSlot) {
    if (!SlotValid(sourceSlot, ModelSlots) || !SlotValid(destinationSlot, ModelSlots) || !Models[sourceSlot]) return false;
    if (sourceSlot == destinationSlot) return true;
    std::unique_ptr<MODEL3>& destination = Models[destinationSlot];
    // Without PreallocateNext a new destination has no arrays to copy into,
    // so the copy then sizes them itself.
    const bool created = !destination;
    // Must be read before Model3_New, which clears the flag.
    const bool preallocated = PreallocateNext == 1;
    bool copied = false;
    if (!AllocationGuard("Model3_Copy", [&] {
            if (created) destination = Model3_New();
            // Passes 1 only for a record made just above without preallocated arrays; a
            // destination that already existed gets 0.
            copied = Model3_CopyRecord(*Models[sourceSlot], *destination, created && !preallocated ? 1 : 0);
        }))
        return false;
    return copied;
}

bool LIB_CORE::Model3_RenderModeSet(MODEL3* model, int32 mode) {
    if (!model) return false;
    // The order matters: with ToonShading on, a welded model of 3200 faces becomes
    // RenderBoneGroups here and then RenderBuffers below; with it off, 3199 faces stay welded.
    if (mode == RenderWelded && model->FaceCount >= 3200) mode = RenderBoneGroups;
    if (ToonShading && (mode == RenderWelded || mode == RenderBoneGroups)) mode = RenderBuffers;
    model->RenderMode = mode;
    model->BuffersDirty = 1;
    return true;
}

void LIB_CORE::Resources_Free() {
    SceneLoaded = 0;
    SceneState = 0;
    QKV_MovieLoopEnd();
    QKA_HideAll();
    QKB_FreeAll();
    // Empty slots need no test here, since Model3_Free passes over them.
    for (int32 slot = 0; slot < ModelSlots; ++slot) Model3_Free(slot);
}

}  // namespace QKL
