// A glTF skin posed as glTF skinning poses it (joint matrices times inverse binds), written
// apart from the importer (JSON through nlohmann, its own matrices), for the
// tests to hold the importer's motions against: every vertex of the first
// skinned mesh at time t of an animation, in the library's space (z negated).
// Covers what the test files use: float accessors (unsigned byte or short
// joints), TRS or matrix nodes, linear channels, four weights per vertex.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace GltfReference {

struct V3 {
    double x, y, z;
};

// Open fills Doc and Buffers, and Pose reads them without changing anything, so Pose can be called
// repeatedly for different animations and times. Call it after Open has returned true.
class SKIN {
public:
    // path: a .gltf whose buffers lie beside it. False when it cannot be read.
    bool Open(const std::string& path) {
        std::ifstream in(path);
        if (!in) return false;
        // The last argument turns exceptions off: broken JSON gives a discarded value, tested
        // below, instead of a throw.
        Doc = nlohmann::json::parse(in, nullptr, false);
        if (Doc.is_discarded()) return false;
        // With no separator in path, find_last_of gives npos, and npos + 1 wraps to 0, so folder
        // is empty and the buffers are looked for in the working directory.
        const std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
        for (const auto& b : Doc["buffers"]) {
            std::ifstream bin(folder + b["uri"].get<std::string>(), std::ios::binary);
            // Buffers keeps the order of the document's list, because a buffer view names its
            // buffer by index.
            Buffers.emplace_back((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
        }
        return true;
    }

    // Every vertex of the skinned mesh at time t (seconds) of animation a.
    std::vector<V3> Pose(int a, double t) const {
        const auto& nodes = Doc["nodes"];
        const std::size_t n = nodes.size();
        std::vector<M> local(n);
        // These start as the node's resting values, and a channel replaces just the one it
        // targets, so what the animation leaves out stays at rest.
        std::vector<std::vector<double>> T(n), R(n), S(n);
        for (std::size_t i = 0; i < n; ++i) {
            T[i] = nodes[i].value("translation", std::vector<double>{0, 0, 0});
            R[i] = nodes[i].value("rotation", std::vector<double>{0, 0, 0, 1});
            S[i] = nodes[i].value("scale", std::vector<double>{1, 1, 1});
        }
        const auto& anim = Doc["animations"][a];
        for (const auto& ch : anim["channels"]) {
            const auto& s = anim["samplers"][ch["sampler"].get<int>()];
            const std::vector<double> in = Floats(s["input"]), out = Floats(s["output"]);
            const std::string path = ch["target"]["path"];
            const int node = ch["target"]["node"];
            const std::size_t c = path == "rotation" ? 4 : 3;
            // k becomes the last key not later than t. With keys 0, 1, 2 and t = 1.5, k is 1, k1
            // is 2 and u is 0.5.
            std::size_t k = 0;
            while (k + 1 < in.size() && in[k + 1] <= t) ++k;
            // u stays 0 before the first key and from the last key on, so the end poses are held,
            // not extrapolated.
            double u = 0;
            if (k + 1 < in.size() && t > in[k]) u = (t - in[k]) / (in[k + 1] - in[k]);
            const std::size_t k1 = k + 1 < in.size() ? k + 1 : k;
            std::vector<double> v(c);
            if (c == 4) {
                // Spherical interpolation. q and -q are the same turn, so a negative dot flips the
                // second key to take the shorter arc.
                double dot = 0;
                for (std::size_t i = 0; i < 4; ++i) dot += out[4 * k + i] * out[4 * k1 + i];
                const double sign = dot < 0 ? -1 : 1;
                dot *= sign;
                // Rounding can push the dot of two equal unit quaternions just over 1, where acos
                // would give NaN.
                const double th = std::acos(dot > 1 ? 1 : dot);
                // Nearly equal keys would divide by a sine close to 0, so they get linear weights.
                // For keys 90 degrees apart, th is 45 degrees, and at u = 0.5 both weights are
                // 0.541.
                const double w0 = th > 1e-9 ? std::sin((1 - u) * th) / std::sin(th) : 1 - u;
                const double w1 = th > 1e-9 ? std::sin(u * th) / std::sin(th) : u;
                for (std::size_t i = 0; i < 4; ++i) v[i] = w0 * out[4 * k + i] + sign * w1 * out[4 * k1 + i];
            } else {
                for (std::size_t i = 0; i < 3; ++i) v[i] = (1 - u) * out[3 * k + i] + u * out[3 * k1 + i];
            }
            (path == "translation" ? T : path == "rotation" ? R : S)[static_cast<std::size_t>(node)] = v;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // A node's matrix replaces its T, R and S. glTF stores it by columns, so elements 12
            // to 14, the translation, land in m[0][3] to m[2][3].
            if (nodes[i].contains("matrix")) {
                const std::vector<double> m = nodes[i]["matrix"];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) local[i].m[r][c] = m[static_cast<std::size_t>(c * 4 + r)];
            } else {
                local[i] = Trs(T[i], R[i], S[i]);
            }
        }
        // glTF lists children, but the walk to the root needs parents; -1 marks a root.
        std::vector<int> parent(n, -1);
        for (std::size_t i = 0; i < n; ++i)
            for (int c : nodes[i].value("children", std::vector<int>{})) parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
        auto world = [&](int i) {
            M w = local[static_cast<std::size_t>(i)];
            // Each parent goes on the left, so a point passes through the node's own transform
            // first and the root's last.
            for (int p = parent[static_cast<std::size_t>(i)]; p >= 0; p = parent[static_cast<std::size_t>(p)]) w = Mul(local[static_cast<std::size_t>(p)], w);
            return w;
        };
        int meshNode = -1;
        for (std::size_t i = 0; i < n; ++i)
            if (nodes[i].contains("skin") && nodes[i].contains("mesh")) meshNode = static_cast<int>(i);
        // The mesh node's own transform is never used: glTF places a skinned mesh by its joints
        // alone.
        const auto& skin = Doc["skins"][nodes[static_cast<std::size_t>(meshNode)]["skin"].get<int>()];
        const std::vector<double> ibm = Floats(skin["inverseBindMatrices"]);
        std::vector<M> joint;
        for (std::size_t j = 0; j < skin["joints"].size(); ++j) {
            M b;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) b.m[r][c] = ibm[16 * j + static_cast<std::size_t>(c * 4 + r)];
            // The inverse bind takes a vertex from mesh space into the joint's space, then the
            // joint's posed world matrix carries it out. JOINTS_0 indexes this list, not the
            // nodes, so its order must stay that of skin["joints"].
            joint.push_back(Mul(world(skin["joints"][j].get<int>()), b));
        }
        const auto& attributes = Doc["meshes"][nodes[static_cast<std::size_t>(meshNode)]["mesh"].get<int>()]["primitives"][0]["attributes"];
        const std::vector<double> pos = Floats(attributes["POSITION"]), js = Floats(attributes["JOINTS_0"]),
                                  ws = Floats(attributes["WEIGHTS_0"]);
        std::vector<V3> result;
        for (std::size_t v = 0; v < pos.size() / 3; ++v) {
            V3 sum{0, 0, 0};
            for (std::size_t k = 0; k < 4; ++k) {
                const double w = ws[4 * v + k];
                const M& J = joint[static_cast<std::size_t>(js[4 * v + k])];
                const double p[3] = {pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]};
                double q[3];
                // The point's fourth coordinate is taken as 1, so column 3 adds the translation in
                // full.
                for (int r = 0; r < 3; ++r) q[r] = J.m[r][0] * p[0] + J.m[r][1] * p[1] + J.m[r][2] * p[2] + J.m[r][3];
                sum.x += w * q[0];
                sum.y += w * q[1];
                sum.z += w * q[2];
            }
            // z is negated once, after blending, so all the matrix work above stays in glTF's own
            // space.
            result.push_back(V3{sum.x, sum.y, -sum.z});
        }
        return result;
    }

