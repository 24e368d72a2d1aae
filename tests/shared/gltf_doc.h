// glTF documents spelt by hand for the tests and the benchmark: buffer views
// and accessors over one binary buffer, the rest of the JSON given as text,
// written as a .gltf with the buffer as a data URI or as a .glb.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace QKL {

class GLTF_DOC {
public:
    // A view of n bytes (stride 0: packed); its number.
    int View(const void* data, std::size_t n, int stride = 0) {
        while (Bin.size() % 4) Bin.push_back(0);
        const std::size_t at = Bin.size();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        Bin.insert(Bin.end(), p, p + n);
        Views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(at) + ",\"byteLength\":" + std::to_string(n) +
                        (stride ? ",\"byteStride\":" + std::to_string(stride) : std::string()) + "}");
        return static_cast<int>(Views.size()) - 1;
    }
    template <class T>
    int View(const std::vector<T>& v, int stride = 0) {
        return View(v.data(), v.size() * sizeof(T), stride);
    }
    // componentType 5126 float, 5125 uint, 5123 ushort, 5121 ubyte...; type "VEC3" and so on.
    int Accessor(int view, int componentType, std::size_t count, const char* type, const std::string& extra = "") {
        std::string a = "{\"componentType\":" + std::to_string(componentType) + ",\"count\":" + std::to_string(count) +
                        ",\"type\":\"" + type + "\"";
        if (view >= 0) a += ",\"bufferView\":" + std::to_string(view);
        if (!extra.empty()) a += "," + extra;
        Accessors.push_back(a + "}");
        return static_cast<int>(Accessors.size()) - 1;
    }
    template <class T>
    int Data(const std::vector<T>& v, int componentType, std::size_t count, const char* type, const std::string& extra = "") {
        return Accessor(View(v), componentType, count, type, extra);
    }
    // The whole JSON; body holds the other top-level members ("meshes":[...],...).
    std::string Json(const std::string& body, bool embedBuffer = true) const {
        std::string j = "{\"asset\":{\"version\":\"2.0\"}";
        if (!Bin.empty()) {
            j += ",\"buffers\":[{\"byteLength\":" + std::to_string(Bin.size());
            if (embedBuffer) j += ",\"uri\":\"data:application/octet-stream;base64," + Base64(Bin) + "\"";
            j += "}]";
        }
        if (!Views.empty()) j += ",\"bufferViews\":[" + Join(Views) + "]";
        if (!Accessors.empty()) j += ",\"accessors\":[" + Join(Accessors) + "]";
        if (!body.empty()) j += "," + body;
        return j + "}";
    }
    std::vector<uint8_t> Gltf(const std::string& body) const {
        const std::string j = Json(body);
        return std::vector<uint8_t>(j.begin(), j.end());
    }
    // The binary container: the JSON chunk, then the buffer as the BIN chunk.
    std::vector<uint8_t> Glb(const std::string& body) const {
        std::string j = Json(body, false);
        while (j.size() % 4) j += ' ';
        std::vector<uint8_t> bin = Bin;
        while (bin.size() % 4) bin.push_back(0);
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        const uint32_t total = static_cast<uint32_t>(12 + 8 + j.size() + (bin.empty() ? 0 : 8 + bin.size()));
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        u32(2);
        u32(total);
        u32(static_cast<uint32_t>(j.size()));
        u32(0x4E4F534Au);
        out.insert(out.end(), j.begin(), j.end());
        if (!bin.empty()) {
            u32(static_cast<uint32_t>(bin.size()));
            u32(0x004E4942u);
            out.insert(out.end(), bin.begin(), bin.end());
        }
        return out;
    }
    std::vector<uint8_t> Bin;

private:
    static std::string Join(const std::vector<std::string>& parts) {
        std::string s;
        for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? "," : "") + parts[i];
        return s;
    }
    static std::string Base64(const std::vector<uint8_t>& b) {
        static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string s;
        for (std::size_t i = 0; i < b.size(); i += 3) {
            const uint32_t v = static_cast<uint32_t>(b[i]) << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) |
                               (i + 2 < b.size() ? b[i + 2] : 0);
            s += digits[v >> 18 & 63];
            s += digits[v >> 12 & 63];
            s += i + 1 < b.size() ? digits[v >> 6 & 63] : '=';
            s += i + 2 < b.size() ? digits[v & 63] : '=';
        }
        return s;
    }
    std::vector<std::string> Views, Accessors;
};

}  // namespace QKL
