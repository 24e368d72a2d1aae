// The program's only loop.
#include "core/win32/qk.h"

namespace QKL {

// MainLoopRun: one pass either handles a window message or, with the queue
// empty, runs one frame.
//   in:    the message queue, timeGetTime, V_Sync, CPU_Possession, PauseCount
//   carry: TickCarry (ticks owed to the host, at most 5), LastFrameTime,
//          FadeValue/FadeSpeed, the FPS meter
//   per frame: every owed whole tick runs HostUpdate and one fade step, then the
//          animation update once, then DeviceRender; Sleep(1) unless CPU possession.
// While paused it blocks in GetMessage and neither ticks nor renders.
void LIB::MainLoopRun() {
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // creates the queue
    message.message = WM_NULL;
    while (message.message != WM_QUIT) {
        const bool taken = Active ? PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0
                                  : GetMessageW(&message, nullptr, 0, 0) > 0 || message.message == WM_QUIT;
        if (taken) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        if (DeviceLost) Sleep(100);
        if (!Active) continue;

        FrameStep(HostUpdate, [](LIB_CORE& lib) { static_cast<LIB&>(lib).AnimationUpdate(); });
        DeviceRender();
        if (!CPU_Possession) Sleep(1);
    }
}

// The per-frame update: every clock stands still while a movie plays. The
// scene step runs first, so its frames and motions apply to this frame.
// The 2D clocks run before the model clocks, their updates after them.
void LIB::AnimationUpdate() {
    if (MoviePlaying()) return;
    QKV_Update();
    Anim2D_ClocksStep();
    MotionClocksStep();
    QKA_Update();
    QKB_Update();
    DeformUpdate();
}

// The 3D deformation pass, in its order: device buffers, bind and pose
// matrices, object world matrices, then the skin pass with the buffer rewrites.
void LIB::DeformUpdate() {
    Model3_BuffersBuild();
    Model3_BindPoseUpdate();
    Model3_PoseUpdate();
    for (int32 n = 0; n < ObjectSlots; ++n) ObjectWorldUpdate(n);
    for (int32 slot = 0; slot < ModelSlots; ++slot)
        if (ModelRender[slot] && Model3_SkinCompute(slot)) Model3_SkinBuffersWrite(slot);
}

void LIB::V_SyncSet(uint8 on) {
    if (Windowed) {
        // Only exactly 1 waits for the retrace; 2 counts as on for the ticks
        // but presents at once.
        PresentParams.PresentationInterval = on == 1 ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
        DeviceReset();
    }
    V_SyncStore(on);
}

}  // namespace QKL
