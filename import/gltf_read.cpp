// The one translation unit that holds tiny_gltf.h. The header pulls in
// windows.h under _WIN32 for its own file access, which is turned off here
// (TINYGLTF_NO_FS: every file goes through the callbacks below, which read
// through the library), as are its image decoders (the platform's texture
// loader decodes images). Nothing of the parser leaks through gltf_read.h,
// so no other file of the portable folders sees a platform header.
#include "import/gltf_read.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>

#include "core/file_bytes.h"
#include "core/file_names.h"
#include "core/lib_core.h"
#include "core/platform.h"
#include "import/import_kit.h"

// (Its writer names std::ofstream even with file access off: declared for it, never used.)
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>
#include "core/texts.h"

namespace QKL {

namespace {

// Counts open brackets and braces together: 64 nested levels pass JsonDepthFits and the 65th is
// refused.
constexpr int32 JsonDepthMax = 64;
constexpr int32 JointMax = BoneMax - 1;          // bone 0 is the record's root, which never moves
// Key times in seconds become whole frames at this rate, frame 0 included. An animation of 0.5 s
// gives floor(0.5 * 60 + 0.5) + 1 = 31 frames.
constexpr int32 FramesPerSecond = 60;
constexpr int32 MotionFramesMax = 60 * 60 * 10;  // ten minutes
// Spent as frames times bones, with the root bone counted, and shared by the motions in file
// order. With 128 bones the first motion could take at most 1000000 / 128 = 7812 frames.
constexpr uint64 MotionKeysMax = 1000000;        // 44 MB of keys for the whole file
constexpr uint64 MotionStepsMax = 50000000;      // frames x (channels + nodes) sampled, for the whole file
// An accessor without a buffer view has no bytes in the file that would bound its count, so its
// zero-filled list is bounded here instead: 1048576 elements, which at 16 floats each is 64 MB.
constexpr uint64 BufferlessElementsMax = 1u << 20;

// ---- the container, checked before the parser sees it ----

uint32 Le32(const uint8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32>(p[3]) << 24; }

// Deep nesting would recurse through the parser's value conversion: measured here first.
bool JsonDepthFits(const uint8* p, std::size_t n) {
    // One counter serves both arrays and objects. Whether the brackets match is left to the
    // parser, since this pass measures nothing but how deep they go.
    int32 depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < n; ++i) {
        const uint8 c = p[i];
        if (inString) {
            // A backslash takes the next byte with it, so an escaped quote does not end the
            // string. Without this, brackets inside the rest of such a string would be counted as
            // nesting.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > JsonDepthMax) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Walks the GLB layout in order: a 12-byte header (magic, version, total length), the JSON chunk's
// 8-byte header at 12, its text at 20, then perhaps a BIN chunk. The checks are ordered so that
// each read is covered by a size test before it. On success, length is the container's own stated
// length, which may be less than size; the bytes after it are not handed to the parser.
bool GlbCheck(const uint8* data, std::size_t size, std::string& refusal, std::size_t& length) {
    if (size < 12) {
        refusal = TextLocal("GLB のヘッダーが途中で終わっています");
        return false;
    }
    if (Le32(data + 4) != 2) {
        char text[96];
        std::snprintf(text, sizeof text, TextLocal("GLB のバージョン %u には対応していません"), Le32(data + 4));
        refusal = text;
        return false;
    }
    length = Le32(data + 8);
    // The lower bound of 20 is what allows the reads at offsets 12 and 16 below, as length itself
    // is known to lie within size.
    if (length > size || length < 20) {
        refusal = TextLocal("GLB のファイルが途中で終わっています");
        return false;
    }
    // Kept in 64 bits so the sums below cannot wrap: a stated length of 0xFFFFFFFF plus 20 no
    // longer fits in 32.
    const uint64 jsonLength = Le32(data + 12);
    if (Le32(data + 16) != 0x4E4F534Au) {
        refusal = TextLocal("GLB の最初のチャンクが JSON ではありません");
        return false;
    }
    if (20 + jsonLength > length) {
        refusal = TextLocal("GLB の JSON チャンクがファイルの外まで続いています");
        return false;
    }
    const uint64 next = 20 + jsonLength;
    // With fewer than 8 bytes left after the JSON there is no second chunk header to read, and the
    // file passes without one. Example: length 100 and 40 bytes of JSON put next at 60, so a BIN
    // chunk there may hold at most 100 - 68 = 32 bytes.
    if (next + 8 <= length) {
        const uint64 binLength = Le32(data + next);
        if (next + 8 + binLength > length) {
            refusal = TextLocal("GLB の BIN チャンクがファイルの外まで続いています");
            return false;
        }
    }
    // Done last, because only now is the JSON text known to lie inside the data.
    if (!JsonDepthFits(data + 20, static_cast<std::size_t>(jsonLength))) {
        refusal = TextLocal("JSON の入れ子が深すぎます");
        return false;
    }
    return true;
}

// ---- the parser's file access, through the library ----

struct FS_CONTEXT {
    // Borrowed, not owned: it points at the caller's GLTF_FILES, and the context itself lives on
    // GLTF_Parse's stack for the length of the parse.
    const GLTF_FILES* Files;
};

// The library's reader has no separate question for existence, so the file is read whole and the
// bytes dropped. A file that is asked about and then loaded is therefore read twice. A null Read
// callback means that no file exists.
bool FsExists(const std::string& name, void* user) {
    const FS_CONTEXT& c = *static_cast<FS_CONTEXT*>(user);
    std::vector<uint8> bytes;
    return c.Files->Read && c.Files->Read(c.Files->User, name, bytes);
}

// Names pass through as they are, with no expansion of home folders or environment variables.
std::string FsExpand(const std::string& name, void*) { return name; }

// A missing callback and a failed read are treated alike. The message is appended to err, which
// may be null, and GLTF_Parse shows the first line of what gathers there.
bool FsRead(std::vector<unsigned char>* out, std::string* err, const std::string& name, void* user) {
    const FS_CONTEXT& c = *static_cast<FS_CONTEXT*>(user);
    std::vector<uint8> bytes;
    if (!c.Files->Read || !c.Files->Read(c.Files->User, name, bytes)) {
        if (err) *err += "file not found: " + name + "\n";
        return false;
    }
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// Reading never writes, so each attempt is answered with a failure.
bool FsWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Embedded images are kept as they are, for the platform's loader. An image
// in a buffer view is read later by the bounds-checked reader: the parser
// hands over the view's bytes without checking the view against its buffer.
bool ImageKeep(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
               int size, void*) {
    if (image->bufferView >= 0) return true;
    // The bytes stay encoded, as PNG or JPEG data, and as_is marks them as not decoded.
    // TextureReference later copies them into a GLTF_IMAGE for the platform's loader.
    if (size > 0) image->image.assign(bytes, bytes + size);
    image->as_is = true;
    return true;
}

// ---- matrices: doubles, column vectors (p' = M p), glTF's own convention ----

struct M4 {
    double m[4][4];  // row, column
};

M4 Identity() {
    M4 r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
}

// The product applies b first and a second, which is why Pose multiplies the parent's world matrix
// by the node's own.
M4 Mul(const M4& a, const M4& b) {
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// Positions stay in double through the chains of matrices and are narrowed once, by Float3, when
// they go into the record.
struct D3 {
    double x, y, z;
};

// Takes p as a position, so the translation column is added. The last row is not looked at: the
// matrix has to be affine.
D3 Point(const M4& a, D3 p) {
    return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.m[0][3],
            a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.m[1][3],
            a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.m[2][3]};
}

D3 Direction(const M4& a, D3 p) {
    return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z, a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z,
            a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z};
}

// The inverse of an affine matrix (the last row 0 0 0 1); identity when singular.
M4 AffineInverse(const M4& a) {
    const double (*m)[4] = a.m;
    // The cofactors of the first row serve twice, for the determinant here and as the first column
    // of the inverse below.
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1], c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2],
                 c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // Written as a negated comparison so that a NaN determinant also ends in identity. Callers get
    // a usable matrix in each case and no sign that the input was singular.
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return Identity();
    const double k = 1 / det;
    M4 r = Identity();
    r.m[0][0] = c00 * k;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
    r.m[1][0] = c01 * k;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
    r.m[2][0] = c02 * k;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
    // The translation of the inverse is the original one turned by the inverted 3x3 part and
    // negated. A scale of 2 with x translation 6 inverts to a scale of 0.5 with x translation -3.
    for (int i = 0; i < 3; ++i) r.m[i][3] = -(r.m[i][0] * m[0][3] + r.m[i][1] * m[1][3] + r.m[i][2] * m[2][3]);
    return r;
}

// The defaults are those glTF gives to omitted properties, so a node that names none of them comes
// out as identity.
struct TRS {
    D3 T{0, 0, 0};
    double Q[4]{0, 0, 0, 1};  // x, y, z, w
    D3 S{1, 1, 1};
};

M4 FromTrs(const TRS& t) {
    double x = t.Q[0], y = t.Q[1], z = t.Q[2], w = t.Q[3];
    // Rotations arrive here unnormalised, both from files and from the cubic and near-parallel
    // blends in Motions. A zero or non-finite length falls back to no rotation instead of
    // spreading NaN through every node below.
    const double len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len > 1e-12 && std::isfinite(len)) x /= len, y /= len, z /= len, w /= len;
    else x = y = z = 0, w = 1;
    M4 r = Identity();
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const double s[3] = {t.S.x, t.S.y, t.S.z};
    // The scale multiplies columns, not rows, so a point is scaled first, then turned, then moved.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = R[i][j] * s[j];
    r.m[0][3] = t.T.x;
    r.m[1][3] = t.T.y;
    r.m[2][3] = t.T.z;
    return r;
}

// glTF's space into the library's: z negated on both sides.
M4 Mirror(const M4& a) {
    // This is F * M * F with F = diag(1, 1, -1, 1): entries in either row 2 or column 2 change
    // sign, and [2][2], negated twice, stays. A translation of (1, 2, 3) becomes (1, 2, -3), while
    // a rotation about z is unchanged. Applying it twice gives the matrix back.
    M4 r = a;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if ((i == 2) != (j == 2)) r.m[i][j] = -r.m[i][j];
    return r;
}

bool Finite(const M4& a) {
    for (const auto& row : a.m)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// A standard rotation matrix as a quaternion (x, y, z, w).
void QuaternionFromMatrix(const double R[3][3], double q[4]) {
    const double trace = R[0][0] + R[1][1] + R[2][2];
    // Each branch divides by a component that is large in its case, so no division comes near
    // zero. A half turn about x is diag(1, -1, -1): its trace is -1, the next branch gets s =
    // sqrt(4) * 2 = 4, and the result is x = 1 with the rest 0.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        q[3] = s / 4;
        q[0] = (R[2][1] - R[1][2]) / s;
        q[1] = (R[0][2] - R[2][0]) / s;
        q[2] = (R[1][0] - R[0][1]) / s;
    } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
        const double s = std::sqrt(1 + R[0][0] - R[1][1] - R[2][2]) * 2;
        q[3] = (R[2][1] - R[1][2]) / s;
        q[0] = s / 4;
        q[1] = (R[0][1] + R[1][0]) / s;
        q[2] = (R[0][2] + R[2][0]) / s;
    } else if (R[1][1] > R[2][2]) {
        const double s = std::sqrt(1 + R[1][1] - R[0][0] - R[2][2]) * 2;
        q[3] = (R[0][2] - R[2][0]) / s;
        q[0] = (R[0][1] + R[1][0]) / s;
        q[1] = s / 4;
        q[2] = (R[1][2] + R[2][1]) / s;
    } else {
        const double s = std::sqrt(1 + R[2][2] - R[0][0] - R[1][1]) * 2;
        q[3] = (R[1][0] - R[0][1]) / s;
        q[0] = (R[0][2] + R[2][0]) / s;
        q[1] = (R[1][2] + R[2][1]) / s;
        q[2] = s / 4;
    }
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The input may be sheared and so not quite a rotation, hence the final normalisation. A NaN
    // in the matrix fails every comparison above, reaches this test through the last branch and
    // becomes the identity rotation.
    if (len > 1e-12 && std::isfinite(len)) {
        for (int i = 0; i < 4; ++i) q[i] /= len;
    } else {
        q[0] = q[1] = q[2] = 0, q[3] = 1;
    }
}

