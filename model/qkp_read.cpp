#include "model/qkp_read.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>

#include "core/byte_cursor.h"
#include "core/texts.h"

namespace QKL {

namespace {

constexpr int32 BoneKeysMax2004 = 4096;
constexpr std::size_t BoneKeySize = 44;

// One read of one file. Sections are read in file order straight into the
// record; the first refusal stops everything.
class QKP_READER {
public:
    QKP_READER(MODEL3& model, int32 version, const uint8* data, std::size_t size, const QKP_LIMITS& limits,
               MODEL_READ_REPORT& report)
        : M(model), V(version), C(data, size), Limits(limits), Report(report) {}

    QKP_RESULT Run() {
        C.Skip(3);
        C.Read(M.Version);
        const bool ok = VerticesRead() && FacesRead() && TexturesRead() && DisplacementRead() && MaterialsRead() &&
                        FlagsRead() && MotionsRead() && BonesRead();
        Report.Short = C.IsShort();
        if (!ok) return QKP_Refused;
        ReferencesClamp();
        return QKP_Read;
    }

private:
    bool Is2006() const { return V == 2006000; }

    bool Refuse(const char* reason, long value) {
        char text[160];
        std::snprintf(text, sizeof text, reason, value);
        Report.Refusal = text;
        return false;
    }

    // A count of the vertex section: uint16 before 2006000, int32 since.
    int32 VertexCountRead() {
        if (Is2006()) {
            int32 n = 0;
            C.Read(n);
            return n;
        }
        uint16 n = 0;
        C.Read(n);
        return n;
    }

    bool VerticesRead() {
        int32 counts[4] = {0, 0, 0, 0};
        for (int32& count : counts) count = VertexCountRead();
        // Looked up on each read: the language may change between loads.
        const char* const names[4] = {TextLocal("頂点数 %ld"), TextLocal("法線数 %ld"), TextLocal("頂点色数 %ld"), TextLocal("UV 数 %ld")};
        for (int i = 0; i < 4; ++i)
            if (counts[i] < 0 || counts[i] > Limits.VertexMax) return Refuse(names[i], counts[i]);
        // A fresh record's arrays are filled here in one pass, without being
        // zeroed first; arrays the record already had are overwritten the same way.
        const bool fresh = !M.Positions;
        if (!Model3_PositionsEnsure(M, counts[0], ArrayFilledByCaller,
                                    Limits.NormalsFilledByCaller ? ArrayFilledByCaller : ArrayZeroed) ||
            !ArrayEnsure(M.Normals, M.NormalCapacity, counts[1], ArrayFilledByCaller) ||
            !ArrayEnsure(M.Colors, M.ColorCapacity, counts[2], ArrayFilledByCaller) ||
            !ArrayEnsure(M.Uvs, M.UvCapacity, counts[3], ArrayFilledByCaller))
            return Refuse(TextLocal("頂点数 %ld"), counts[0]);
        M.PositionCount = counts[0];
        if (fresh) M.DeformedNormals[M.PositionCount] = vec3{0, 0, 0};
        M.NormalCount = counts[1];
        M.ColorCount = counts[2];
        M.UvCount = counts[3];
        static_assert(sizeof(VERTEX_SKIN) == 12, "skin entries are read as they are stored");
        BlockRead(M.Positions.get(), M.PositionCount, M.PositionCapacity);
        BlockRead(M.Normals.get(), M.NormalCount, M.NormalCapacity);
        BlockRead(M.Colors.get(), M.ColorCount, M.ColorCapacity);
        BlockRead(M.Uvs.get(), M.UvCount, M.UvCapacity, true);
        BlockRead(M.VertexSkin.get(), M.PositionCount, M.PositionCapacity, true);
        return true;
    }

    // Lists of this many bytes or more that the load does not read again
    // are copied past the cache.
    static constexpr std::size_t StreamedFrom = std::size_t(1) << 20;

    static void StreamCopy(uint8* to, const uint8* from, std::size_t bytes) {
        std::size_t i = 0;
        for (; i + 64 <= bytes; i += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
        }
        _mm_sfence();
        std::memcpy(to + i, from + i, bytes - i);
    }

