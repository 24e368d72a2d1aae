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
    const int fps = QK.FPS_Get();  // of the frames before the measuring, which blocks the loop
    std::printf("render mode | ms per frame (update + render, no present) | faces per frame\n");
    // The last row is the shader-mode frame, whose models the demo draws in mode 2.
    const struct {
        int Mode, ShaderMode;
        const char* Label;
    } rows[] = {{0, 0, "0"}, {1, 0, "1"}, {2, 0, "2"}, {3, 0, "3"}, {4, 0, "4"}, {7, 0, "7"}, {2, 1, "shader"}};
    for (const auto& row : rows) {
        QK.Setting.ShaderMode = static_cast<QKL::uint8>(row.ShaderMode);
        for (int slot = 0; slot < QKL::ModelSlots; ++slot) QK.Model3_RenderModeSet(QK.Models[slot].get(), row.Mode);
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
        std::printf("%11s | %8.3f | %d\n", row.Label, perFrame, QK.PolygonCountLast);
    }
    std::printf("frame rate seen before measuring: %d FPS\n", fps);
    std::fflush(stdout);
    PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

int main() {
    QK.Setting.ShaderMode = 0;
    SetTimer(nullptr, 0, 1500, Measure);  // after the scene has loaded and the frame rate settled
    return QKL::EntryRun(GetModuleHandleA(nullptr));
}