vec3 Float3(D3 p) { return vec3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}; }

// ---- the reader ----

class GLTF_READER {
public:
    // The model, the parsed file, the report and the image list are held by reference and must
    // outlive the reader. Geometry goes into Build, which carries the two limits, and reaches the
    // model when Read calls Finish.
    GLTF_READER(MODEL3& model, const tinygltf::Model& g, int32 vertexMax, int32 polygonLimit, MODEL_READ_REPORT& report,
                std::vector<GLTF_IMAGE>& images)
        : M(model), G(g), Build(vertexMax, polygonLimit), Report(report), Images(images) {}

    // Meant to run once per reader: Order, Joints, Runs and the counters grow from empty and are
    // not cleared at the start.
    bool Read();

private:
    // Returns false so that a refusing method can end with "return Fail(...)". A later call
    // replaces the earlier text, which is why Motions saves and restores Refusal around reads that
    // may fail.
    bool Fail(const std::string& why) {
        Report.Refusal = why;
        return false;
    }
    // The format must hold exactly one %lld, to match the single long long passed. Text past the
    // 200-byte buffer is cut off.
    bool FailF(const char* format, long long n) {
        char text[200];
        std::snprintf(text, sizeof text, format, n);
        return Fail(text);
    }
    // An accessor's elements as floats (normalised integers scaled to their
    // range), comps per element; false (with the refusal) when it does not fit.
    bool Floats(int32 accessor, std::vector<float>& out, int32& comps);
    // The same without a copy where the file holds packed, aligned floats:
    // the elements where they lie, or holder's copy. Null when refused.
    const float* FloatsView(int32 accessor, std::vector<float>& holder, int32& comps, std::size_t& count);
    // On success each value in out is below vertices, so Primitive can use them without testing
    // against the file's list again.
    bool Indices(int32 accessor, std::size_t vertices, std::vector<uint32>& out);
    bool Hierarchy();
    bool Skins();
    bool Geometry();
    bool Primitive(const tinygltf::Primitive& p, int32 node, int32 skin);
    // What identifies a primitive's vertex list: node (-1 for a skinned
    // one), skin, and the accessors of POSITION, NORMAL, TEXCOORD_0,
    // COLOR_0, JOINTS_0, WEIGHTS_0, JOINTS_1, WEIGHTS_1.
    using RUN_KEY = std::array<int32, 10>;
    // Vertices and Kept differ once the position capacity runs out. With 1000 vertices in the file
    // and room for 600, indices up to 999 are still valid for Indices, but Primitive has no
    // position for those from 600 on.
    struct RUN {
        int32 Base;                // the first position gathered
        std::size_t Vertices, Kept;  // in the file; gathered within the capacity
    };
    bool Vertices(const RUN_KEY& key, RUN& run);
    // Filled by Primitive after Vertices succeeds. Two primitives whose ten key numbers agree use
    // the same gathered positions.
    std::map<RUN_KEY, RUN> Runs;
    void Materials();
    int32 TextureReference(int32 texture);
    bool Motions();
    void Pose(const std::vector<TRS>& local, std::vector<M4>& world) const;

    MODEL3& M;
    const tinygltf::Model& G;
    // Collects positions, UVs, colours and faces while the scene is walked. What it holds is put
    // into the model by Finish, after Geometry.
    MODEL_BUILD Build;
    MODEL_READ_REPORT& Report;
    std::vector<GLTF_IMAGE>& Images;

    std::vector<int32> Parent;      // per node, -1 for a root
    std::vector<int32> Order;       // the scene's nodes, parents first
    std::vector<TRS> Rest;          // per node
    std::vector<M4> RestWorld;      // per node
    // The bones: one per joint of each skin (two skins may bind the same
    // node differently), from bone 1.
    struct JOINT {
        int32 Node, Skin, Parent;  // Parent: a bone number
        M4 Bind;                   // inverse bind matrix, glTF space
        D3 BindPosition;           // library space
    };
    // Joints[b - 1] is bone b, since bone 0 has no entry. A joint's parent has a lower bone number
    // than the joint itself; Motions relies on this to have the parent's pose ready.
    std::vector<JOINT> Joints;
    std::map<std::pair<int32, int32>, int32> BoneOf;  // (skin, joint index in the skin) -> bone
    std::map<int32, int32> RigidBone;                 // mesh node moved whole -> bone
    std::vector<VERTEX_SKIN> Skin;  // per position gathered
    // Set at the end of Skins and read by Geometry, Vertices, Read and Motions, so Skins has to
    // run before them.
    bool Skinned = false;
    // Geometry settles this before the first primitive is gathered. It must not change afterwards,
    // because it decides both how many colours Vertices adds and which colour index the corners
    // carry.
    bool AllColours = true;
    std::vector<int32> MaterialOf;  // glTF material -> record material
    int32 DefaultMaterial = 0;
    // Keyed by image, not by texture: two glTF textures that show the same image share one
    // reference.
    std::map<int32, int32> TextureOfImage;
    std::vector<vec3> FileNormals;
    // Turns false at the first vertex list without usable normals and stays so. Read then leaves
    // the normals gathered until that point unused.
    bool AllNormals = true;
    int32 SkippedPrimitives = 0, MorphPrimitives = 0, ClampedJoints = 0;
    std::set<int32> UvSetsMissing;  // materials whose texture's UV set a primitive lacks
};

// Returns 0 for a type it does not list, such as double. Floats refuses that before any element is
// read.
std::size_t ComponentSize(int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

// Reads one component byte by byte, so p needs no alignment. The caller must have passed the type
// through ComponentSize first, because the default case reads four bytes as a float.
double Component(const uint8* p, int type, bool normalized) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const double v = static_cast<int8_t>(p[0]);
            // The clamp is for the one value past the range: -128 / 127 is about -1.008 and
            // becomes -1, the same as -127. The 16-bit case below does likewise for -32768.
            return normalized ? std::max(v / 127.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            const double v = static_cast<int16_t>(p[0] | p[1] << 8);
            return normalized ? std::max(v / 32767.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            const double v = static_cast<uint16_t>(p[0] | p[1] << 8);
            return normalized ? v / 65535.0 : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return Le32(p);
        default: {
            float f;
            // Copied rather than read through a float pointer, as the element may lie at any
            // address.
            std::memcpy(&f, p, 4);
            return f;
        }
    }
}

// Where a view's elements lie, checked against its buffer.
struct VIEW_SPAN {
    const uint8* Base = nullptr;
    std::size_t Stride = 0;
};

// Turns a buffer view, an offset in it and an element count into a base address and a stride, or
// returns false when a part would lie outside the view or its buffer. Floats, FloatsView, Indices
// and TextureReference go through it before they touch buffer bytes.
bool ViewSpan(const tinygltf::Model& g, int32 view, uint64 offset, uint64 count, std::size_t elementSize,
              VIEW_SPAN& span) {
    if (view < 0 || static_cast<std::size_t>(view) >= g.bufferViews.size()) return false;
    const tinygltf::BufferView& v = g.bufferViews[static_cast<std::size_t>(view)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= g.buffers.size()) return false;
    const std::vector<unsigned char>& data = g.buffers[static_cast<std::size_t>(v.buffer)].data;
    // A stride of 0 means tightly packed, so the element's own size takes its place. The test
    // below refuses a stated stride smaller than one element.
    const uint64 stride = v.byteStride ? v.byteStride : elementSize;
    if (stride < elementSize || stride > 252 + elementSize) return false;
    const uint64 viewStart = v.byteOffset, viewLength = v.byteLength;
    // The length is compared with what remains after viewStart, not as a sum, so huge values from
    // the file cannot wrap round and pass.
    if (viewStart > data.size() || viewLength > data.size() - viewStart) return false;
    // There is no last element to check when the count is zero, and count - 1 would wrap. The
    // offset still has to lie within the view.
    if (count == 0) {
        span.Base = data.data();
        span.Stride = static_cast<std::size_t>(stride);
        return offset <= viewLength;
    }
    // The last element's end, within the view (and so the buffer).
    if (offset > viewLength || count - 1 > (viewLength - offset) / stride) return false;
    // The division before this bounds the product, so it cannot overflow; this line then adds the
    // last element's full size. For 12-byte elements in a 36-byte view, 3 end at 24 + 12 = 36 and
    // fit. A count of 4 passes the division, since 3 <= 36 / 12, and is refused here at 48.
    if (offset + (count - 1) * stride + elementSize > viewLength) return false;
    span.Base = data.data() + viewStart + offset;
    span.Stride = static_cast<std::size_t>(stride);
    return true;
}

// Builds the dense list first, from the buffer view or as zeros, then lays the sparse values over
// it. Out is sized to count times comps, and comps is set from the accessor's type, between 1 and
// 16. Callers have to compare comps with what they need themselves.
bool GLTF_READER::Floats(int32 index, std::vector<float>& out, int32& comps) {
    if (index < 0 || static_cast<std::size_t>(index) >= G.accessors.size())
        return FailF(TextLocal("アクセサー %lld がありません"), index);
    const tinygltf::Accessor& a = G.accessors[static_cast<std::size_t>(index)];
    comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    const std::size_t cs = ComponentSize(a.componentType);
    if (comps <= 0 || comps > 16 || cs == 0) return FailF(TextLocal("アクセサー %lld の型が読めません"), index);
    const uint64 count = a.count;
    const std::size_t element = cs * static_cast<std::size_t>(comps);
    // In glTF an accessor without a view stands for zeros, which is useful only as the base for
    // sparse values. Without those it is refused, and with them its count is capped.
    if (a.bufferView < 0 && (count > BufferlessElementsMax || !a.sparse.isSparse))
        return FailF(TextLocal("アクセサー %lld にデータがありません"), index);
    VIEW_SPAN span;
    if (a.bufferView >= 0 && !ViewSpan(G, a.bufferView, a.byteOffset, count, element, span))
        return FailF(TextLocal("アクセサー %lld がバッファーの外を指しています"), index);
    out.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(comps), 0.0f);
    if (a.bufferView >= 0 && count > 0) {
        float* o = out.data();
        // A block copy is right only when the elements lie without gaps; interleaved or integer
        // data takes the loop below, component by component.
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && span.Stride == element) {
            std::memcpy(o, span.Base, static_cast<std::size_t>(count) * element);
        } else {
            for (uint64 i = 0; i < count; ++i) {
                const uint8* p = span.Base + i * span.Stride;
                for (int32 c = 0; c < comps; ++c) *o++ = static_cast<float>(Component(p + c * cs, a.componentType, a.normalized));
            }
        }
    }
    if (a.sparse.isSparse) {
        // Sparse storage is a list of element numbers and, beside it, a list of replacement
        // elements of the accessor's own type. Each replaces a whole element: number 5 of a
        // 3-component list overwrites floats 15 to 17.
        const auto& s = a.sparse;
        const uint64 n = s.count > 0 ? static_cast<uint64>(s.count) : 0;
        if (n > count) return FailF(TextLocal("アクセサー %lld の疎な値が多すぎます"), index);
        const std::size_t ics = ComponentSize(s.indices.componentType);
        VIEW_SPAN is, vs;
        // Element numbers must be integers, so a float type is refused although its size of 4
        // would pass. Both lists are checked for n entries before the loop reads them.
        if (ics == 0 || (ics == 4 && s.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) ||
            !ViewSpan(G, s.indices.bufferView, s.indices.byteOffset, n, ics, is) ||
            !ViewSpan(G, s.values.bufferView, s.values.byteOffset, n, element, vs))
            return FailF(TextLocal("アクセサー %lld の疎な値がバッファーの外を指しています"), index);
        for (uint64 k = 0; k < n; ++k) {
            const double at = Component(is.Base + k * ics, s.indices.componentType, false);
            // The number comes from the file, and out has room for count elements, so it is tested
            // before the write. A double holds each 32-bit integer exactly, so the comparison
            // loses nothing.
            if (!(at >= 0 && at < static_cast<double>(count))) return FailF(TextLocal("アクセサー %lld の疎な番号が範囲外です"), index);
            const uint8* p = vs.Base + k * element;
            float* o = out.data() + static_cast<std::size_t>(at) * static_cast<std::size_t>(comps);
            for (int32 c = 0; c < comps; ++c) o[c] = static_cast<float>(Component(p + c * cs, a.componentType, a.normalized));
        }
    }
    return true;
}