    // count entries from the file (zero where it ends early), then every
    // further entry up to and including the capacity zeroed.
    template <class T>
    void BlockRead(T* array, int32 count, int32 capacity, bool stream = false) {
        const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(count);
        const uint8* from = C.Peek(bytes);
        if (stream && from && bytes >= StreamedFrom && (reinterpret_cast<uintptr_t>(array) & 15) == 0) {
            StreamCopy(reinterpret_cast<uint8*>(array), from, bytes);
            C.Skip(bytes);
        } else {
            C.BytesPartial(array, bytes);
        }
        std::memset(static_cast<void*>(array + count), 0, sizeof(T) * (static_cast<std::size_t>(capacity - count) + 1));
    }

    bool FacesRead() {
        uint16 count = 0;
        C.Read(count);
        if (count > Limits.PolygonLimit) return Refuse(TextLocal("面数 %ld"), count);
        if (!ArrayEnsure(M.Faces, M.FaceCapacity, count, ArrayFilledByCaller)) return Refuse(TextLocal("面数 %ld"), count);
        M.FaceCount = count;
        FACE* const faces = M.Faces.get();
        // An index the clamp keeps is 0 or inside its list: below the list's
        // length, or below 1 for an empty list.
        auto bound = [](int32 count) { return count > 1 ? count : 1; };
        const __m128i limits = _mm_xor_si128(
            _mm_setr_epi32(bound(M.PositionCount), bound(M.NormalCount), bound(M.ColorCount), bound(M.UvCount)),
            _mm_set1_epi32(static_cast<int>(0x80000000u)));
        // The common case, a 2006 quad with the whole face in the file,
        // goes straight into the record: its corners and material lie in
        // the file as they lie in the face.
        static_assert(offsetof(FACE, Material) == offsetof(FACE, Corners) + sizeof faces->Corners,
                      "a quad's corners and material are one block");
        constexpr std::size_t QuadBytes = 1 + sizeof faces->Corners + sizeof faces->Material;
        auto quadStore = [&](FACE& face, const uint8* p) {
            __m128i corners[CornerMax];
            for (int32 k = 0; k < CornerMax; ++k)
                corners[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1 + sizeof(CORNER) * k));
            const uint32 head = CornerMax;  // the count and the padding after it, in one store
            std::memcpy(&face, &head, sizeof head);
            for (int32 k = 0; k < CornerMax; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(&face.Corners[k]), corners[k]);
            std::memcpy(&face.Material, p + 1 + sizeof face.Corners, sizeof face.Material);
            face.FaceNormal = vec3{0, 0, 0};
            if (!CornersInside(corners, limits)) CornersClamp(face);
            MaterialLowest = face.Material < MaterialLowest ? face.Material : MaterialLowest;
            MaterialHighest = face.Material > MaterialHighest ? face.Material : MaterialHighest;
        };
        int32 f = 0;
        for (; f < count && !C.IsShort(); ++f) {
            // A run of such quads, as far as the file surely holds them,
            // read without a check of the file for each.
            if (Is2006()) {
                const std::size_t room = std::min<std::size_t>(C.Left() / QuadBytes, static_cast<std::size_t>(count - f));
                const uint8* const run = room ? C.Peek(room * QuadBytes) : nullptr;
                std::size_t quads = 0;
                if (run)
                    for (const uint8* p = run; quads < room && p[0] == CornerMax; ++quads, p += QuadBytes)
                        quadStore(faces[f + static_cast<int32>(quads)], p);
                C.Skip(quads * QuadBytes);
                f += static_cast<int32>(quads);
                if (f >= count) break;
            }
            // Any other face (a run ends only at one, or where the file
            // holds less than a whole quad), zeroed first: a face the file
            // ends inside keeps 0 for what it does not hold.
            FACE& face = faces[f];
            FACE read{};
            if (Is2006()) FaceRead2006(read);
            else FaceRead2004(read);
            if (read.CornerCount > CornerMax) return Refuse(TextLocal("面の頂点数 %ld"), read.CornerCount);
            for (int32 k = read.CornerCount; k < CornerMax; ++k) read.Corners[k] = CORNER{};
            face = read;
            CornersClamp(face);
            MaterialLowest = face.Material < MaterialLowest ? face.Material : MaterialLowest;
            MaterialHighest = face.Material > MaterialHighest ? face.Material : MaterialHighest;
        }
        std::memset(static_cast<void*>(&faces[f]), 0, sizeof(FACE) * (static_cast<std::size_t>(M.FaceCapacity - f) + 1));
        return true;
    }

