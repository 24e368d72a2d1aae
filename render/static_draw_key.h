// Which CPU-assembled materials do not change from frame to frame, and a
// key of everything their assembled vertices are made from, so the vertices
// can be built into a device buffer once and drawn from it until the key
// changes. Mode 7 draws the displaced copy from its own bind positions, and
// a model that is not animated draws its curved materials (draw mode 5) from
// its own: neither moves while the key holds.
#pragma once
#include "model/model3.h"

namespace QKL {

// Whether material i of model (drawn from source: the model itself, or its
// displaced copy in mode 7) has vertices that only a change of the key can
// change. Mode 3's processor-drawn faces and animated models never do.
bool StaticDrawApplies(const MODEL3& model, const MODEL3& source, int32 material);

// The key of material i's assembled vertices: the source record (its
// address and counts, as a rebuild changes them), the material's colour,
// specular, draw mode, mirror and back-face flags, the colour scale and
// vertex-colour choice, the curved level and the slot's push-out. Never 0.
uint64 StaticDrawKey(const MODEL3& model, const MODEL3& source, int32 material, bool pushOut);

}  // namespace QKL