// The pointer returned leads either into the parsed file's buffer or into holder, so it is good
// only while both stay alive and holder is left alone. Callers keep one holder per list for that
// reason.
const float* GLTF_READER::FloatsView(int32 index, std::vector<float>& holder, int32& comps, std::size_t& count) {
    if (index >= 0 && static_cast<std::size_t>(index) < G.accessors.size()) {
        const tinygltf::Accessor& a = G.accessors[static_cast<std::size_t>(index)];
        comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
        VIEW_SPAN span;
        // Each condition guards the cast below: real floats, no sparse values to lay over them, a
        // checked range, no gaps between elements, and an address a float may be read from. When
        // one fails, Floats makes a copy instead or gives the refusal.
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && !a.sparse.isSparse && comps > 0 && comps <= 16 && a.count > 0 &&
            a.bufferView >= 0 && ViewSpan(G, a.bufferView, a.byteOffset, a.count, 4 * static_cast<std::size_t>(comps), span) &&
            span.Stride == 4 * static_cast<std::size_t>(comps) && reinterpret_cast<std::uintptr_t>(span.Base) % alignof(float) == 0) {
            count = a.count;
            return reinterpret_cast<const float*>(span.Base);
        }
    }
    if (!Floats(index, holder, comps)) return nullptr;
    count = comps > 0 ? holder.size() / static_cast<std::size_t>(comps) : 0;
    return holder.data();
}

// Accepts unsigned 8, 16 and 32-bit scalars and widens them to 32 bits. The whole list is then
// checked against the vertex count, so one bad index refuses the file.
bool GLTF_READER::Indices(int32 index, std::size_t vertices, std::vector<uint32>& out) {
    std::vector<float> f;
    int32 comps = 0;
    if (index < 0 || static_cast<std::size_t>(index) >= G.accessors.size())
        return FailF(TextLocal("アクセサー %lld がありません"), index);
    const tinygltf::Accessor& a = G.accessors[static_cast<std::size_t>(index)];
    const std::size_t cs = ComponentSize(a.componentType);
    const bool integer = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                         a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                         a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    if (!integer || a.type != TINYGLTF_TYPE_SCALAR) return FailF(TextLocal("インデックスのアクセサー %lld の型が違います"), index);
    VIEW_SPAN span;
    if (!a.sparse.isSparse) {
        // The common case read straight, without going through floats (32-bit indices do not fit one).
        if (!ViewSpan(G, a.bufferView, a.byteOffset, a.count, cs, span))
            return FailF(TextLocal("アクセサー %lld がバッファーの外を指しています"), index);
        out.resize(a.count);
        for (std::size_t i = 0; i < a.count; ++i) {
            const uint8* p = span.Base + i * span.Stride;
            out[i] = cs == 1 ? p[0] : cs == 2 ? static_cast<uint32>(p[0] | p[1] << 8) : Le32(p);
        }
    } else {
        if (!Floats(index, f, comps)) return false;
        out.resize(f.size());
        for (std::size_t i = 0; i < f.size(); ++i) out[i] = static_cast<uint32>(f[i]);
    }
    for (uint32 i : out)
        if (i >= vertices) return FailF(TextLocal("インデックス %lld が頂点の外を指しています"), static_cast<long long>(i));
    return true;
}

// Checks that the children lists form trees, reads each node's rest transform, lists the scene's
// nodes in Order and computes their rest world matrices. Skins, Materials, Geometry and Pose all
// walk Order, so nodes outside the chosen scene give no meshes.
bool GLTF_READER::Hierarchy() {
    const std::size_t n = G.nodes.size();
    Parent.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        for (int c : G.nodes[i].children) {
            if (c < 0 || static_cast<std::size_t>(c) >= n) return FailF(TextLocal("ノード %lld の子がありません"), static_cast<long long>(i));
            // A second parent, a child listed twice and a node that is its own child are all
            // refused. With one parent per node at most, a walk up through Parent has a single
            // path.
            if (Parent[static_cast<std::size_t>(c)] != -1 || static_cast<std::size_t>(c) == i)
                return FailF(TextLocal("ノード %lld の親が二つあります (木になっていません)"), c);
            Parent[static_cast<std::size_t>(c)] = static_cast<int32>(i);
        }
    Rest.assign(n, TRS{});
    for (std::size_t i = 0; i < n; ++i) {
        const tinygltf::Node& node = G.nodes[i];
        TRS& t = Rest[i];
        // A property with the wrong number of values is treated as absent and keeps its default.
        if (node.translation.size() == 3) t.T = {node.translation[0], node.translation[1], node.translation[2]};
        if (node.rotation.size() == 4)
            for (int k = 0; k < 4; ++k) t.Q[k] = node.rotation[static_cast<std::size_t>(k)];
        if (node.scale.size() == 3) t.S = {node.scale[0], node.scale[1], node.scale[2]};
    }
    // The scene's roots: the default scene, else scene 0, else every root node.
    std::vector<int32> roots;
    int32 scene = G.defaultScene >= 0 && static_cast<std::size_t>(G.defaultScene) < G.scenes.size() ? G.defaultScene : 0;
    if (!G.scenes.empty()) {
        // Entries that are out of range or that have a parent are passed over without refusing the
        // file. A node with a parent is reached through that parent if it belongs to the scene.
        for (int r : G.scenes[static_cast<std::size_t>(scene)].nodes)
            if (r >= 0 && static_cast<std::size_t>(r) < n && Parent[static_cast<std::size_t>(r)] == -1) roots.push_back(r);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            if (Parent[i] == -1) roots.push_back(static_cast<int32>(i));
        if (n) ReportNote(Report, TextLocal("シーンがないため、親のないノードをすべて読みます"));
    }
    // Breadth first: every node after its parent. A cycle has no root and is never reached.
    std::vector<char> seen(n, 0);
    for (int32 r : roots) {
        if (seen[static_cast<std::size_t>(r)]) continue;
        // Order is its own queue: at starts at the new root, and the loop below runs on while
        // children are still being appended behind it.
        std::size_t at = Order.size();
        Order.push_back(r);
        seen[static_cast<std::size_t>(r)] = 1;
        for (; at < Order.size(); ++at)
            for (int c : G.nodes[static_cast<std::size_t>(Order[at])].children)
                if (!seen[static_cast<std::size_t>(c)]) {
                    seen[static_cast<std::size_t>(c)] = 1;
                    Order.push_back(c);
                }
    }
    Pose(Rest, RestWorld);
    return true;
}

// A node that gives a matrix uses it and ignores t, so animated values have no effect on such a
// node.
M4 NodeLocal(const tinygltf::Node& node, const TRS& t) {
    if (node.matrix.size() == 16) {
        M4 r{};
        // glTF stores matrices column by column: elements 12, 13 and 14 are the translation and
        // land in column 3 of rows 0 to 2.
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) r.m[row][c] = node.matrix[static_cast<std::size_t>(c * 4 + row)];
        return r;
    }
    return FromTrs(t);
}

void GLTF_READER::Pose(const std::vector<TRS>& local, std::vector<M4>& world) const {
    // Nodes that are not in Order keep this identity as their world matrix. For the others one
    // pass is enough, because the parent's matrix is finished before the child needs it.
    world.assign(G.nodes.size(), Identity());
    for (int32 i : Order) {
        const M4 own = NodeLocal(G.nodes[static_cast<std::size_t>(i)], local[static_cast<std::size_t>(i)]);
        const int32 p = Parent[static_cast<std::size_t>(i)];
        world[static_cast<std::size_t>(i)] = p >= 0 ? Mul(world[static_cast<std::size_t>(p)], own) : own;
    }
}

