/*
 * A yes-or-no test and a hash over the inputs of a material's vertices. StaticDrawApplies has to
 * come first: it checks the material's range, and StaticDrawKey indexes Materials without
 * checking.
 */
#include "render/static_draw_key.h"

#include <cstring>

#include "render/patch.h"

namespace QKL {

bool StaticDrawApplies(const MODEL3& model, const MODEL3& source, int32 material) {
    if (material < 0 || material >= MaterialMax || material >= source.MaterialCount) return false;
    if (model.RenderMode == RenderDisplacement) return &source != &model;
    return model.RenderMode == RenderCPU && model.Animated == 0 && &source == &model &&
           source.Materials[material].DrawMode == DrawCurved;
}

namespace {
// FNV-1a over the bytes of each value in turn.
struct KEY {
    uint64 Hash = 14695981039346656037ull;
    template <class T>
    void Add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof bytes);
        for (unsigned char b : bytes) Hash = (Hash ^ b) * 1099511628211ull;
    }
};
}  // namespace

uint64 StaticDrawKey(const MODEL3& model, const MODEL3& source, int32 material, bool pushOut) {
    const MATERIAL& m = source.Materials[material];
    KEY key;
    // The record's address is hashed, not its contents: positions edited in place, with the same
    // counts, leave the key as it was.
    key.Add(&source);
    key.Add(source.FaceCount);
    key.Add(source.PositionCount);
    key.Add(source.NormalCount);
    key.Add(source.ColorCount);
    key.Add(source.UvCount);
    key.Add(source.ColorScale);
    key.Add(source.UseVertexColors);
    key.Add(material);
    key.Add(m.Color);
    key.Add(m.DrawMode);
    key.Add(m.DoubleSided);
    key.Add(m.MirrorX);
    key.Add(m.Specular);
    // The curved level is the drawn model's, whichever record the faces come from.
    key.Add(m.DrawMode == DrawCurved ? PatchLevelClamp(model.SubdivisionLevel) : 0);
    key.Add(pushOut);
    // A hash that lands on 0 becomes 1, so 0 stays free to mean that no key is held yet.
    return key.Hash ? key.Hash : 1;
}

}  // namespace QKL