private:
    struct M {
        double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    };
    // Vectors are columns here: Mul(a, b) applies b first, then a.
    static M Mul(const M& a, const M& b) {
        M r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // A new M is the identity, so the cell must be cleared before the sum.
                r.m[i][j] = 0;
                for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
            }
        return r;
    }
    static M Trs(const std::vector<double>& t, const std::vector<double>& q, const std::vector<double>& s) {
        // The rotation formula below holds for unit quaternions only, hence the division by the
        // length; q must not be all zeros.
        const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const double x = q[0] / l, y = q[1] / l, z = q[2] / l, w = q[3] / l;
        const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
        M m;
        for (int i = 0; i < 3; ++i) {
            // Scaling column j by s[j] makes this rotation times scale: a point is scaled, then
            // turned, then moved.
            for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j] * s[static_cast<std::size_t>(j)];
            m.m[i][3] = t[static_cast<std::size_t>(i)];
        }
        return m;
    }
    // Flattens an accessor to doubles, element after element, so component c of element i is at i
    // * comps + c.
    std::vector<double> Floats(int accessor) const {
        const auto& a = Doc["accessors"][accessor];
        const auto& view = Doc["bufferViews"][a["bufferView"].get<int>()];
        const std::string type = a["type"];
        const std::size_t comps = type == "SCALAR" ? 1 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : type == "MAT4" ? 16 : 2;
        const int ct = a["componentType"];
        const std::size_t size = ct == 5126 || ct == 5125 ? 4 : ct == 5123 || ct == 5122 ? 2 : 1;
        // A missing or zero byteStride means tightly packed elements, 12 bytes for a VEC3 of
        // floats. Interleaved views give their own stride.
        const std::size_t stride = view.value("byteStride", 0) ? view.value("byteStride", 0) : static_cast<int>(comps * size);
        const std::vector<uint8_t>& bytes = Buffers[view["buffer"].get<std::size_t>()];
        const std::size_t base = view.value("byteOffset", 0) + a.value("byteOffset", 0);
        std::vector<double> out;
        for (std::size_t i = 0; i < a["count"].get<std::size_t>(); ++i)
            for (std::size_t c = 0; c < comps; ++c) {
                const uint8_t* p = bytes.data() + base + i * stride + c * size;
                if (ct == 5126) {
                    float f;
                    // Copied because p need not be aligned for a float.
                    std::memcpy(&f, p, 4);
                    out.push_back(f);
                } else {
                    // Two-byte values are little-endian: bytes 0x34 0x12 give 0x1234, or 4660.
                    // Integers are not normalised, which joint indices rely on.
                    out.push_back(size == 2 ? p[0] | p[1] << 8 : p[0]);
                }
            }
        return out;
    }
    // Pose and Floats index this through the const operator[], which requires the key to exist;
    // optional keys therefore go through value() or contains().
    nlohmann::json Doc;
    std::vector<std::vector<uint8_t>> Buffers;
};

}  // namespace GltfReference