// Numbers the bones. The joints of the skins in use come first, skin by skin; after them come the
// unskinned meshes that an animation moves. It fills Joints, BoneOf and RigidBone and needs
// Parent, Order and RestWorld from Hierarchy.
bool GLTF_READER::Skins() {
    std::set<int32> used;
    for (int32 i : Order) {
        const tinygltf::Node& node = G.nodes[static_cast<std::size_t>(i)];
        // Only skins that a mesh in the scene wears are gathered, so an unused skin takes no bones
        // from the limit.
        if (node.mesh >= 0 && node.skin >= 0) {
            if (static_cast<std::size_t>(node.skin) >= G.skins.size()) return FailF(TextLocal("スキン %lld がありません"), node.skin);
            used.insert(node.skin);
        }
    }
    std::size_t joints = 0;
    for (int32 s : used) joints += G.skins[static_cast<std::size_t>(s)].joints.size();
    if (joints > static_cast<std::size_t>(JointMax))
        return FailF(TextLocal("ジョイント %lld 個はボーンの上限 (127 個) を超えています"), static_cast<long long>(joints));
    // One pass over Order is enough, since a parent's depth is set before its children are
    // reached.
    std::vector<int32> depth(G.nodes.size(), 0);
    for (int32 i : Order)
        if (Parent[static_cast<std::size_t>(i)] >= 0) depth[static_cast<std::size_t>(i)] = depth[static_cast<std::size_t>(Parent[static_cast<std::size_t>(i)])] + 1;
    for (int32 s : used) {
        const tinygltf::Skin& skin = G.skins[static_cast<std::size_t>(s)];
        std::vector<float> ibm;
        int32 comps = 16;
        // Without inverse bind matrices each joint binds with identity, as glTF prescribes. When
        // they are given, there must be 16 floats for each joint; extra ones are ignored.
        if (skin.inverseBindMatrices >= 0) {
            if (!Floats(skin.inverseBindMatrices, ibm, comps)) return false;
            if (comps != 16 || ibm.size() < skin.joints.size() * 16)
                return FailF(TextLocal("スキン %lld の逆バインド行列が足りません"), s);
        }
        // Parents before children: by depth in the hierarchy.
        std::vector<std::size_t> order(skin.joints.size());
        // The joint numbers are checked here because the sort below uses them as indices into
        // depth.
        for (std::size_t k = 0; k < order.size(); ++k) {
            order[k] = k;
            const int j = skin.joints[k];
            if (j < 0 || static_cast<std::size_t>(j) >= G.nodes.size()) return FailF(TextLocal("スキン %lld のジョイントがありません"), s);
        }
        // Stable, so joints of equal depth keep the file's order and the bone numbers do not
        // depend on how the library sorts.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return depth[static_cast<std::size_t>(skin.joints[a])] < depth[static_cast<std::size_t>(skin.joints[b])];
        });
        for (std::size_t k : order) {
            JOINT joint;
            joint.Node = skin.joints[k];
            joint.Skin = s;
            joint.Bind = Identity();
            if (!ibm.empty())
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r) joint.Bind.m[r][c] = ibm[k * 16 + static_cast<std::size_t>(c * 4 + r)];
            // A bind matrix holding NaN or infinity is replaced as a whole, since one bad entry
            // would spread to each vertex that follows this joint.
            if (!Finite(joint.Bind)) joint.Bind = Identity();
            // Undoing the inverse bind matrix gives the joint's own transform at bind time; its
            // translation is where the joint sat, here in the library's space.
            const M4 bindWorld = Mirror(AffineInverse(joint.Bind));
            joint.BindPosition = {bindWorld.m[0][3], bindWorld.m[1][3], bindWorld.m[2][3]};
            // The nearest ancestor that is a joint of the same skin (already numbered: it is shallower).
            // (At most one step per node: a cycle of nodes outside the scene ends the walk too.)
            joint.Parent = 0;
            std::size_t steps = 0;
            // Goes up the tree, past nodes that are not joints, until a numbered joint of this
            // skin is found. If there is none, Parent stays 0 and the joint hangs from the root
            // bone.
            for (int32 a = Parent[static_cast<std::size_t>(joint.Node)]; a >= 0 && joint.Parent == 0 && steps++ < G.nodes.size();
                 a = Parent[static_cast<std::size_t>(a)])
                for (std::size_t q = 0; q < skin.joints.size(); ++q)
                    if (skin.joints[q] == a) {
                        auto it = BoneOf.find({s, static_cast<int32>(q)});
                        if (it != BoneOf.end()) joint.Parent = it->second;
                        break;
                    }
            Joints.push_back(joint);
            // The key is the joint's place in the skin's own list, as JOINTS_0 refers to it, not
            // its place after sorting. In a first skin with joints [7, 3], where node 3 is the
            // parent of node 7, index 1 becomes bone 1 and index 0 becomes bone 2.
            BoneOf[{s, static_cast<int32>(k)}] = static_cast<int32>(Joints.size());
        }
    }
    // A mesh without a skin that an animation moves (through its own node or
    // an ancestor) becomes a bone of its own, which all its vertices follow
    // whole: bound where the node rests, at bone 0's end of the chain.
    std::set<int32> targeted;
    for (const tinygltf::Animation& a : G.animations)
        for (const tinygltf::AnimationChannel& c : a.channels)
            if (c.target_path != "weights" && c.target_node >= 0) targeted.insert(c.target_node);
    if (!targeted.empty())
        for (int32 i : Order) {
            const tinygltf::Node& node = G.nodes[static_cast<std::size_t>(i)];
            if (node.mesh < 0 || node.skin >= 0) continue;
            bool moved = false;
            std::size_t steps = 0;
            // The walk begins at the mesh's own node, so an animation on it counts as well as one
            // on an ancestor.
            for (int32 a = i; a >= 0 && !moved && steps++ <= G.nodes.size(); a = Parent[static_cast<std::size_t>(a)])
                moved = targeted.count(a) > 0;
            if (!moved) continue;
            // Moving meshes share the limit with the joints of the skins, so the room is tested
            // before each one is added.
            if (Joints.size() >= static_cast<std::size_t>(JointMax))
                return FailF(TextLocal("ジョイントと動くメッシュ %lld 個はボーンの上限 (127 個) を超えています"),
                             static_cast<long long>(Joints.size() + 1));
            JOINT joint;
            joint.Node = i;
            joint.Skin = -1;
            joint.Parent = 0;
            // Vertices places this mesh with RestWorld, so the bind matrix has to undo exactly
            // that. At rest the node's world matrix times Bind is identity, and the mesh stays
            // where it was gathered.
            joint.Bind = AffineInverse(RestWorld[static_cast<std::size_t>(i)]);
            const M4 bindWorld = Mirror(RestWorld[static_cast<std::size_t>(i)]);
            joint.BindPosition = {bindWorld.m[0][3], bindWorld.m[1][3], bindWorld.m[2][3]};
            Joints.push_back(joint);
            RigidBone[i] = static_cast<int32>(Joints.size());
        }
    Skinned = !Joints.empty();
    return true;
}

// The texture reference of a glTF texture (one per image), 0 for none.
int32 GLTF_READER::TextureReference(int32 texture) {
    if (texture < 0 || static_cast<std::size_t>(texture) >= G.textures.size()) return 0;
    const int32 source = G.textures[static_cast<std::size_t>(texture)].source;
    if (source < 0 || static_cast<std::size_t>(source) >= G.images.size()) return 0;
    auto it = TextureOfImage.find(source);
    if (it != TextureOfImage.end()) return it->second;
    if (M.TextureCount >= TextureMax) {
        ReportNote(Report, TextLocal("テクスチャ参照の上限 (127 個) を超えた画像を読みませんでした"));
        return 0;
    }
    const tinygltf::Image& image = G.images[static_cast<std::size_t>(source)];
    GLTF_IMAGE found;
    if (image.bufferView >= 0) {
        VIEW_SPAN span;
        // The view is looked up first because its length is the element count handed to ViewSpan.
        // The parser has not checked this view's range, as ImageKeep leaves such images alone.
        const tinygltf::BufferView* v = static_cast<std::size_t>(image.bufferView) < G.bufferViews.size()
                                            ? &G.bufferViews[static_cast<std::size_t>(image.bufferView)]
                                            : nullptr;
        if (!v || !ViewSpan(G, image.bufferView, 0, v->byteLength, 1, span)) {
            ReportNote(Report, TextLocal("画像 %d のバッファービューがバッファーの外を指しています"), static_cast<int>(source));
            return 0;
        }
        found.Bytes.assign(span.Base, span.Base + v->byteLength);
    } else if (!image.image.empty()) {
        found.Bytes = image.image;
    } else if (!image.uri.empty()) {
        // The URI is escaped and the loader wants a file name, so "my%20wood.png" becomes "my
        // wood.png". The file itself is not read here; GLTF_Load does that.
        found.File = tinygltf::dlib::urldecode(image.uri);
    } else {
        return 0;
    }
    // The same number indexes M.Textures and Images, which is what lets GLTF_Load match the two
    // lists afterwards.
    const int32 reference = M.TextureCount++;
    TEXTURE_REF& ref = M.Textures[reference];
    ref.HasFile = 1;
    ref.FileName = !found.File.empty() ? found.File : image.name.empty() ? "(embedded)" : image.name;
    if (Images.size() <= static_cast<std::size_t>(reference)) Images.resize(static_cast<std::size_t>(reference) + 1);
    Images[static_cast<std::size_t>(reference)] = std::move(found);
    TextureOfImage[source] = reference;
    return reference;
}

void GLTF_READER::Materials() {
    const std::size_t n = G.materials.size();
    // glTF's default material, only for primitives that name none.
    bool needDefault = false;
    // Only meshes placed in the scene are asked, so an unplaced primitive without a material does
    // not cost a slot.
    for (int32 i : Order) {
        const int32 mesh = G.nodes[static_cast<std::size_t>(i)].mesh;
        if (mesh < 0 || static_cast<std::size_t>(mesh) >= G.meshes.size()) continue;
        for (const tinygltf::Primitive& p : G.meshes[static_cast<std::size_t>(mesh)].primitives)
            if (p.material < 0 || static_cast<std::size_t>(p.material) >= n) needDefault = true;
    }
    // Past 128 the rest share the last material, a place of its own.
    const std::size_t wanted = n + (needDefault || n == 0 ? 1 : 0);
    const bool crowded = wanted > static_cast<std::size_t>(MaterialMax);
    if (crowded) ReportNote(Report, TextLocal("材質 %d 個のうち 128 個目以降を 1 つにまとめました"), static_cast<int>(wanted));
    MaterialOf.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) MaterialOf[i] = crowded && i >= MaterialMax - 1 ? MaterialMax - 1 : static_cast<int32>(i);
    DefaultMaterial = crowded ? MaterialMax - 1 : static_cast<int32>(n);
    const int32 used = crowded ? MaterialMax : static_cast<int32>(wanted);
    // Reference 0 stands for no texture, so numbering starts at 1. This must come before the first
    // TextureReference call below.
    M.TextureCount = 1;
    for (int32 r = 0; r < used; ++r) {
        MATERIAL& mat = M.Materials[r];
        // False for the added default and for the shared last slot, neither of which takes its
        // settings from a single glTF material.
        const bool own = static_cast<std::size_t>(r) < n && !(crowded && r == MaterialMax - 1);
        if (!own) {
            mat.Color = color4{255, 255, 255, 255};  // glTF's default material is white
            NameCopy(mat.Name, r == DefaultMaterial && !crowded ? "default" : "others");
            continue;
        }
        const tinygltf::Material& g = G.materials[static_cast<std::size_t>(r)];
        if (!g.name.empty()) NameCopy(mat.Name, g.name);
        const auto& f = g.pbrMetallicRoughness.baseColorFactor;
        auto channel = [&](std::size_t k) {
            // A missing or non-finite factor counts as 1, and the rest is clamped before scaling,
            // so 0.5 becomes 127.5 and 3.0 becomes 255.
            const double v = k < f.size() && std::isfinite(f[k]) ? f[k] : 1.0;
            return static_cast<float>(std::min(1.0, std::max(0.0, v)) * 255.0);
        };
        // Alpha counts only in BLEND mode. In the other modes, MASK among them, the material is
        // made fully opaque whatever its factor says.
        mat.Color = color4{channel(0), channel(1), channel(2), g.alphaMode == "BLEND" ? channel(3) : 255.0f};
        mat.DoubleSided = g.doubleSided ? 1 : 0;
        mat.Texture = TextureReference(g.pbrMetallicRoughness.baseColorTexture.index);
    }
    M.MaterialCount = used;
}

