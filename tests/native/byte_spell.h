// Files spelt field by field in the tests, straight from the formats' tables
// and without the project's writers, so a layout a writer and its reader both
// got wrong shows up. Little-endian unless the name says big-endian.
#pragma once
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

struct BYTES {
    std::vector<uint8> b;
    BYTES& Raw(const void* p, std::size_t n) {
        const uint8* c = static_cast<const uint8*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    BYTES& Tag(const char* t) { return Raw(t, std::strlen(t)); }
    BYTES& I32(int32 v) { return Raw(&v, 4); }
    BYTES& I16(int16 v) { return Raw(&v, 2); }
    BYTES& U16(uint16 v) { return Raw(&v, 2); }
    BYTES& U8(uint8 v) { return Raw(&v, 1); }
    BYTES& F(float v) { return Raw(&v, 4); }
    BYTES& Fs(std::initializer_list<float> vs) {
        for (float v : vs) F(v);
        return *this;
    }
    // The formats' strings: an int32 byte count, then the bytes.
    BYTES& Str(const std::string& t) {
        I32(static_cast<int32>(t.size()));
        return Raw(t.data(), t.size());
    }
    BYTES& Be16(uint16 v) { return U8(static_cast<uint8>(v >> 8)).U8(static_cast<uint8>(v & 255)); }
    BYTES& Be32(uint32 v) { return Be16(static_cast<uint16>(v >> 16)).Be16(static_cast<uint16>(v & 0xffff)); }
};

}  // namespace QKL
