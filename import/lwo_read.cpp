#include "import/lwo_read.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <emmintrin.h>

#include "core/lib_core.h"
#include "import/import_kit.h"
#include "core/texts.h"

namespace QKL {

namespace {

struct LWO_SURFACE {
    std::string_view Name;  // in the file's bytes
    bool HasColor = false;
    color4 Color{0, 0, 0, 255};
};

// A surface without a colour of its own: 128 / 255 on the 0 to 255 scale,
// which draws almost black. Files made for the original loader look that way.
constexpr float UncolouredSurface = 0.5019608f;

bool TagIs(const uint8* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

uint32 Big32(const uint8* p) {
    return static_cast<uint32>(p[0]) << 24 | static_cast<uint32>(p[1]) << 16 | static_cast<uint32>(p[2]) << 8 | p[3];
}

float BigFloat(const uint8* p) {
    const uint32 bits = Big32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A zero-terminated name padded to an even length, starting at offset inside
// [0, end). Returns the offset after it; a name running to end stops there.
std::size_t NameRead(const uint8* data, std::size_t offset, std::size_t end, std::string_view& name) {
    std::size_t stop = offset;
    while (stop < end && data[stop] != 0) ++stop;
    name = std::string_view(reinterpret_cast<const char*>(data + offset), stop - offset);
    std::size_t next = stop + 1;        // the terminator
    if ((next - offset) & 1) ++next;    // and the pad byte that makes it even
    return next < end ? next : end;
}

}  // namespace

bool LWO_Parse(MODEL3& model, const uint8* data, std::size_t size, int32 vertexMax, int32 polygonLimit,
               MODEL_READ_REPORT& report) {
    if (size < 12) {
        report.Refusal = TextLocal("12 バイトのヘッダーより短いファイルです");
        return false;
    }
    if (!TagIs(data, "FORM")) {
        report.Refusal = TextLocal("FORM で始まっていません");
        return false;
    }
    if (TagIs(data + 8, "LWO2") || TagIs(data + 8, "LXOB")) {
        report.Refusal = TextLocal("LWO2 形式 (LightWave 6 以降) には対応していません");
        return false;
    }
    if (!TagIs(data + 8, "LWOB")) {
        report.Refusal = TextLocal("LWOB 形式ではありません");
        return false;
    }
    // The form's own size bounds the chunks; a form larger than the file ends
    // with it. Summed in 64 bits: near 4 GiB it wraps a 32-bit size_t.
    const uint64 formEnd = 8 + static_cast<uint64>(Big32(data + 4));
    std::size_t end = formEnd < 12 ? 12 : static_cast<std::size_t>(formEnd < size ? formEnd : size);
    if (formEnd > size) report.Short = true;

    MODEL_BUILD build(vertexMax, polygonLimit);
    // LightWave's one- and two-point polygons (particles, hair guides) are points and lines.
    build.PointsAndLinesKeep();
    BUILD_LIST<uint16> words;  // grown without being cleared first: every word is written
    std::vector<LWO_SURFACE> surfaces;
    // A SURF chunk names the first surface of its name: each name's first
    // index, so that matching is not a walk of every surface for every chunk.
    std::unordered_map<std::string_view, std::size_t> firstNamed;
    bool hasPoints = false, hasNames = false, hasPolygons = false;
    std::size_t current = 0;  // the surface a SURF chunk colours when its name matches none
    int32 unmatched = 0;

    std::size_t at = 12;
    while (at + 8 <= end) {
        const uint8* tag = data + at;
        const std::size_t declared = Big32(data + at + 4);
        const std::size_t start = at + 8;
        std::size_t stop = start + declared;
        if (declared > end - start) {
            report.Short = true;
            stop = end;
        }
        const std::size_t chunkSize = stop - start;
        if (TagIs(tag, "PNTS")) {
            hasPoints = true;
            const std::size_t n = chunkSize / 12;
            const std::size_t room = static_cast<std::size_t>(build.PositionRoom());
            const std::size_t taken = n < room ? n : room;
            vec3* out = build.PositionsAppend(taken);
            // The points are a run of floats as the positions are: swapped
            // and scaled four at a time, whichever point each belongs to.
            const std::size_t floats = 3 * taken;
            float* outFloats = taken ? &out[0].x : nullptr;
            const uint8* in = data + start;
            std::size_t i = 0;
            for (; i + 4 <= floats; i += 4) {
                __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
                four = _mm_or_si128(_mm_slli_epi16(four, 8), _mm_srli_epi16(four, 8));
                four = _mm_shufflehi_epi16(_mm_shufflelo_epi16(four, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
                _mm_storeu_ps(outFloats + i, _mm_mul_ps(_mm_castsi128_ps(four), _mm_set1_ps(10.0f)));
            }
            for (; i < floats; ++i) outFloats[i] = BigFloat(in + 4 * i) * 10;
            // Every point past the capacity is counted in the log line, not only the first.
            build.PositionsRefused(n - taken);
        } else if (TagIs(tag, "SRFS")) {
            hasNames = true;
            for (std::size_t o = start; o < stop;) {
                LWO_SURFACE s;
                o = NameRead(data, o, stop, s.Name);
                firstNamed.emplace(s.Name, surfaces.size());
                surfaces.push_back(s);
            }
        } else if (TagIs(tag, "POLS")) {
            hasPolygons = true;
            // The chunks' words make one list: a polygon may run on into the next chunk.
            const std::size_t n = chunkSize / 2;
            // Each word's two bytes swapped on the way, eight words at a time
            // (the host is little-endian; see core/byte_cursor.h).
            uint16* out = n ? words.Append(n) : nullptr;
            const uint8* in = data + start;
            std::size_t i = 0;
            for (; i + 8 <= n; i += 8) {
                const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                                 _mm_or_si128(_mm_slli_epi16(eight, 8), _mm_srli_epi16(eight, 8)));
            }
            for (; i < n; ++i) out[i] = static_cast<uint16>(in[2 * i] << 8 | in[2 * i + 1]);
        } else if (TagIs(tag, "SURF")) {
            std::string_view name;
            std::size_t o = NameRead(data, start, stop, name);
            const auto named = firstNamed.find(name);
            const bool matched = named != firstNamed.end();
            if (matched) current = named->second;
            if (!matched) ++unmatched;
            while (o + 6 <= stop) {
                const uint8* sub = data + o;
                const std::size_t length = static_cast<std::size_t>(sub[4]) << 8 | sub[5];
                const std::size_t left = stop - (o + 6);
                if (TagIs(sub, "COLR") && length >= 3 && left >= 3 && current < surfaces.size()) {
                    LWO_SURFACE& s = surfaces[current];
                    s.Color = color4{static_cast<float>(sub[6]), static_cast<float>(sub[7]),
                                     static_cast<float>(sub[8]), 255};
                    s.HasColor = true;
                }
                const std::size_t used = length + (length & 1);
                if (used > left) break;
                o += 6 + used;
            }
            ++current;
        }
        // Every chunk, known or not, is passed by its size and its pad byte.
        if (stop == end) break;
        at = stop + (declared & 1);
    }

    if (!hasPoints || !hasNames || !hasPolygons) {
        std::string missing;
        if (!hasPoints) missing += " PNTS";
        if (!hasNames) missing += " SRFS";
        if (!hasPolygons) missing += " POLS";
        report.Refusal = TextLocal("必要なチャンクがありません:") + missing;
        return false;
    }
    if (unmatched) ReportNote(report, TextLocal("面の一覧にない SURF %lld 個を番号順の面に当てました"), static_cast<long long>(unmatched));

    // Polygons need a surface to take their colour from.
    if (surfaces.empty()) surfaces.emplace_back();
    for (LWO_SURFACE& s : surfaces)
        if (!s.HasColor) s.Color = color4{UncolouredSurface, UncolouredSurface, UncolouredSurface, 255};
    const int32 surfaceCount = static_cast<int32>(surfaces.size());
    const int32 materials = surfaceCount < MaterialMax ? surfaceCount : MaterialMax;
    // Faces take the last material of their surface's colour, so surfaces of
    // one colour share a material.
    std::vector<int32> surfaceMaterial(surfaces.size(), 0);
    for (std::size_t s = 0; s < surfaces.size(); ++s)
        for (int32 m = 0; m < materials; ++m) {
            const color4& a = surfaces[s].Color;
            const color4& b = surfaces[static_cast<std::size_t>(m)].Color;
            if (a.r == b.r && a.g == b.g && a.b == b.b) surfaceMaterial[s] = m;
        }

    // A polygon takes at least 3 words (count, a corner, its surface), a
    // triangle 5: room for a file of triangles, which the runs below need.
    build.Reserve(0, words.size() / 5 + 1, words.size() / 5 + 1, 0);
    int32 clamped = 0, detailLists = 0;
    bool cut = false;
    const std::size_t count = words.size();
    for (std::size_t w = 0; w < count;) {
        // A run of triangles and quads whose surface and points are in range
        // is written here, where the faces and their colours lie, with what
        // the loop needs in registers; the polygon that ends the run (any
        // other, or one past the room) takes the checked path below.
        {
            const std::size_t room = build.PlainRunRoom();
            FACE* const faces = build.FacesEnd();
            color4* const colours = build.ColorsEnd();
            const int32 firstColour = build.ColorCount();
            const uint32 gathered = static_cast<uint32>(build.PositionCount());
            int32 named = 0;
            std::size_t run = 0;
            for (; run < room && w < count; ++run) {
                const std::size_t n = words[w];
                if (n - 3 > 1 || n + 2 > count - w) break;
                const uint16* corners = words.data() + w + 1;
                const int32 s = static_cast<int16>(corners[n]) - 1;
                if (static_cast<uint32>(s) >= static_cast<uint32>(surfaceCount)) break;
                if ((corners[0] >= gathered) | (corners[1] >= gathered) | (corners[2] >= gathered) |
                    (n == 4 && corners[3] >= gathered))
                    break;
                const int32 material = surfaceMaterial[static_cast<std::size_t>(s)];
                colours[run] = surfaces[static_cast<std::size_t>(s)].Color;
                MODEL_BUILD::PlainFaceWrite(faces[run], corners, static_cast<int32>(n),
                                            CORNER{0, 0, firstColour + static_cast<int32>(run), 0}, material);
                if (material + 1 > named) named = material + 1;
                w += n + 2;
            }
            build.PlainRunWritten(run, named);
            if (w >= count) break;
        }
        const std::size_t n = words[w++];
        if (n + 1 > count - w) {
            cut = true;
            break;
        }
        const uint16* corners = words.data() + w;
        w += n;
        int32 surface = static_cast<int16>(words[w++]);
        if (surface < 0) {
            // A detail polygon list follows; its polygons are read as any other.
            surface = -surface;
            ++detailLists;
            if (w < count) ++w;
        }
        int32 s = surface - 1;
        if (s < 0 || s >= surfaceCount) {
            s = s < 0 ? 0 : surfaceCount - 1;
            ++clamped;
        }
        // Every corner of a polygon takes its surface's colour, one entry a
        // polygon kept; a polygon past the face limit is only counted, and
        // one dropped (no corners, a point outside the list) gives its entry back.
        const int32 colour =
            build.FaceCount() < polygonLimit ? build.ColorAdd(surfaces[static_cast<std::size_t>(s)].Color) : -1;
        const int32 added = build.FaceAdd(corners, static_cast<int32>(n), CORNER{0, 0, colour < 0 ? 0 : colour, 0},
                                          surfaceMaterial[static_cast<std::size_t>(s)]);
        if (!added && colour >= 0) build.ColorLastRemove();
    }
    if (cut) report.Short = true;
    report.IndicesClamped += clamped;
    if (detailLists) ReportNote(report, TextLocal("細部ポリゴンの一覧 %lld 個を普通のポリゴンとして読みました"), static_cast<long long>(detailLists));
    if (surfaceCount > MaterialMax) ReportNote(report, TextLocal("面 %lld 個のうち最初の 128 個を材質にしました"), static_cast<long long>(surfaceCount));

    build.Finish(model, materials, report);
    for (int32 m = 0; m < materials; ++m) {
        MATERIAL& mat = model.Materials[m];
        mat.Color = surfaces[static_cast<std::size_t>(m)].Color;
        mat.Color.a = 255;
    }
    model.MaterialCount = materials < 1 ? 1 : materials;
    for (float& scale : model.ColorScale) scale = 255;
    model.BuffersDirty = 1;
    return true;
}

bool LWO_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report) {
    return ImportSlotParse(lib, slot, LWO_Parse, data, size, path, report) != nullptr;
}

}  // namespace QKL