// Adds one primitive's faces to Build. It finds or gathers the vertex list, reads or makes up the
// indices, and turns triangles, strips and fans into single triangles. A primitive of another
// kind, or one without positions, is counted and skipped, which is not a failure.
bool GLTF_READER::Primitive(const tinygltf::Primitive& p, int32 node, int32 skin) {
    if (!p.targets.empty()) ++MorphPrimitives;
    // The mode -1 is what the parser leaves when the file states none; glTF's default is a plain
    // triangle list.
    const bool triangles = p.mode == TINYGLTF_MODE_TRIANGLES || p.mode == TINYGLTF_MODE_TRIANGLE_STRIP ||
                           p.mode == TINYGLTF_MODE_TRIANGLE_FAN || p.mode == -1;
    auto attribute = [&](const char* name) {
        auto it = p.attributes.find(name);
        return it == p.attributes.end() ? -1 : it->second;
    };
    const int32 position = attribute("POSITION");
    if (!triangles || position < 0) {
        ++SkippedPrimitives;
        return true;
    }
    // Without a skin these stay -1 even if the file has the attributes, so such primitives do not
    // differ in their key over data that would not be used.
    const int32 j0 = skin >= 0 ? attribute("JOINTS_0") : -1, w0 = skin >= 0 ? attribute("WEIGHTS_0") : -1,
                j1 = skin >= 0 ? attribute("JOINTS_1") : -1, w1 = skin >= 0 ? attribute("WEIGHTS_1") : -1;
    // The colour texture names the UV set it is mapped with; a primitive
    // without that set is mapped with its first.
    int32 uvs = attribute("TEXCOORD_0");
    if (p.material >= 0 && static_cast<std::size_t>(p.material) < G.materials.size()) {
        const int set = G.materials[static_cast<std::size_t>(p.material)].pbrMetallicRoughness.baseColorTexture.texCoord;
        if (set > 0) {
            // Example: a material that names set 1 looks for TEXCOORD_1. If the primitive lacks
            // it, TEXCOORD_0 stays in use and the material is noted once, however many primitives
            // are affected.
            const int32 named = attribute(("TEXCOORD_" + std::to_string(set)).c_str());
            if (named >= 0)
                uvs = named;
            else
                UvSetsMissing.insert(p.material);
        }
    }
    // Primitives of one mesh often share one vertex list and differ in their
    // indices: the list is gathered once per node (or per skin) and shared.
    const RUN_KEY key{{skin >= 0 ? -1 : node, skin, position, attribute("NORMAL"), uvs,
                       attribute("COLOR_0"), j0, w0, j1, w1}};
    auto found = Runs.find(key);
    if (found == Runs.end()) {
        RUN run;
        if (!Vertices(key, run)) return false;
        found = Runs.emplace(key, run).first;
    }
    const RUN run = found->second;
    const std::size_t vertices = run.Vertices, kept = run.Kept;
    const int32 base = run.Base;
    std::vector<uint32> index;
    if (p.indices >= 0) {
        if (!Indices(p.indices, vertices, index)) return false;
    } else {
        // A primitive without indices uses its vertices in file order, which the loops below
        // handle as the list 0, 1, 2 and so on.
        index.resize(vertices);
        for (std::size_t i = 0; i < vertices; ++i) index[i] = static_cast<uint32>(i);
    }

    int32 material = p.material >= 0 && static_cast<std::size_t>(p.material) < MaterialOf.size()
                         ? MaterialOf[static_cast<std::size_t>(p.material)]
                         : DefaultMaterial;
    const bool colours = AllColours;
    auto corner = [&](uint32 v) {
        // A vertex beyond the capacity gets -1, as it has no position in Build. For the others one
        // number serves as position and UV index, since Vertices adds one UV per position. The
        // colour index is that number too, or 0 for the single white entry that Geometry adds.
        const int32 at = static_cast<std::size_t>(v) < kept ? base + static_cast<int32>(v) : -1;
        return CORNER{at, 0, colours ? at : 0, at};
    };
    // glTF's counter-clockwise front faces, mirrored, are the library's clockwise ones: corners 0, 2, 1.
    auto triangle = [&](uint32 a, uint32 b, uint32 c) {
        const CORNER corners[3] = {corner(a), corner(c), corner(b)};
        Build.FaceAdd(corners, 3, material);
    };
    const std::size_t n = index.size();
    if (p.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        // Each triangle of a strip turns the other way from the one before, so the odd ones swap
        // their first two corners to keep one facing. For i = 3 the corners are index[2],
        // index[1], index[3].
        for (std::size_t i = 2; i < n; ++i)
            if (i % 2 == 0) triangle(index[i - 2], index[i - 1], index[i]);
            else triangle(index[i - 1], index[i - 2], index[i]);
    } else if (p.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        for (std::size_t i = 2; i < n; ++i) triangle(index[0], index[i - 1], index[i]);
    } else {
        // One or two indices left over at the end do not make a triangle and are dropped.
        for (std::size_t i = 0; i + 2 < n; i += 3) triangle(index[i], index[i + 1], index[i + 2]);
    }
    return true;
}

// Gathers one vertex list into Build, placed in the library's space, with its UVs, colours,
// normals and bone weights. The fields of run tell Primitive where it begins and how much of it
// was kept. Positions must be readable and have 3 components; the other lists may be absent.
bool GLTF_READER::Vertices(const RUN_KEY& key, RUN& run) {
    const int32 node = key[0], skin = key[1];
    std::vector<float> posHold, nrmHold, uvHold, colHold, jointHold[2], weightHold[2];
    int32 pc = 0;
    std::size_t vertices = 0;
    const float* pos = FloatsView(key[2], posHold, pc, vertices);
    if (!pos) return false;
    if (pc != 3) return Fail(TextLocal("POSITION が 3 成分ではありません"));
    // Returns false only when the data is refused. An absent list, or one with too few components
    // or elements, leaves out null and comps 0, and the vertices then get defaults.
    auto optional = [&](int32 a, std::vector<float>& holder, int32& comps, int32 want, const float*& out) {
        out = nullptr;
        comps = 0;
        if (a < 0) return true;
        std::size_t count = 0;
        const float* view = FloatsView(a, holder, comps, count);
        if (!view) return false;
        // A list that does not cover the vertices is not used.
        if (comps >= want && count >= vertices) out = view;
        else comps = 0;
        return true;
    };
    const float *nrm, *uv, *col, *joints[2], *weights[2];
    int32 nc, uc, cc, jc[2], wc[2];
    if (!optional(key[3], nrmHold, nc, 3, nrm) || !optional(key[4], uvHold, uc, 2, uv) ||
        !optional(key[5], colHold, cc, 3, col) || !optional(key[6], jointHold[0], jc[0], 4, joints[0]) ||
        !optional(key[7], weightHold[0], wc[0], 4, weights[0]) || !optional(key[8], jointHold[1], jc[1], 4, joints[1]) ||
        !optional(key[9], weightHold[1], wc[1], 4, weights[1]))
        return false;
    for (int set = 0; set < 2; ++set)
        if (!joints[set] || !weights[set] || jc[set] != 4 || wc[set] != 4) joints[set] = weights[set] = nullptr;

    // A skinned mesh is placed by its joints alone; any other by its node.
    const M4 world = skin >= 0 ? Identity() : RestWorld[static_cast<std::size_t>(node)];
    const M4 turn = AffineInverse(world);  // normals: the inverse transpose, used transposed below
    // Taken before the append, so it is the number of this list's first position.
    const int32 base = Build.PositionCount();
    const int32 room = Build.PositionRoom();
    // When room runs out the list is cut short, not refused, and Build is told how many positions
    // were left out.
    const std::size_t kept = vertices < static_cast<std::size_t>(room) ? vertices : static_cast<std::size_t>(room);
    if (kept < vertices) Build.PositionsRefused(vertices - kept);
    vec3* out = Build.PositionsAppend(kept);
    if (!nrm) AllNormals = false;
    if (AllNormals) FileNormals.reserve(FileNormals.size() + kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const D3 at = Point(world, D3{pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]});
        out[i] = Float3(D3{at.x, at.y, -at.z});  // into the library's space
        Build.UvAdd(uv ? vec2{uv[uc * i], uv[uc * i + 1]} : vec2{0, 0});
        if (AllColours && col) {
            // Colours may have three or four components; with three the vertex is opaque.
            const float a = cc == 4 ? col[4 * i + 3] : 1.0f;
            auto c255 = [](float v) { return std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) * 255.0f : 255.0f; };
            Build.ColorAdd(color4{c255(col[cc * i]), c255(col[cc * i + 1]), c255(col[cc * i + 2]), c255(a)});
        }
        if (AllNormals) {
            const double x = nrm[3 * i], y = nrm[3 * i + 1], z = nrm[3 * i + 2];
            // (inverse)^T applied: column sums of the inverse.
            D3 n{turn.m[0][0] * x + turn.m[1][0] * y + turn.m[2][0] * z, turn.m[0][1] * x + turn.m[1][1] * y + turn.m[2][1] * z,
                 turn.m[0][2] * x + turn.m[1][2] * y + turn.m[2][2] * z};
            const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (len > 1e-20 && std::isfinite(len)) n = {n.x / len, n.y / len, n.z / len};
            FileNormals.push_back(Float3(D3{n.x, n.y, -n.z}));
        }
        // Once Skinned is set, each gathered position adds one entry, so that Skin[i] belongs to
        // position i.
        if (!Skinned) continue;
        // The default binds the vertex wholly to bone 0, which never moves. It holds for meshes
        // that nothing animates and for skinned vertices whose weights turn out unusable.
        VERTEX_SKIN s{0, 0, 1.0f, 0};
        if (skin < 0) {
            auto rigid = RigidBone.find(node);
            if (rigid != RigidBone.end()) s.BoneA = static_cast<uint16>(rigid->second);
        }
        if (skin >= 0 && joints[0]) {
            // The two heaviest influences, renormalised.
            int32 bones[2] = {0, 0};
            float w[2] = {0, 0};
            for (int set = 0; set < 2; ++set) {
                if (!joints[set]) continue;
                for (int k = 0; k < 4; ++k) {
                    const float weight = weights[set][4 * i + static_cast<std::size_t>(k)];
                    // Written so that NaN is skipped along with zero and negative weights.
                    if (!(weight > 0)) continue;
                    const float j = joints[set][4 * i + static_cast<std::size_t>(k)];
                    // The range is tested before the cast because converting an out-of-range float
                    // to an integer is undefined. A number the skin does not have is counted for
                    // the note, and its weight is left out.
                    auto it = j >= 0 && j < 65536 ? BoneOf.find({skin, static_cast<int32>(j)}) : BoneOf.end();
                    if (it == BoneOf.end()) {
                        ++ClampedJoints;
                        continue;
                    }
                    // Keeps the two largest weights in order: a new largest pushes the old one to
                    // second place. Weights 0.5, 0.3, 0.15 and 0.05 leave 0.5 and 0.3, and the
                    // first bone is stored with 0.5 / 0.8 = 0.625.
                    if (weight > w[0]) {
                        w[1] = w[0], bones[1] = bones[0];
                        w[0] = weight, bones[0] = it->second;
                    } else if (weight > w[1]) {
                        w[1] = weight, bones[1] = it->second;
                    }
                }
            }
            const float sum = w[0] + w[1];
            if (sum > 0 && std::isfinite(sum))
                s = VERTEX_SKIN{static_cast<uint16>(bones[0]), static_cast<uint16>(bones[1]), w[0] / sum, 0};
        }
        Skin.push_back(s);
    }
    run = RUN{base, vertices, kept};
    return true;
}