    // Whether the clamp would leave every index of a quad's corners as it
    // is: each is 0 (which a clamp keeps, even into an empty list) or inside
    // its list. limits: the four bounds (the list lengths, at least 1, since
    // 0 is kept), sign-flipped for an unsigned compare.
    static bool CornersInside(const __m128i* corners, __m128i limits) {
        const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
        __m128i inside = _mm_cmpgt_epi32(limits, _mm_xor_si128(corners[0], sign));
        for (int32 k = 1; k < CornerMax; ++k)
            inside = _mm_and_si128(inside, _mm_cmpgt_epi32(limits, _mm_xor_si128(corners[k], sign)));
        return _mm_movemask_epi8(inside) == 0xffff;
    }

    void FaceRead2006(FACE& face) {
        static_assert(sizeof(CORNER) == 16, "corners are read as they are stored");
        // The common case, with room left for the largest face, copies
        // fixed-size blocks; near the end of the file each field is checked.
        if (const uint8* p = C.Peek(1 + sizeof face.Corners + sizeof face.Material)) {
            face.CornerCount = p[0];
            if (face.CornerCount > CornerMax) return;
            std::memcpy(face.Corners, p + 1, sizeof face.Corners);
            std::memcpy(&face.Material, p + 1 + sizeof(CORNER) * face.CornerCount, sizeof face.Material);
            C.Skip(1 + sizeof(CORNER) * face.CornerCount + sizeof face.Material);
            return;
        }
        C.Read(face.CornerCount);
        if (face.CornerCount > CornerMax) return;
        C.Bytes(face.Corners, sizeof(CORNER) * face.CornerCount);
        C.Read(face.Material);
    }

    void FaceRead2004(FACE& face) {
        C.Skip(4);
        C.Read(face.CornerCount);
        if (face.CornerCount > CornerMax) return;
        for (int32 k = 0; k < face.CornerCount; ++k) {
            uint16 index[4] = {0, 0, 0, 0};
            C.Read(index);
            face.Corners[k] = CORNER{index[0], index[1], index[2], index[3]};
        }
        C.Read(face.Material);
    }

    // Corner indices outside their lists would send later readers of the
    // record past its arrays; they become 0, which always exists.
    void CornersClamp(FACE& face) {
        for (int32 k = 0; k < face.CornerCount; ++k) {
            CORNER& c = face.Corners[k];
            IndexClamp(c.Position, M.PositionCount);
            IndexClamp(c.Normal, M.NormalCount);
            IndexClamp(c.Color, M.ColorCount);
            IndexClamp(c.Uv, M.UvCount);
        }
    }

    void IndexClamp(int32& index, int32 count) {
        if (static_cast<uint32>(index) >= static_cast<uint32>(count)) {
            if (index != 0) ++Report.IndicesClamped;
            index = 0;
        }
    }

    bool TexturesRead() {
        uint16 count = 1;
        if (!C.Read(count)) return true;
        if (count > TextureMax) return Refuse(TextLocal("テクスチャ数 %ld"), count);
        M.TextureCount = static_cast<int16>(count);
        for (int32 t = 0; t < count; ++t) {
            TEXTURE_REF& texture = M.Textures[t];
            C.Read(texture.HasFile);
            if (texture.HasFile != 0) C.String(texture.FileName);
        }
        return true;
    }

