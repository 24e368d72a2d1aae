// The library's 2D animation slots: 32 bone animations (QKB) and 8 frame
// animations (QKA), with the textures and matrices each slot keeps beside its
// record. One member of the library object (LIB_CORE::Anim2D) holds it all;
// the operations are the library object's (QK.QKB_Load, QK.QKA_Draw, ...).
//
// Lifecycle: a QKB slot is empty, or loaded and active; freeing empties it.
// A QKA slot, once initialised, always holds a record; hiding only stops its
// drawing until the next load. Both kinds are stepped by the frame loop's
// animation update: the clocks (one key search per passed frame), then the
// per-frame sampling and deformation; the frame render draws them.
#pragma once
#include <memory>
#include <vector>

#include "anim/math3d.h"
#include "anim2d/qka.h"
#include "anim2d/qkb.h"

namespace QKL {

// One corner of a 2D triangle or quad as the 2D primitives take it: a
// position on the 1280 x 720 screen, a colour (low 8 bits of each channel),
// a texture coordinate.
struct CORNER2D_DRAW {
    int32 X, Y;
    int32 Red, Green, Blue, Alpha;
    float U, V;
};

// What the drawing of one slot is made of, in drawing order; the Win32 half
// binds the texture and submits each batch.
struct QKB_TRIANGLES {
    int32 Material;  // -1 for an entry kept but not filled
    int32 Texture;  // handle, 0 = none
    std::vector<CORNER2D_DRAW> Corners;  // three per triangle
    std::vector<int32> CornerCounts;     // per triangle: its face's corner count (the polygon counter's share)
};

struct QKA_QUAD {
    int32 Part;
    int32 Texture;  // handle
    CORNER2D_DRAW Corners[4];
};

// What the frame animations keep per image of a slot.
struct QKA_IMAGE_INFO {
    int32 Exists = 0;  // 1 once an image load was tried for the entry
    char Name[NameSize] = {};
    int32 Width = 0;   // the image's size; 32 x 32 after a failed load
    int32 Height = 0;
};

struct ANIM2D {
    ANIM2D();

    // Bone animations.
    std::unique_ptr<QKB> QKB_Slots[QKB_SlotCount];
    int32 QKB_Active[QKB_SlotCount] = {};
    int32 QKB_Textures[QKB_SlotCount][TextureMax] = {};  // texture handles, 0 = none
    std::unique_ptr<MATRIX[][BoneMax]> QKB_BindMatrix;   // [slot][bone]
    std::unique_ptr<MATRIX[][BoneMax]> QKB_PoseMatrix;

    // Frame animations.
    std::unique_ptr<QKA> QKA_Slots[QKA_SlotCount];
    int32 QKA_Active[QKA_SlotCount] = {};
    int32 QKA_ImageTextures[QKA_SlotCount][QKA_ImageMax] = {};  // texture handles, 0 = none
    QKA_IMAGE_INFO QKA_ImageInfo[QKA_SlotCount][QKA_ImageMax];
    MATRIX QKA_LocalMatrix[QKA_SlotCount][QKA_PartMax + 1];
    MATRIX QKA_WorldMatrix[QKA_SlotCount][QKA_PartMax + 1];
    int32 QKA_Current = 0;  // the slot QKA_Init last made

    // The bone animations' triangles of the slot being drawn, kept between frames.
    std::vector<QKB_TRIANGLES> QKB_DrawBatches;
};

}  // namespace QKL