// Goes over the scene three times: to settle vertex colours and check the mesh numbers, to add up
// the sizes to reserve, and to gather the primitives. Materials and Skins must have run, as
// Primitive uses what both of them set up.
bool GLTF_READER::Geometry() {
    // Vertex colours are used only when every drawn primitive has them.
    bool any = false;
    for (int32 i : Order) {
        const tinygltf::Node& node = G.nodes[static_cast<std::size_t>(i)];
        if (node.mesh < 0) continue;
        // This check in the first pass is what lets the two later passes index G.meshes directly.
        if (static_cast<std::size_t>(node.mesh) >= G.meshes.size()) return FailF(TextLocal("メッシュ %lld がありません"), node.mesh);
        for (const tinygltf::Primitive& p : G.meshes[static_cast<std::size_t>(node.mesh)].primitives) {
            any = true;
            if (!p.attributes.count("COLOR_0")) AllColours = false;
        }
    }
    // A scene without primitives would otherwise count as having colours throughout.
    AllColours = AllColours && any;
    // Room for what the scene's primitives announce, so the lists do not grow step by step.
    std::size_t positions = 0, faces = 0;
    std::set<std::pair<int32, int32>> counted;  // (node or -1 for skinned, POSITION accessor)
    for (int32 i : Order) {
        const tinygltf::Node& node = G.nodes[static_cast<std::size_t>(i)];
        if (node.mesh < 0) continue;
        for (const tinygltf::Primitive& p : G.meshes[static_cast<std::size_t>(node.mesh)].primitives) {
            auto at = p.attributes.find("POSITION");
            if (at == p.attributes.end() || at->second < 0 || static_cast<std::size_t>(at->second) >= G.accessors.size()) continue;
            const std::size_t n = G.accessors[static_cast<std::size_t>(at->second)].count;
            // Counts a shared vertex list once, in the way Runs shares it: once per node for plain
            // meshes and once in all for skinned ones.
            if (counted.insert({node.skin >= 0 ? -1 : i, at->second}).second) positions += n;
            const std::size_t corners = p.indices >= 0 && static_cast<std::size_t>(p.indices) < G.accessors.size()
                                            ? G.accessors[static_cast<std::size_t>(p.indices)].count
                                            : n;
            // An estimate for reserving space, based on triangle lists: 36 indices give 12 + 2 =
            // 14. Strips and fans can need more.
            faces += corners / 3 + 2;
        }
    }
    Build.Reserve(positions, faces, AllColours ? positions : 1, positions);
    // Entry 0 is the white that all corners refer to when vertex colours are not used.
    if (!AllColours) Build.ColorAdd(color4{255, 255, 255, 255});
    for (int32 i : Order) {
        const tinygltf::Node& node = G.nodes[static_cast<std::size_t>(i)];
        if (node.mesh < 0) continue;
        // A skin without joints can leave the model with no bones at all; the mesh is then placed
        // by its node like an unskinned one.
        const int32 skin = node.skin >= 0 && Skinned ? node.skin : -1;
        for (const tinygltf::Primitive& p : G.meshes[static_cast<std::size_t>(node.mesh)].primitives)
            if (!Primitive(p, i, skin)) return false;
    }
    return true;
}

