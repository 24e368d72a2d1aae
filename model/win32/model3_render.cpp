#include "model/win32/model3_render.h"

#include <new>

#include "core/platform.h"
#include "core/win32/qk.h"

namespace QKL {

template <class T, std::size_t N>
static void InterfacesRelease(T* (&interfaces)[N]) {
    for (T*& p : interfaces)
        if (p) {
            p->Release();
            p = nullptr;
        }
}

MODEL3_RENDER::~MODEL3_RENDER() {
    InterfacesRelease(VertexBuffers);
    InterfacesRelease(IndexBuffers);
    InterfacesRelease(Textures);
}

namespace Platform {

bool ModelRenderCreate(int32 slot) {
    QK.ModelRender[slot].reset(new (std::nothrow) MODEL3_RENDER());
    return QK.ModelRender[slot] != nullptr;
}

void ModelRenderRelease(int32 slot) { QK.ModelRender[slot].reset(); }

}  // namespace Platform

}  // namespace QKL
