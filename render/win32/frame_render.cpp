// One frame of the picture. For now: the background colour and the host's
// overlay inside one scene.
#include "core/win32/qk.h"

namespace QKL {

HRESULT LIB::FrameRender() {
    if (!Device) return -1;
    // Only the low 8 bits of each channel count.
    const D3DCOLOR background = D3DCOLOR_XRGB(BackColor[0] & 0xff, BackColor[1] & 0xff, BackColor[2] & 0xff);
    if (FAILED(Device->BeginScene())) return -1;
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
    HostDraw();
    Device->EndScene();
    return S_OK;
}

}  // namespace QKL