// Bakes the animations into one key per bone and frame. Each frame samples the channels, poses the
// node tree, and turns each joint's skinning matrix into the translation, rotation and scale the
// library's bones use. It needs the joints from Skins.
bool GLTF_READER::Motions() {
    const std::size_t animations = G.animations.size();
    if (!Skinned) {
        if (animations) ReportNote(Report, TextLocal("アニメーション %d 個はどのメッシュも動かさないため読みません"), static_cast<int>(animations));
        return true;
    }
    // A model with bones but no animation still gets one motion, named "rest", that holds the rest
    // pose.
    std::size_t motions = animations ? animations : 1;
    if (motions > static_cast<std::size_t>(MotionMax)) {
        ReportNote(Report, TextLocal("アニメーション %d 個のうち最初の 100 個を読みます"), static_cast<int>(motions));
        motions = MotionMax;
    }
    // One more than the joints, for the root.
    const int32 bones = static_cast<int32>(Joints.size()) + 1;
    M.BoneCount = bones;
    M.MotionCount = static_cast<int32>(motions);
    M.BoneTrackCapacity = M.MotionCount;
    // Tracks are released for every possible bone first, so that none beyond the new count keeps
    // an old list.
    for (int32 b = 0; b < BoneMax; ++b) M.Bones[b].Tracks.reset();
    for (int32 b = 0; b < bones; ++b) M.Bones[b].Tracks.reset(new BONE_TRACK[motions + 1]);
    NameCopy(M.Bones[0].Name, "root");
    M.Bones[0].Parent = 0;
    M.BonePose[0] = BONE_POSE{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
    for (int32 b = 1; b < bones; ++b) {
        const JOINT& j = Joints[static_cast<std::size_t>(b - 1)];
        const std::string& name = G.nodes[static_cast<std::size_t>(j.Node)].name;
        if (!name.empty()) NameCopy(M.Bones[b].Name, name);
        M.Bones[b].Parent = j.Parent;
        // The bind pose has no rotations, only offsets between bind positions. A joint bound at
        // (0, 1.5, 0) under a parent at (0, 1, 0) gets (0, 0.5, 0); a joint under the root keeps
        // its full position.
        const D3 parent = j.Parent > 0 ? Joints[static_cast<std::size_t>(j.Parent - 1)].BindPosition : D3{0, 0, 0};
        M.BonePose[b] = BONE_POSE{Float3(D3{j.BindPosition.x - parent.x, j.BindPosition.y - parent.y, j.BindPosition.z - parent.z}),
                                  {0, 0, 0, 1}, {1, 1, 1}};
    }

    // Both budgets cover the whole file: a long first animation leaves less for those after it.
    uint64 keysLeft = MotionKeysMax, stepsLeft = MotionStepsMax;
    for (std::size_t m = 0; m < motions; ++m) {
        MOTION& motion = M.Motions[m];
        motion.Used = 1;
        // Each channel's input and output, read once; a channel that cannot be read is skipped.
        struct CHANNEL {
            int32 Node;
            int32 Path;  // 0 translation, 1 rotation, 2 scale
            int32 Mode;  // 0 linear, 1 step, 2 cubic spline
            std::vector<float> In, Out;
            int32 Comps;
        };
        std::vector<CHANNEL> channels;
        double duration = 0;
        int32 weightChannels = 0, badChannels = 0;
        if (animations) {
            const tinygltf::Animation& a = G.animations[m];
            char name[64];
            std::snprintf(name, sizeof name, "animation %d", static_cast<int>(m));
            NameCopy(motion.Name, a.name.empty() ? std::string(name) : a.name);
            for (const tinygltf::AnimationChannel& c : a.channels) {
                if (c.target_path == "weights") {
                    ++weightChannels;
                    continue;
                }
                const int32 path = c.target_path == "translation" ? 0 : c.target_path == "rotation" ? 1 : c.target_path == "scale" ? 2 : -1;
                // A channel with an unknown path, node or sampler is counted and skipped, and the
                // rest of the animation is still read.
                if (path < 0 || c.target_node < 0 || static_cast<std::size_t>(c.target_node) >= G.nodes.size() ||
                    c.sampler < 0 || static_cast<std::size_t>(c.sampler) >= a.samplers.size()) {
                    ++badChannels;
                    continue;
                }
                const tinygltf::AnimationSampler& s = a.samplers[static_cast<std::size_t>(c.sampler)];
                CHANNEL ch;
                ch.Node = c.target_node;
                ch.Path = path;
                ch.Mode = s.interpolation == "STEP" ? 1 : s.interpolation == "CUBICSPLINE" ? 2 : 0;
                int32 inComps = 0;
                MODEL_READ_REPORT scratch;
                // Floats writes a refusal when it fails, but a bad channel does not refuse the
                // file, so the earlier text is put back.
                std::string keep = Report.Refusal;
                const bool read = Floats(s.input, ch.In, inComps) && Floats(s.output, ch.Out, ch.Comps);
                Report.Refusal = keep;
                const int32 want = path == 1 ? 4 : 3;
                // Cubic splines store three elements per key, in the order in-tangent, value,
                // out-tangent, so their output list must be three times as long.
                const std::size_t per = ch.Mode == 2 ? 3 : 1;
                bool ok = read && inComps == 1 && ch.Comps == want && !ch.In.empty() &&
                          ch.Out.size() >= ch.In.size() * per * static_cast<std::size_t>(want);
                // The times must be finite and must not run backwards, because the binary search
                // below depends on sorted keys. Equal neighbours are allowed.
                for (std::size_t k = 0; ok && k < ch.In.size(); ++k)
                    ok = std::isfinite(ch.In[k]) && (k == 0 || ch.In[k] >= ch.In[k - 1]);
                if (!ok) {
                    ++badChannels;
                    continue;
                }
                duration = std::max(duration, static_cast<double>(ch.In.back()));
                channels.push_back(std::move(ch));
            }
        } else {
            NameCopy(motion.Name, "rest");
        }
        if (weightChannels) ReportNote(Report, TextLocal("モーフの重みのチャンネル %d 個を読みませんでした"), static_cast<int>(weightChannels));
        if (badChannels) ReportNote(Report, TextLocal("読めないチャンネル %d 個を飛ばしました"), static_cast<int>(badChannels));
        // Rounds to the nearest frame and adds one for frame 0, so a duration of 1 s gives 61
        // frames. The value stays a double until it has been capped, so a huge duration cannot
        // overflow the integer.
        double frames = std::floor(duration * FramesPerSecond + 0.5) + 1;
        if (!animations) frames = 1;
        if (frames > MotionFramesMax) {
            ReportNote(Report, TextLocal("アニメーション %d は 10 分を超えるため最初の 10 分を読みます"), static_cast<int>(m));
            frames = MotionFramesMax;
        }
        int32 frameCount = static_cast<int32>(frames);
        // Shortens the motion to what the key budget still allows, but not below one frame, so
        // each motion has a pose even after the budget is spent.
        if (static_cast<uint64>(frameCount) * static_cast<uint64>(bones) > keysLeft) {
            frameCount = static_cast<int32>(keysLeft / static_cast<uint64>(bones));
            if (frameCount < 1) frameCount = 1;
            ReportNote(Report, TextLocal("キーの上限のため、アニメーション %d を %d フレームで打ち切りました"), static_cast<int>(m), static_cast<int>(frameCount));
        }
        // Each frame samples every channel and poses every node: bounded too.
        const uint64 perFrame = channels.size() + G.nodes.size() + 1;
        if (static_cast<uint64>(frameCount) * perFrame > stepsLeft) {
            frameCount = static_cast<int32>(std::max<uint64>(1, stepsLeft / perFrame));
            ReportNote(Report, TextLocal("計算量の上限のため、アニメーション %d を %d フレームで打ち切りました"), static_cast<int>(m), static_cast<int>(frameCount));
        }
        // The forced single frame can cost more than is left; the min keeps the unsigned budgets
        // from wrapping round to a huge number.
        stepsLeft -= std::min(stepsLeft, static_cast<uint64>(frameCount) * perFrame);
        keysLeft -= std::min(keysLeft, static_cast<uint64>(frameCount) * static_cast<uint64>(bones));
        // The rest motion lasts 60 frames but has a single key per bone.
        motion.FrameCount = animations ? frameCount : 60;
        for (int32 b = 1; b < bones; ++b) {
            BONE_TRACK& track = M.Bones[b].Tracks[m];
            track.Keys = PlainArrayAllocate<BONE_KEY>(static_cast<std::size_t>(frameCount) + 1);
            track.KeyCount = track.KeyCapacity = frameCount;
        }

        // Starts from the rest pose, and channels overwrite only the part they animate. Since each
        // channel writes on every frame, nothing of the previous frame is left in those parts.
        std::vector<TRS> local(Rest);
        std::vector<M4> world;
        std::vector<quat> lastRotation(static_cast<std::size_t>(bones), quat{0, 0, 0, 1});
        std::vector<vec3> pos(static_cast<std::size_t>(bones));
        std::vector<quat> rot(static_cast<std::size_t>(bones), quat{0, 0, 0, 1});
        for (int32 f = 0; f < frameCount; ++f) {
            const double t = static_cast<double>(f) / FramesPerSecond;
            for (const CHANNEL& ch : channels) {
                const std::size_t n = ch.In.size();
                const std::size_t c = static_cast<std::size_t>(ch.Comps);
                const std::size_t per = ch.Mode == 2 ? 3 : 1;
                // The key segment: the last key at or before t.
                std::size_t k = static_cast<std::size_t>(std::upper_bound(ch.In.begin(), ch.In.end(), static_cast<float>(t)) - ch.In.begin());
                double v[4] = {0, 0, 0, 0};
                // Finds one component in the flat output list. For a cubic translation, key 2's
                // value part begins at (2 * 3 + 1) * 3 = 21.
                auto value = [&](std::size_t key, std::size_t part, std::size_t comp) {
                    return static_cast<double>(ch.Out[(key * per + part) * c + comp]);
                };
                const std::size_t mid = per == 3 ? 1 : 0;
                // Here k counts the keys at or before t. Before the first key the first value
                // holds, after the last key the last one does, and step mode keeps the latest
                // key's value. With keys at 0, 0.5 and 1, t = 0.25 gives k = 1 and takes the
                // branch below with u = 0.5.
                if (k == 0 || k >= n || ch.Mode == 1) {
                    const std::size_t key = k == 0 ? 0 : k - 1;
                    for (std::size_t i = 0; i < c; ++i) v[i] = value(key, mid, i);
                } else {
                    const std::size_t a = k - 1, b = k;
                    const double span = ch.In[b] - ch.In[a];
                    const double u = span > 0 ? (t - ch.In[a]) / span : 0;
                    if (ch.Mode == 2) {
                        const double u2 = u * u, u3 = u2 * u;
                        // The Hermite form, with a's out-tangent and b's in-tangent multiplied by
                        // the segment's length, since they are stored per second. For rotations
                        // the result is not of unit length; FromTrs normalises it.
                        for (std::size_t i = 0; i < c; ++i)
                            v[i] = (2 * u3 - 3 * u2 + 1) * value(a, 1, i) + (u3 - 2 * u2 + u) * span * value(a, 2, i) +
                                   (-2 * u3 + 3 * u2) * value(b, 1, i) + (u3 - u2) * span * value(b, 0, i);
                    } else if (ch.Path == 1) {
                        // Spherical, the shorter way.
                        double q0[4], q1[4], dot = 0;
                        for (std::size_t i = 0; i < 4; ++i) q0[i] = value(a, 0, i), q1[i] = value(b, 0, i), dot += q0[i] * q1[i];
                        // A quaternion and its negative are the same rotation, so a negative dot
                        // means the blend would go the long way round. Negating one end avoids
                        // that.
                        if (dot < 0) {
                            for (double& x : q1) x = -x;
                            dot = -dot;
                        }
                        double w0 = 1 - u, w1 = u;
                        // For nearly equal rotations sin(theta) is close to zero and the division
                        // would lose precision, so plain linear weights are used. The small error
                        // in length goes away in FromTrs.
                        if (dot < 0.9995) {
                            const double theta = std::acos(std::min(1.0, dot)), s = std::sin(theta);
                            w0 = std::sin((1 - u) * theta) / s;
                            w1 = std::sin(u * theta) / s;
                        }
                        for (std::size_t i = 0; i < 4; ++i) v[i] = w0 * q0[i] + w1 * q1[i];
                    } else {
                        for (std::size_t i = 0; i < c; ++i) v[i] = (1 - u) * value(a, 0, i) + u * value(b, 0, i);
                    }
                }
                TRS& target = local[static_cast<std::size_t>(ch.Node)];
                if (ch.Path == 0) target.T = {v[0], v[1], v[2]};
                else if (ch.Path == 1) std::copy(v, v + 4, target.Q);
                else target.S = {v[0], v[1], v[2]};
            }
            Pose(local, world);
            // Runs in ascending bone order, so pos and rot of a parent already hold this frame's
            // values when its child reads them.
            for (int32 b = 1; b < bones; ++b) {
                const JOINT& j = Joints[static_cast<std::size_t>(b - 1)];
                // What carries a bind-space point to its place: the joint's world transform after its inverse bind.
                const M4 skin = Mirror(Mul(world[static_cast<std::size_t>(j.Node)], j.Bind));
                double L[3][3], s[3];
                for (int c = 0; c < 3; ++c) {
                    // The length of each column is the scale along that axis. A zero or non-finite
                    // length becomes 1 to keep the division below usable.
                    s[c] = std::sqrt(skin.m[0][c] * skin.m[0][c] + skin.m[1][c] * skin.m[1][c] + skin.m[2][c] * skin.m[2][c]);
                    if (!(s[c] > 1e-12) || !std::isfinite(s[c])) s[c] = 1;
                }
                const double det = skin.m[0][0] * (skin.m[1][1] * skin.m[2][2] - skin.m[1][2] * skin.m[2][1]) -
                                   skin.m[0][1] * (skin.m[1][0] * skin.m[2][2] - skin.m[1][2] * skin.m[2][0]) +
                                   skin.m[0][2] * (skin.m[1][0] * skin.m[2][1] - skin.m[1][1] * skin.m[2][0]);
                // A negative determinant means the matrix mirrors, which no quaternion can
                // express. Moving the sign into the x scale flips one column of L and leaves a
                // proper rotation.
                if (det < 0) s[0] = -s[0];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) L[r][c] = skin.m[r][c] / s[c];
                double q[4];
                QuaternionFromMatrix(L, q);
                // The library's quaternions turn points the other way: the conjugate.
                quat lib{static_cast<float>(-q[0]), static_cast<float>(-q[1]), static_cast<float>(-q[2]), static_cast<float>(q[3])};
                QuaternionNormalize(&lib);
                const quat last = lastRotation[static_cast<std::size_t>(b)];
                // The same rotation has two signs. Choosing the one nearer to the previous frame
                // keeps neighbouring keys close when they are interpolated component by component.
                if (lib.x * last.x + lib.y * last.y + lib.z * last.z + lib.w * last.w < 0)
                    lib = quat{-lib.x, -lib.y, -lib.z, -lib.w};
                lastRotation[static_cast<std::size_t>(b)] = lib;
                rot[static_cast<std::size_t>(b)] = lib;
                // Where the joint's bind position ends up in this frame; a child bone reads it
                // from pos as its parent's place.
                const D3 here = Point(skin, j.BindPosition);
                pos[static_cast<std::size_t>(b)] = Float3(here);
                // The key's translation is what the library adds after turning
                // the bind offset from the parent by the parent's rotation.
                const int32 p = j.Parent;
                const D3 parentBind = p > 0 ? Joints[static_cast<std::size_t>(p - 1)].BindPosition : D3{0, 0, 0};
                const vec3 parentPos = p > 0 ? pos[static_cast<std::size_t>(p)] : vec3{0, 0, 0};
                const quat pr = p > 0 ? rot[static_cast<std::size_t>(p)] : quat{0, 0, 0, 1};
                MATRIX pm;
                MatrixFromQuaternion(&pm, pr.x, pr.y, pr.z, pr.w);
                vec3 turned;
                VectorTransform(&turned, static_cast<float>(j.BindPosition.x - parentBind.x),
                                static_cast<float>(j.BindPosition.y - parentBind.y),
                                static_cast<float>(j.BindPosition.z - parentBind.z), pm);
                BONE_KEY& key = M.Bones[b].Tracks[m].Keys[f];
                key.Frame = f;
                // A joint that simply follows its parent gets zero. With the parent moved to (0,
                // 2, 0), an unturned offset of (0, 0.5, 0) and the joint at (0, 2.5, 0), y is 2.5
                // - 2 - 0.5 = 0.
                key.Translation = vec3{static_cast<float>(here.x - parentPos.x - turned.x),
                                       static_cast<float>(here.y - parentPos.y - turned.y),
                                       static_cast<float>(here.z - parentPos.z - turned.z)};
                key.Rotation = lib;
                key.Scale = Float3(D3{s[0], s[1], s[2]});
            }
        }
    }
    M.Animated = 1;
    return true;
}

