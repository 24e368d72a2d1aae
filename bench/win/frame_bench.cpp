// Timed harness under Wine: the library's CPU time per frame for the demo
// scene in each render mode, the per-frame update and FrameRender without
// the present, on the real device. Run from the folder that holds Data/.
#include <windows.h>

#include <cstdio>

#include "core/win32/qk.h"

namespace {

const int Frames = 200;
bool Done = false;

double Seconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void CALLBACK Measure(HWND, UINT, UINT_PTR timer, DWORD) {
    if (Done) return;
    Done = true;
    KillTimer(nullptr, timer);
    QK.Setting.ShaderMode = 0;
    std::printf("render mode | ms per frame (update + render, no present) | faces per frame\n");
    for (int mode : {0, 1, 2, 7}) {
        for (int slot = 0; slot < QKL::ModelSlots; ++slot) QK.Model3_RenderModeSet(QK.Models[slot].get(), mode);
        QK.AnimationUpdate();  // the buffer build belongs to the first frame, not to the loop
        const double start = Seconds();
        for (int i = 0; i < Frames; ++i) {
            QK.AnimationUpdate();
            QK.FrameRender();
        }
        // Wait for the device to finish, so the time covers the work queued.
        IDirect3DQuery9* query = nullptr;
        if (SUCCEEDED(QK.Device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) {
            query->Issue(D3DISSUE_END);
            while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {}
            query->Release();
        }
        const double perFrame = (Seconds() - start) * 1000.0 / Frames;
        std::printf("%11d | %8.3f | %d\n", mode, perFrame, QK.PolygonCountLast);
    }
    std::printf("frame rate seen while running: %d FPS\n", QK.FPS_Get());
    std::fflush(stdout);
    PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

int main() {
    QK.Setting.ShaderMode = 0;
    SetTimer(nullptr, 0, 1500, Measure);  // after the scene has loaded and the frame rate settled
    return QKL::EntryRun(GetModuleHandleA(nullptr));
}
