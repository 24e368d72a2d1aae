/*
 * Builds the vertices of three effects on the processor: extruded shadow volumes, shadows
 * flattened onto the ground, and black outline hulls. ShadowVolumeBuild handles all objects in one
 * call: it gathers an object's triangles, brings the light into model space with MatrixInverse and
 * has ShadowVolumeExtrude write the sides into the object's own buffer. The two assemblers instead
 * fill a caller's array in batches. They advance nextFace past each finished face and stop before
 * one that does not fit, so the caller draws what it got and calls again until nextFace reaches
 * FaceCount.
 */
#include "render/shadow_geometry.h"

#include <new>
#include <utility>
#include <vector>

#include "core/lib_core.h"
#include "model/mesh_prep.h"

namespace QKL {

namespace {

vec3 Sub(vec3 a, vec3 b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// The vertex of a corner of a fan triangle, before the pass gives it its colour.
VERTEX3D PlainVertex(vec3 p, vec3 n, vec2 uv, uint32 diffuse) {
    return VERTEX3D{p.x, p.y, p.z, n.x, n.y, n.z, diffuse, 0, uv.x, uv.y};
}

constexpr uint32 OpaqueBlack = 0xff000000u;

}  // namespace

// Inverts by cofactors: inv receives the transposed cofactor matrix, which is then divided by the
// determinant. For a uniform scale by 2, inv[0] is 2 * 2 * 1 = 4 and the determinant 8, which
// gives 0.5. The result is collected in a local array, so out may be the same matrix as the input,
// and out is left untouched when false is returned.
bool MatrixInverse(MATRIX* out, const MATRIX& matrix) {
    const float* m = matrix.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row times the first column of inv gives the determinant without further products.
    // Only an exact zero is refused; a tiny determinant still yields a very large inverse.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return false;
    const float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i) out->m[i] = inv[i] * scale;
    return true;
}

// Writes three side quads, 18 vertices, for each triangle turned to the light, so out needs room
// for 18 * triangleCount. The one vector l serves every triangle, both for the facing test and for
// the extrusion, so all sides run parallel. Returns the vertices written, 0 when no triangle faces
// the light.
int32 ShadowVolumeExtrude(const vec3* triangles, int32 triangleCount, vec3 l, vec3* out) {
    // The far edge lies ten times l away, on the side opposite to l: with l = (0, 1, 0) the point
    // (0, 0, 0) is carried to (0, -10, 0).
    const vec3 d{l.x * 10, l.y * 10, l.z * 10};
    int32 count = 0;
    for (int32 k = 0; k < triangleCount; ++k) {
        const vec3* t = triangles + 3 * k;
        const vec3 u = Sub(t[1], t[0]);
        const vec3 w = Sub(t[2], t[1]);
        // This is w x u, the second edge first, so its sign depends on the winding. The triangle
        // (0,0,0), (1,0,0), (0,0,1) gives (0, 1, 0) and is kept for l = (0, 1, 0); with two
        // corners exchanged it is dropped.
        const vec3 n{w.y * u.z - w.z * u.y, w.z * u.x - w.x * u.z, w.x * u.y - w.y * u.x};
        // Edge-on triangles (N . l = 0) count as facing the light.
        if (n.x * l.x + n.y * l.y + n.z * l.z < 0) continue;
        // Neighbouring kept triangles with consistent winding run along their shared edge in
        // opposite directions, so that edge's side is written twice, wound opposite ways.
        for (int32 e = 0; e < 3; ++e) {
            const vec3 p = t[e], q = t[(e + 1) % 3];
            const vec3 pd = Sub(p, d), qd = Sub(q, d);
            out[count++] = p;
            out[count++] = q;
            out[count++] = pd;
            out[count++] = q;
            out[count++] = qd;
            out[count++] = pd;
        }
    }
    return count;
}

// Returns false when a vertex buffer could not be allocated; the other objects are still built. An
// object's old buffer is reused while it is large enough, so the count, not the capacity, tells
// how much of it is valid.
bool LIB_CORE::ShadowVolumeBuild() {
    SHADOW_VOLUMES& volumes = ShadowVolumes;
    // Cleared up front because the loop below leaves an object by many early exits, and each must
    // leave a count of 0 rather than last time's volume.
    for (int32 n = 0; n < ObjectSlots; ++n) volumes.ShadowVolumeCount[n] = 0;

    // The gathered triangles of one object at a time; the vertex counter v
    // runs over all objects, as the 16-bit limit of the edge list asks.
    std::vector<vec3>& gathered = volumes.Gathered;
    int32 v = 0;
    bool complete = true;
    for (int32 n = 0; n < ObjectSlots; ++n) {
        const OBJECT* object = Objects[n].get();
        const OBJECT_WORLD* world = ObjectWorlds[n].get();
        if (!object || !object->Visible || !world) continue;
        const int32 slot = object->Model;
        if (!SlotValid(slot, ModelSlots) || !Models[slot]) continue;
        const MODEL3& model = *Models[slot];
        if (model.EffectMode != 3) continue;

        gathered.clear();
        // Both arrays are required, since the corner function reads a position and its normal
        // together; otherwise the rest positions are used.
        const bool deformed = model.Animated != 0 && model.DeformedPositions && model.DeformedNormals;
        auto corner = [&](int32 position) {
            if (!deformed) return model.Positions[position];
            const vec3 p = model.DeformedPositions[position];
            const vec3 nn = model.DeformedNormals[position];
            // The surface pulled in a little, so the volume's caps do not fight the model's own depth.
            return vec3{p.x - nn.x * 0.01f, p.y - nn.y * 0.01f, p.z - nn.z * 0.01f};
        };
        const int32 mode = model.RenderMode;
        if (mode == RenderCPU || mode == RenderBuffers || mode == RenderBoneGroups) {
            for (int32 f = 0; f < model.FaceCount; ++f) {
                const FACE& face = model.Faces[f];
                // Each sheet the face is drawn as casts: the mirrored half of
                // a mirrored material, and the back of a double-sided face,
                // which is the side turned to the light when the front is not.
                const bool drawn = face.Material >= 0 && face.Material < MaterialMax;
                // A face whose material number is out of range still casts, with the sheets of
                // material 0; the index only has to stay inside the array.
                const MATERIAL& material = model.Materials[drawn ? face.Material : 0];
                int32 sheets = 0;
                FaceSheetsVisit(material, [&](int32) { ++sheets; });
                // Reserves for a quad, two triangles or 6 vertices per sheet, even if the face is
                // a triangle: four sheets ask for 24. Reaching the limit ends only this object's
                // gathering. What it has so far still casts, and later objects are tried against
                // the same running v.
                if (v + 6 * sheets >= ShadowGatherLimit) break;
                FaceSheetsVisit(material, [&](int32 sheet) {
                    const bool reversed = SheetReversed(sheet);
                    for (int32 t = 0; t + 2 < face.CornerCount; ++t) {
                        gathered.push_back(SheetPoint(corner(face.Corners[0].Position), sheet));
                        // A reversed sheet exchanges the last two corners of each fan triangle, so
                        // that the facing test in ShadowVolumeExtrude sees the winding of that
                        // sheet.
                        gathered.push_back(SheetPoint(corner(face.Corners[reversed ? t + 2 : t + 1].Position), sheet));
                        gathered.push_back(SheetPoint(corner(face.Corners[reversed ? t + 1 : t + 2].Position), sheet));
                        v += 3;
                    }
                });
            }
        } else if (mode == RenderWelded && WeldedMesh[slot]) {
            // The welded mesh's own positions in both cases: its faces number
            // its vertices, not the model's.
            const WELDED_MESH& welded = *WeldedMesh[slot];
            const vec3* positions =
                model.Animated != 0 && welded.DeformedPositions ? welded.DeformedPositions.get() : welded.Positions.get();
            const int32 materials = model.MaterialCount < MaterialMax ? model.MaterialCount : MaterialMax;
            for (int32 i = 0; i < materials && positions; ++i)
                for (int32 f = 0; f < welded.FaceCounts[i]; ++f) {
                    // Leaves only this material's faces; the next material meets the same test
                    // again. Faces are taken as the welded mesh stores them, with no sheets added
                    // here.
                    if (v + 6 >= ShadowGatherLimit) break;
                    const WELDED_FACE& face = welded.Faces[i][f];
                    for (int32 t = 0; t + 2 < face.CornerCount; ++t) {
                        gathered.push_back(positions[face.Vertex[0]]);
                        gathered.push_back(positions[face.Vertex[t + 1]]);
                        gathered.push_back(positions[face.Vertex[t + 2]]);
                        v += 3;
                    }
                }
        }
        // Render modes 4 and above cast no volume.

        const int32 triangles = static_cast<int32>(gathered.size() / 3);
        if (triangles == 0) continue;
        // Sized by this object's own triangles: the gather limit bounds it.
        const int32 need = triangles * ShadowVerticesPerTriangle;
        if (volumes.Capacity[n] < need) {
            volumes.ShadowVolumeVertices[n].reset(new (std::nothrow) vec3[need]);
            // A failed allocation records a capacity of 0, matching the buffer that reset has just
            // dropped, so the next build tries again instead of writing through null.
            volumes.Capacity[n] = volumes.ShadowVolumeVertices[n] ? need : 0;
            if (!volumes.ShadowVolumeVertices[n]) {
                complete = false;
                continue;
            }
        }
        // The light in the object's model space; a singular world (a zero
        // scale) has none, and the object then casts nothing.
        MATRIX inverse;
        if (!MatrixInverse(&inverse, world->World)) continue;
        vec3 l;
        VectorTransform(&l, LightPosition.x, LightPosition.y, LightPosition.z, inverse);
        volumes.ShadowVolumeCount[n] = ShadowVolumeExtrude(gathered.data(), triangles, l, volumes.ShadowVolumeVertices[n].get());
    }
    return complete;
}

// Projects the model's faces onto the ground as black fan triangles. A quad needs 6 vertices, so a
// smaller capacity could return 0 with nextFace unmoved forever. Here polygonCount grows by the
// corner count once per face, also for a face with fewer than 3 corners, which writes nothing.
int32 ShadowPlanarAssemble(const MODEL3& model, int32& nextFace, VERTEX3D* out, int32 capacity, int32& polygonCount) {
    MATRIX s;
    MatrixGroundProject(&s, 0, 1, 0);
    const bool deformed = model.Animated != 0 && model.DeformedPositions;
    int32 c = 0;
    for (; nextFace < model.FaceCount; ++nextFace) {
        const FACE& face = model.Faces[nextFace];
        const int32 k = face.CornerCount;
        if (k >= 3 && capacity - c < 3 * (k - 2)) break;
        for (int32 t = 0; t + 2 < k; ++t) {
            const int32 corners[3] = {0, t + 1, t + 2};
            for (int32 index : corners) {
                const CORNER& corner = face.Corners[index];
                const vec3 p = deformed ? model.DeformedPositions[corner.Position] : model.Positions[corner.Position];
                vec3 q;
                VectorTransform(&q, p.x, p.y, p.z, s);
                // Only x and z come from the projection. The height is replaced by EffectOffset,
                // which puts the whole shadow in one horizontal plane.
                out[c++] = PlainVertex(vec3{q.x, model.EffectOffset, q.z}, vec3{0, -1, 0}, model.Uvs[corner.Uv], OpaqueBlack);
            }
        }
        polygonCount += k;
    }
    return c;
}

// Writes the outline hull of one material's faces; faces of other materials are passed over. The
// capacity must hold the largest single face, or the call returns 0 without moving on. Unlike the
// planar shadow, polygonCount grows by the corner count for every triangle, so a plain quad adds
// 8.
int32 OutlineAssemble(const MODEL3& model, int32 material, int32& nextFace, VERTEX3D* out, int32 capacity,
                      int32& polygonCount, const uint8* openFaces) {
    const MATERIAL& m = model.Materials[material];
    const float d = model.OutlineWidth * 0.05f;
    const bool deformed = model.Animated != 0 && model.DeformedPositions && model.DeformedNormals;
    int32 c = 0;
    for (; nextFace < model.FaceCount; ++nextFace) {
        const FACE& face = model.Faces[nextFace];
        const int32 k = face.CornerCount;
        if (face.Material != material || k < 3) continue;
        // A face flagged in openFaces gets no hull unless its material is double-sided; a null
        // openFaces leaves none out.
        if (openFaces && openFaces[nextFace] && m.DoubleSided != 1) continue;
        // The full cost is known before anything is written, so a face is never split between two
        // batches. A mirrored, double-sided quad needs 3 * 2 * 2 * 2 = 24.
        const int32 need = 3 * (k - 2) * (m.MirrorX == 1 ? 2 : 1) * (m.DoubleSided == 1 ? 2 : 1);
        if (capacity - c < need) break;
        // The hull of a face is its back pushed out along its normal. A
        // double-sided face has two outsides: the hull of its back (its
        // front, pushed the other way) as well, so whichever way its normals
        // point, the rim shows and the face's near side stays uncovered.
        for (int32 side = 0; side < (m.DoubleSided == 1 ? 2 : 1); ++side) {
            const float push = side == 0 ? d : -d;
            const int32 front = c;
            for (int32 t = 0; t + 2 < k; ++t) {
                // For a quad the reversed fan is 3,2,1 and 3,1,0, against 0,1,2 and 0,2,3 forward.
                const int32 reversed[3] = {k - 1, k - t - 2, k - t - 3};
                const int32 forward[3] = {0, t + 1, t + 2};
                for (int32 index : side == 0 ? reversed : forward) {
                    const CORNER& corner = face.Corners[index];
                    vec3 p, n;
                    if (deformed) {
                        p = model.DeformedPositions[corner.Position];
                        n = model.DeformedNormals[corner.Position];
                    } else {
                        p = model.Positions[corner.Position];
                        n = CornerNormal(model, face, corner);
                    }
                    // The stored normal stays unpushed and unflipped on both sides; the winding
                    // test below relies on that and takes the direction from the sign of push.
                    out[c++] = PlainVertex(vec3{p.x + n.x * push, p.y + n.y * push, p.z + n.z * push}, n,
                                           model.Uvs[corner.Uv], OpaqueBlack);
                }
                // The hull shows where it faces away from the viewer, so it is
                // wound against the way it was pushed. A file wound against its
                // own normals would otherwise put the hull in front of the model.
                VERTEX3D* t3 = &out[c - 3];
                const vec3 e1{t3[1].X - t3[0].X, t3[1].Y - t3[0].Y, t3[1].Z - t3[0].Z};
                const vec3 e2{t3[2].X - t3[1].X, t3[2].Y - t3[1].Y, t3[2].Z - t3[1].Z};
                const vec3 turn{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
                // Positive when the triangle's winding normal points the way it was pushed;
                // exchanging two vertices then turns it round. With push 0.1, a winding normal of
                // (0, 0, 1) and three equal vertex normals the value is 0.3, so it is swapped. A
                // width of 0 gives 0 and leaves the order alone.
                const float outward = push * (turn.x * (t3[0].NX + t3[1].NX + t3[2].NX) + turn.y * (t3[0].NY + t3[1].NY + t3[2].NY) +
                                              turn.z * (t3[0].NZ + t3[1].NZ + t3[2].NZ));
                if (outward > 0) std::swap(t3[1], t3[2]);
                polygonCount += k;
            }
            if (m.MirrorX == 1) {
                // The end is fixed before copies are appended, or the loop would mirror its own
                // output. Starting at front limits it to the current side's triangles.
                const int32 end = c;
                for (int32 i = front; i < end; i += 3) {
                    // Negating x turns the winding round, so the vertices are copied last to first
                    // to turn it back. This must follow the swap above, whose result the copies
                    // inherit.
                    for (int32 j = 2; j >= 0; --j) {
                        VERTEX3D copy = out[i + j];
                        copy.X = -copy.X;
                        copy.NX = -copy.NX;
                        out[c++] = copy;
                    }
                    polygonCount += k;
                }
            }
        }
    }
    return c;
}

}  // namespace QKL