    bool DisplacementRead() {
        if (!Is2006()) return true;
        C.Read(M.DisplacementTexture);
        C.Read(M.DisplacementScale);
        return true;
    }

    bool MaterialsRead() {
        int32 count = M.MaterialCount;
        if (!C.Read(count)) return true;
        if (count < 0 || count > MaterialMax) return Refuse(TextLocal("マテリアル数 %ld"), count);
        M.MaterialCount = count;
        for (int32 i = 0; i < count; ++i) {
            MATERIAL& m = M.Materials[i];
            C.Name(m.Name);
            C.Read(m.Texture);
            C.Read(m.Color);
            C.Read(m.DrawMode);
            C.Read(m.Flag8);
            C.Read(m.Param1);
            C.Read(m.Param2);
            C.Read(m.Param3);
            C.Read(m.Param4);
            C.Read(m.DoubleSided);
            C.Read(m.Param5);
            C.Read(m.MirrorX);
            C.Read(m.SpecularEnable);
            C.Read(m.Specular);
        }
        return true;
    }

    bool FlagsRead() {
        C.Read(M.Lighting);
        C.Read(M.UseVertexColors);
        C.Read(M.Outline);
        C.Read(M.OutlineWidth);
        if (Is2006()) C.Read(M.SubdivisionLevel);
        return true;
    }

    bool MotionsRead() {
        if (V == 2004002) {
            MaterialTracksEnsure();
            return true;
        }
        int32 count = M.MotionCount;
        if (!C.Read(count)) return true;
        if (count < 0 || count > MotionMax) return Refuse(TextLocal("モーション数 %ld"), count);
        M.MotionCount = count;
        for (int32 m = 0; m < count; ++m) {
            MOTION& motion = M.Motions[m];
            C.Read(motion.Used);
            if (motion.Used != 1) continue;
            for (int32 t = 0; t < M.MaterialCount; ++t) {
                MATERIAL_TRACK& track = Model3_MaterialTrackEnsure(M, m, t);
                if (!Is2006()) continue;
                int32 keys = 0;
                C.Read(keys);
                if (keys < 0) return Refuse(TextLocal("マテリアルキー数 %ld"), keys);
                const int32 kept = keys < MaterialKeyMax ? keys : MaterialKeyMax;
                track.KeyCount = kept;
                static_assert(sizeof(MATERIAL_KEY) == 24, "material keys are read as they are stored");
                C.Bytes(track.Keys, sizeof(MATERIAL_KEY) * static_cast<std::size_t>(kept));
                // Counted in 64 bits: in a 32-bit process the product of a
                // huge count would wrap to a few bytes and put the read out of step.
                const uint64 rest = sizeof(MATERIAL_KEY) * static_cast<uint64>(keys - kept);
                C.Skip(rest <= C.Left() ? static_cast<std::size_t>(rest) : C.Left() + 1);
            }
            C.Name(motion.Name);
            C.Read(motion.FrameCount);
        }
        MaterialTracksEnsure();
        return true;
    }

    // Every material of every motion in use has a track block, if only an empty one.
    void MaterialTracksEnsure() {
        for (int32 m = 0; m < M.MotionCount; ++m)
            for (int32 t = 0; t < M.MaterialCount; ++t) Model3_MaterialTrackEnsure(M, m, t);
    }

    // The bone's track array, one entry per motion in use.
    bool TracksEnsure(BONE& bone) {
        if (bone.Tracks && M.BoneTrackCapacity >= M.MotionCount) return true;
        bone.Tracks.reset(new BONE_TRACK[static_cast<std::size_t>(M.MotionCount) + 1]);
        M.BoneTrackCapacity = M.MotionCount;
        return true;
    }

    // Room for exactly count keys, zero-filled.
    static void KeysAllocate(BONE_TRACK& track, int32 count) {
        if (!track.Keys || track.KeyCapacity < count) {
            track.Keys = PlainArrayAllocate<BONE_KEY>(static_cast<std::size_t>(count) + 1);
            track.KeyCapacity = count;
        }
    }

