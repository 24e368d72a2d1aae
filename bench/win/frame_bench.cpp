// Timed harness under Wine: the library's CPU time per frame for the demo
// scene in each render mode, with each shadow kind, the outline and curved
// surfaces, the per-frame update and FrameRender without the present, on the
// real device. Run from the folder that holds Data/. The device has a
// stencil buffer for every row (the volume row needs it).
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
    // The shader-mode row's models are drawn in mode 2, as the demo does. The
    // shadow and outline rows set every model's EffectMode or Outline; the
    // curved row draws every material of the models in draw mode 5 at level 4.
    const struct {
        int Mode, ShaderMode, EffectMode, Outline, Curved;
        const char* Label;
    } rows[] = {{0, 0, 0, 0, 0, "0"},           {1, 0, 0, 0, 0, "1"},           {2, 0, 0, 0, 0, "2"},
                {3, 0, 0, 0, 0, "3"},           {4, 0, 0, 0, 0, "4"},           {7, 0, 0, 0, 0, "7"},
                {2, 1, 0, 0, 0, "shader"},      {2, 0, 1, 0, 0, "2 blob"},      {2, 0, 2, 0, 0, "2 planar"},
                {2, 0, 3, 0, 0, "2 volume"},    {2, 0, 0, 1, 0, "2 outline"},   {0, 0, 0, 0, 1, "0 curved L4"},
                {5, 0, 0, 0, 0, "5 bump"},      {6, 0, 0, 0, 0, "6 ground"}};
    int savedDrawModes[QKL::ModelSlots][QKL::MaterialMax] = {};
    for (int slot = 0; slot < QKL::ModelSlots; ++slot)
        if (QK.Models[slot])
            for (int i = 0; i < QKL::MaterialMax; ++i) savedDrawModes[slot][i] = QK.Models[slot]->Materials[i].DrawMode;
    for (const auto& row : rows) {
        QK.Setting.ShaderMode = static_cast<QKL::uint8>(row.ShaderMode);
        for (int slot = 0; slot < QKL::ModelSlots; ++slot) {
            QKL::MODEL3* model = QK.Models[slot].get();
            QK.Model3_RenderModeSet(model, row.Mode);
            if (!model) continue;
            model->EffectMode = row.EffectMode;
            model->Outline = row.Outline;
            model->SubdivisionLevel = 4;
            for (int i = 0; i < QKL::MaterialMax; ++i)
                model->Materials[i].DrawMode =
                    row.Curved && savedDrawModes[slot][i] != QKL::DrawHidden ? QKL::DrawCurved : savedDrawModes[slot][i];
        }
        // The buffer build and the bump modes' loading belong to the first frame, not to the loop.
        QK.AnimationUpdate();
        QK.FrameRender();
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
    QK.Setting.StencilShadow = 1;
    SetTimer(nullptr, 0, 1500, Measure);  // after the scene has loaded and the frame rate settled
    return QKL::EntryRun(GetModuleHandleA(nullptr));
}
