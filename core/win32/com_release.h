// The one way the library lets go of a COM interface it holds: release it
// and forget it, so a second release finds nothing.
#pragma once
#include <cstddef>

namespace QKL {

template <class T>
inline void Release(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

template <class T, std::size_t N>
inline void Release(T* (&interfaces)[N]) {
    for (T*& p : interfaces) Release(p);
}

}  // namespace QKL