    bool BonesRead() {
        int32 count = M.BoneCount;
        if (!C.Read(count)) return true;
        if (count < 0 || count > BoneMax) return Refuse(TextLocal("ボーン数 %ld"), count);
        M.BoneCount = count;
        for (int32 b = 0; b < count; ++b) {
            BONE& bone = M.Bones[b];
            if (V != 2004002) {
                C.Name(bone.Name);
                C.Read(bone.Parent);
                C.Read(M.BonePose[b]);
            }
            TracksEnsure(bone);
            for (int32 m = 0; m < M.MotionCount; ++m) {
                BONE_TRACK& track = bone.Tracks[m];
                int32 keys = 0;
                if (!C.Read(keys)) break;
                if (keys < 0) return Refuse(TextLocal("ボーンキー数 %ld"), keys);
                if (V == 2004002) {
                    // Key counts only: zero-filled keys, at most one of them in use.
                    if (keys > BoneKeysMax2004) return Refuse(TextLocal("ボーンキー数 %ld"), keys);
                    KeysAllocate(track, keys);
                    track.KeyCount = keys < 1 ? keys : 1;
                    continue;
                }
                // Keys past the end of the file do not exist: keep those that are there.
                const std::size_t present = C.Left() / BoneKeySize;
                const int32 kept = static_cast<std::size_t>(keys) <= present ? keys : static_cast<int32>(present);
                KeysAllocate(track, kept);
                track.KeyCount = kept;
                static_assert(sizeof(BONE_KEY) == BoneKeySize, "bone keys are read as they are stored");
                C.Bytes(track.Keys.get(), BoneKeySize * static_cast<std::size_t>(kept));
                if (kept < keys) C.Skip(BoneKeySize);  // marks the file short
            }
        }
        return true;
    }

    // The references read before their lists were known: face materials,
    // textures of materials and keys, bone parents. Face materials outside
    // the materials become 0. A texture reference past the texture list but
    // inside the record's textures is kept: it names an entry without an
    // image, and draws without one; the displacement texture is kept as
    // read (its users check it against the record's textures themselves).
    void ReferencesClamp() {
        // The faces were seen once already: walk them again only when one is out.
        if (M.FaceCount > 0 && (MaterialLowest < 0 || MaterialHighest >= M.MaterialCount))
            for (int32 f = 0; f < M.FaceCount; ++f) IndexClamp(M.Faces[f].Material, M.MaterialCount);
        for (int32 i = 0; i < M.MaterialCount; ++i) IndexClamp(M.Materials[i].Texture, TextureMax);
        for (int32 m = 0; m < M.MotionCount; ++m)
            for (int32 t = 0; t < M.MaterialCount; ++t) {
                MATERIAL_TRACK* track = M.Motions[m].MaterialTracks[t].get();
                if (!track) continue;
                for (int32 k = 0; k < track->KeyCount; ++k) {
                    int32 texture = track->Keys[k].Texture;
                    IndexClamp(texture, TextureMax);
                    track->Keys[k].Texture = static_cast<int16>(texture);
                }
            }
        // A parent past the bones in use is kept as well: the bone chains
        // and the pose check parents against the record's 128 bones.
        for (int32 b = 0; b < M.BoneCount; ++b) IndexClamp(M.Bones[b].Parent, BoneMax);
    }

    MODEL3& M;
    int32 MaterialLowest = 0, MaterialHighest = 0;  // over the faces read
    const int32 V;
    BYTE_CURSOR C;
    const QKP_LIMITS& Limits;
    MODEL_READ_REPORT& Report;
};

}  // namespace

QKP_RESULT QKP_Parse(MODEL3& model, int32 version, const uint8* data, std::size_t size, const QKP_LIMITS& limits,
                     MODEL_READ_REPORT& report) {
    return QKP_READER(model, version, data, size, limits, report).Run();
}

int32 QKP_VersionPeek(const uint8* data, std::size_t size) {
    BYTE_CURSOR cursor(data, size);
    int32 version = 0;
    cursor.Skip(3);
    cursor.Read(version);
    return version;
}

}  // namespace QKL
