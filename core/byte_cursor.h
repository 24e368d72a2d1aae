// A bounds-checked cursor over a byte span: little-endian reads for the
// library's own formats, big-endian ones for PSD and LightWave. A read that
// does not fit in what is left writes nothing, marks the cursor short and
// returns false; every later read fails the same way.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/qk_types.h"
#include "core/text.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the readers copy little-endian fields as they are");

namespace QKL {

class BYTE_CURSOR {
public:
    BYTE_CURSOR(const uint8* data, std::size_t size) : Data(data), Size(size) {}

    std::size_t Left() const { return Short ? 0 : Size - Position; }
    bool IsShort() const { return Short; }
    std::size_t Offset() const { return Position; }

    // The next count bytes without moving, or null when fewer are left.
    const uint8* Peek(std::size_t count) const { return !Short && count <= Size - Position ? Data + Position : nullptr; }

    template <class T>
    bool Read(T& out) {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        return Bytes(&out, sizeof(T));
    }

    // A big-endian integer or float of 2 or 4 bytes.
    template <class T>
    bool ReadBig(T& out) {
        static_assert(std::is_arithmetic<T>::value && (sizeof(T) == 2 || sizeof(T) == 4), "2- or 4-byte numbers");
        const uint8* p = Peek(sizeof(T));
        if (!Fits(sizeof(T))) return false;
        uint32 v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v = v << 8 | p[i];
        if constexpr (sizeof(T) == 2) {
            const uint16 w = static_cast<uint16>(v);
            std::memcpy(&out, &w, 2);
        } else {
            std::memcpy(&out, &v, 4);
        }
        Position += sizeof(T);
        return true;
    }

    bool Bytes(void* out, std::size_t count) {
        if (!Fits(count)) return false;
        if (count) std::memcpy(out, Data + Position, count);
        Position += count;
        return true;
    }

    // As much of count bytes as is left, the rest of out zero-filled: what
    // an element-by-element read of a short file leaves. False when short.
    bool BytesPartial(void* out, std::size_t count) {
        const std::size_t left = Left();
        const std::size_t taken = count < left ? count : left;
        if (taken) std::memcpy(out, Data + Position, taken);  // an empty span may have no data pointer
        if (count > taken) std::memset(static_cast<uint8*>(out) + taken, 0, count - taken);
        Position += taken;
        if (taken < count) Short = true;
        return taken == count;
    }

    bool Skip(std::size_t count) {
        if (!Fits(count)) return false;
        Position += count;
        return true;
    }

    // A string field: int32 byte count, then the bytes; a count of 0 or less is empty.
    bool String(std::string& out) {
        int32 length = 0;
        if (!Read(length)) return false;
        if (length <= 0) {
            out.clear();
            return true;
        }
        if (!Fits(static_cast<std::size_t>(length))) return false;
        out.assign(reinterpret_cast<const char*>(Data + Position), static_cast<std::size_t>(length));
        Position += static_cast<std::size_t>(length);
        return true;
    }

    // A string field into a fixed name: as many whole characters as fit in
    // size - 1 bytes are kept (the library's files hold Shift-JIS, and half a
    // character would join the terminator or a later text into a wrong
    // one), the rest skipped, and the name is terminated.
    template <std::size_t N>
    bool Name(char (&out)[N]) {
        int32 length = 0;
        if (!Read(length)) return false;
        if (length <= 0) {
            out[0] = '\0';
            return true;
        }
        if (!Fits(static_cast<std::size_t>(length))) return false;
        const char* text = reinterpret_cast<const char*>(Data + Position);
        const std::size_t kept = static_cast<std::size_t>(length) < N - 1 ? static_cast<std::size_t>(length)
                                                                          : TextCutCP932(text, N - 1);
        std::memcpy(out, text, kept);
        out[kept] = '\0';
        Position += static_cast<std::size_t>(length);
        return true;
    }

private:
    bool Fits(std::size_t count) {
        if (Short || count > Size - Position) {
            Short = true;
            return false;
        }
        return true;
    }
    const uint8* Data;
    std::size_t Size;
    std::size_t Position = 0;
    bool Short = false;
};

}  // namespace QKL