// Runs the steps in the order their data requires: the node tree, the bones, the materials, then
// the geometry that refers to all three, and the motions last. Refusals end it at once, while
// things merely left out become notes in the report.
bool GLTF_READER::Read() {
    // Extensions: the required ones must be known; the others are only named.
    static const std::set<std::string> known = {"KHR_mesh_quantization"};
    std::string unknown;
    for (const std::string& e : G.extensionsRequired)
        if (!known.count(e)) unknown += (unknown.empty() ? "" : ", ") + e;
    if (!unknown.empty()) return Fail(TextLocal("必須の拡張 ") + unknown + TextLocal(" には対応していません"));
    std::string ignored;
    for (const std::string& e : G.extensionsUsed)
        if (!known.count(e) && std::find(G.extensionsRequired.begin(), G.extensionsRequired.end(), e) == G.extensionsRequired.end())
            ignored += (ignored.empty() ? "" : ", ") + e;
    if (!ignored.empty()) ReportNote(Report, TextLocal("拡張 %s は使いません"), ignored.c_str());

    if (!Hierarchy() || !Skins()) return false;
    Materials();
    if (!Geometry()) return false;
    Build.Finish(M, M.MaterialCount, Report);
    if (Skinned)
        for (int32 i = 0; i < M.PositionCount && static_cast<std::size_t>(i) < Skin.size(); ++i) M.VertexSkin[i] = Skin[static_cast<std::size_t>(i)];
    // The gathered normals are used only if there is one for each position the model ended up
    // with; otherwise the lists would not line up.
    if (AllNormals && !FileNormals.empty() && FileNormals.size() == static_cast<std::size_t>(M.PositionCount)) {
        // The file's own normals, one per position: the loader keeps them over the averaged ones.
        M.Normals = PlainArrayAllocateUnfilled<vec3>(FileNormals.size() + 1);
        std::memcpy(M.Normals.get(), FileNormals.data(), FileNormals.size() * sizeof(vec3));
        M.Normals[FileNormals.size()] = vec3{0, 0, 0};
        M.NormalCount = M.NormalCapacity = M.PositionCount;
        // With one normal per position, in the same order, a corner's normal index is its position
        // index. Until here the corners carried 0.
        for (int32 f = 0; f < M.FaceCount; ++f)
            for (int32 k = 0; k < M.Faces[f].CornerCount; ++k) M.Faces[f].Corners[k].Normal = M.Faces[f].Corners[k].Position;
    }
    if (!Motions()) return false;

    if (SkippedPrimitives) ReportNote(Report, TextLocal("三角形でないか頂点のないプリミティブ %d 個を読みませんでした"), static_cast<int>(SkippedPrimitives));
    if (MorphPrimitives) ReportNote(Report, TextLocal("モーフターゲットのあるプリミティブ %d 個はモーフなしで読みました"), static_cast<int>(MorphPrimitives));
    if (M.FaceCount == 0 && !G.meshes.empty())
        ReportNote(Report, TextLocal("メッシュ %d 個はどれもシーンのノードに置かれていません"), static_cast<int>(G.meshes.size()));
    if (!G.cameras.empty()) ReportNote(Report, TextLocal("カメラ %d 個を読みませんでした"), static_cast<int>(G.cameras.size()));
    if (!UvSetsMissing.empty())
        ReportNote(Report, TextLocal("最初の UV 以外を指すテクスチャ %d 個も最初の UV で貼ります"), static_cast<int>(UvSetsMissing.size()));
    if (ClampedJoints) ReportNote(Report, TextLocal("スキンにないジョイントを指す重み %d 個を使いませんでした"), static_cast<int>(ClampedJoints));
    if (AllColours) M.UseVertexColors = 1;
    return true;
}

}  // namespace

// Checks the container, lets the parser read it, then has a GLTF_READER fill the model. It returns
// false with report.Refusal set when the data cannot be read. The model may be partly filled by
// then, so the caller has to reset it, as GLTF_Load does.
bool GLTF_Parse(MODEL3& model, const uint8* data, std::size_t size, const GLTF_FILES& files, int32 vertexMax,
                int32 polygonLimit, MODEL_READ_REPORT& report, std::vector<GLTF_IMAGE>& images) {
    // Entry 0 stays empty to match texture reference 0, which means none.
    images.assign(1, GLTF_IMAGE{});
    // The parser takes its length as an unsigned int, so the size is bounded before the casts
    // below.
    if (size > 0x7fffffffu) {
        report.Refusal = TextLocal("ファイルが大きすぎます");
        return false;
    }
    // The four magic bytes decide the format, not the file's name. Data shorter than that is
    // treated as JSON text.
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    std::size_t length = size;
    if (binary) {
        if (!GlbCheck(data, size, report.Refusal, length)) return false;
    } else if (!JsonDepthFits(data, size)) {
        report.Refusal = TextLocal("JSON の入れ子が深すぎます");
        return false;
    }
    tinygltf::TinyGLTF loader;
    FS_CONTEXT context{&files};
    loader.SetFsCallbacks(tinygltf::FsCallbacks{FsExists, FsExpand, FsRead, FsWrite, &context});
    loader.SetImageLoader(ImageKeep, nullptr);
    tinygltf::Model g;
    std::string err, warn;
    bool parsed = false;
    try {
        parsed = binary ? loader.LoadBinaryFromMemory(&g, &err, &warn, data, static_cast<unsigned int>(length), "")
                        : loader.LoadASCIIFromString(&g, &err, &warn, reinterpret_cast<const char*>(data),
                                                     static_cast<unsigned int>(size), "");
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        err = e.what();
        parsed = false;
    }
    if (!parsed) {
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
        // The parser may report several lines; the first one is shown, cut to 200 bytes together
        // with the prefix.
        const std::size_t line = err.find('\n');
        report.Refusal = TextLocal("glTF として読めません: ") + (line == std::string::npos ? err : err.substr(0, line));
        if (report.Refusal.size() > 200) report.Refusal.resize(200);
        return false;
    }
    GLTF_READER reader(model, g, vertexMax, polygonLimit, report, images);
    return reader.Read();
}

// The file callback that GLTF_Load uses: user is a GLTF_BESIDE, and names are taken relative to
// its folder. The test for ".." looks at the whole name, so "a..b.png" is refused as well.
bool GLTF_FileBeside(void* user, const std::string& name, std::vector<uint8>& out) {
    const GLTF_BESIDE& b = *static_cast<GLTF_BESIDE*>(user);
    // Only names inside the model's folder: no absolute paths, no way up.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos ||
        name.find("..") != std::string::npos)
        return false;
    // The two are joined with nothing in between, so Folder has to bring its own trailing
    // separator.
    const std::string path = b.Folder + name;  // (the parser has decoded the URI's escapes)
    FILE_BYTES bytes;
    if (!FileBytesRead(path.c_str(), bytes)) return false;
    out.assign(bytes.Data, bytes.Data + bytes.Size);
    return true;
}

// Loads a model into a slot: it starts the record, parses with files taken from beside path,
// settles the normals and then loads the textures. If parsing refuses the data, the slot is reset
// and no half-read model remains.
bool GLTF_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
               MODEL_READ_REPORT& report) {
    MODEL3* started = ImportModelStart(lib, slot, path);
    if (!started) return false;
    // A null path is read as an empty one. Beside and files stay on this stack frame, which is
    // enough because the parse ends before it returns.
    GLTF_BESIDE beside{std::string(PathFolder(path ? std::string_view(path) : std::string_view()))};
    GLTF_FILES files{GLTF_FileBeside, &beside};
    std::vector<GLTF_IMAGE> images;
    if (!GLTF_Parse(*started, data, size, files, lib.VertexMax, lib.PolygonLimit, report, images)) {
        lib.Model3_Init(slot);
        return false;
    }
    MODEL3& model = *lib.Models[slot];
    std::vector<vec3> fileNormals;
    // The reader leaves as many normals as positions only when it kept the file's own. They are
    // copied out here because the model's list is replaced below.
    if (model.NormalCount == model.PositionCount && model.PositionCount > 0)
        fileNormals.assign(model.Normals.get(), model.Normals.get() + model.NormalCount);
    if (fileNormals.empty()) {
        ImportNormalsCompute(lib, model);
    } else {
        // The face normals as every importer has them; the list from the file's own.
        // (Each position keeps its own entry of the list, as the file gives it.)
        lib.Model3_NormalsCompute(&model);
        // The deformed list starts out with the same normals as the model's own list, position by
        // position.
        for (int32 i = 0; i < model.PositionCount; ++i) model.DeformedNormals[i] = fileNormals[static_cast<std::size_t>(i)];
        // One entry more than the count, filled with zeros below; NormalCount does not include it.
        model.Normals = PlainArrayAllocateUnfilled<vec3>(fileNormals.size() + 1);
        std::memcpy(model.Normals.get(), fileNormals.data(), fileNormals.size() * sizeof(vec3));
        model.Normals[fileNormals.size()] = vec3{0, 0, 0};
        model.NormalCount = model.NormalCapacity = model.PositionCount;
        // Goes over all corner slots, not just the used ones, so the unused slots of a triangle
        // hold 0 and no stale index.
        for (int32 f = 0; f < model.FaceCount; ++f)
            for (int32 k = 0; k < CornerMax; ++k)
                model.Faces[f].Corners[k].Normal = k < model.Faces[f].CornerCount ? model.Faces[f].Corners[k].Position : 0;
    }
    model.BuffersDirty = 1;
    // Starts at 1 because reference 0 has no image. An image named by file is loaded from beside
    // the model, an embedded one from its bytes.
    for (int32 t = 1; t < model.TextureCount && static_cast<std::size_t>(t) < images.size(); ++t) {
        const GLTF_IMAGE& image = images[static_cast<std::size_t>(t)];
        if (!image.File.empty()) {
            ImportTextureLoad(lib, slot, t, image.File, path);
        } else if (!image.Bytes.empty()) {
            lib.Model3_TextureBytesLoad(slot, t, image.Bytes.data(), image.Bytes.size());
        }
    }
    return true;
}

}  // namespace QKL
