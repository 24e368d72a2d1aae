#include "render/model_assemble.h"

namespace QKL {

// scale / 255 x value in double precision, truncated toward zero.
static uint32 ScaledChannel(float scale, float value) {
    // Scale 128 and value 200 give 100.39, hence 100. The step through int32 keeps negative values
    // defined, as converting a negative double straight to unsigned is not.
    return static_cast<uint32>(static_cast<int32>(static_cast<double>(scale) / 255.0 * static_cast<double>(value)));
}

uint32 CornerDiffuse(const MODEL3& m, const MATERIAL& material, const CORNER& corner, bool vertexColors) {
    const color4 s = vertexColors ? m.Colors[corner.Color] : material.Color;
    return ColorBytesPack(ScaledChannel(m.ColorScale[3], s.a), ScaledChannel(m.ColorScale[0], s.r),
                          ScaledChannel(m.ColorScale[1], s.g), ScaledChannel(m.ColorScale[2], s.b));
}

vec3 CornerPosition(const MODEL3& m, const CORNER& corner) {
    return m.Animated ? m.DeformedPositions[corner.Position] : m.Positions[corner.Position];
}

static VERTEX3D CornerEmit(const ASSEMBLY& a, const FACE& face, const CORNER& c, const MATERIAL& material) {
    const MODEL3& m = *a.Source;
    const vec3 p = a.FromDeformed ? m.DeformedPositions[c.Position] : m.Positions[c.Position];
    const vec3 n = a.FromDeformed && material.DrawMode != DrawFlat ? m.DeformedNormals[c.Position] : CornerNormal(m, face, c);
    VERTEX3D v{p.x, p.y, p.z, n.x, n.y, n.z, CornerDiffuse(m, material, c, m.UseVertexColors == 1),
               ColorBytesPack(0xff, static_cast<uint32>(material.Specular[0]), static_cast<uint32>(material.Specular[1]),
                              static_cast<uint32>(material.Specular[2])),
               m.Uvs[c.Uv].x, m.Uvs[c.Uv].y};
    if (a.PushOut) {
        v.X += v.NX * 0.1f;
        v.Y += v.NY * 0.1f;
        v.Z += v.NZ * 0.1f;
        v.Diffuse = 0x00ff00ffu;
    }
    return v;
}

// One face's triangles at out[c]; returns the new count.
static int32 FaceAssemble(ASSEMBLY& a, const FACE& face, const MATERIAL& material, VERTEX3D* out, int32 c) {
    const MODEL3& m = *a.Source;
    const int32 k = face.CornerCount;
    const int32 front = c;
    for (int32 t = 0; t + 2 < k; ++t) {
        out[c++] = CornerEmit(a, face, face.Corners[0], material);
        out[c++] = CornerEmit(a, face, face.Corners[t + 1], material);
        out[c++] = CornerEmit(a, face, face.Corners[t + 2], material);
        a.PolygonCount += k;
    }
    // The mirror images of the triangles from first on: each reversed, x negated.
    auto mirror = [&](int32 first) {
        const int32 end = c;
        for (int32 v = first; v < end; v += 3)
            for (int32 j = 2; j >= 0; --j) {
                VERTEX3D copy = out[v + j];
                copy.X = -copy.X;
                copy.NX = -copy.NX;
                out[c++] = copy;
            }
        a.PolygonCount += k * (k - 2);
    };
    if (material.MirrorX == 1) mirror(front);
    if (material.DoubleSided == 1) {
        const int32 back = c;
        for (int32 t = 0; t + 2 < k; ++t) {
            const int32 corners[3] = {k - 1, k - t - 2, k - t - 3};
            for (int32 index : corners) {
                const CORNER& corner = face.Corners[index];
                // From the front's positions: a copy that is never skinned
                // (mode 7's displaced model) has no deformed positions of its own.
                const vec3 p = a.FromDeformed ? m.DeformedPositions[corner.Position] : m.Positions[corner.Position];
                // A flat material's back is lit by its face's normal, as its front.
                const vec3 n = material.DrawMode == DrawFlat ? face.FaceNormal : m.DeformedNormals[corner.Position];
                // The back has the front's colour: the material's, or the
                // vertex colour where the model uses vertex colours.
                out[c++] = VERTEX3D{p.x, p.y, p.z, -n.x, -n.y, -n.z, CornerDiffuse(m, material, corner, m.UseVertexColors == 1), 0,
                                    m.Uvs[corner.Uv].x, m.Uvs[corner.Uv].y};
            }
        }
        a.PolygonCount += k;
        // A mirrored double-sided face has a back on its mirrored half too.
        if (material.MirrorX == 1) mirror(back);
    }
    return c;
}

int32 MaterialAssemble(ASSEMBLY& a, VERTEX3D* out, int32 capacity) {
    const MODEL3& m = *a.Source;
    const MATERIAL& material = m.Materials[a.Material];
    const bool listed = a.Lists && a.Lists->Fits(m) && a.Material >= 0 && a.Material < MaterialMax;
    const int32 listEnd = listed ? a.Lists->Starts[a.Material + 1] : 0;
    // Moves a cursor from before this material's range up to its start; one already inside the
    // range is a resumed batch and stays.
    if (listed && a.NextListed < a.Lists->Starts[a.Material]) a.NextListed = a.Lists->Starts[a.Material];
    int32 c = 0;
    for (;;) {
        if (listed) {
            if (a.NextListed >= listEnd) {
                // Marks the end just as the plain scan does, so NextFace equal to FaceCount means
                // finished in both modes.
                a.NextFace = m.FaceCount;
                break;
            }
            a.NextFace = a.Lists->Indices[a.NextListed];
        } else if (a.NextFace >= m.FaceCount) {
            break;
        }
        const FACE& face = m.Faces[a.NextFace];
        // Without FaceFlags no face is held back; with them, a zero entry skips its face.
        if (face.Material == a.Material && face.CornerCount >= 3 && !(a.FaceFlags && !a.FaceFlags[a.NextFace])) {
            // A face's vertices all go into one draw: stop before one that does not fit.
            if (capacity - c < FaceVerticesMax) break;
            c = FaceAssemble(a, face, material, out, c);
        }
        // Skipped faces advance the cursor too, but the break for a full buffer does not, so the
        // next call starts with the face that did not fit.
        if (listed) ++a.NextListed;
        else ++a.NextFace;
    }
    return c;
}

}  // namespace QKL
