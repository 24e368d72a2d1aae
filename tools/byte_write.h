// Byte output for the project's file writers: values as the 32-bit game
// stores them (little-endian, laid out as in memory), the QK formats'
// strings, and the big-endian words of the IFF and Photoshop formats.
#pragma once
#include <string>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

class BYTE_WRITER {
public:
    template <class T>
    void Put(const T& value) {
        const uint8* p = reinterpret_cast<const uint8*>(&value);
        Bytes.insert(Bytes.end(), p, p + sizeof(T));
    }
    // An int32 length, then the bytes.
    void String(const std::string& text) {
        Put(static_cast<int32>(text.size()));
        Bytes.insert(Bytes.end(), text.begin(), text.end());
    }
    std::vector<uint8> Bytes;
};

inline void Put16(std::vector<uint8>& out, uint16 v) {
    out.push_back(static_cast<uint8>(v));
    out.push_back(static_cast<uint8>(v >> 8));
}
inline void Put32(std::vector<uint8>& out, uint32 v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8>(v >> shift));
}
inline void Big16(std::vector<uint8>& out, uint16 v) {
    out.push_back(static_cast<uint8>(v >> 8));
    out.push_back(static_cast<uint8>(v));
}
inline void Big32(std::vector<uint8>& out, uint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8>(v >> shift));
}

}  // namespace QKL
