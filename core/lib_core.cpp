/*
 * Runs the portable side of the library object: frame timing, pause, fade, logging and scratch
 * memory. FrameStep drives a frame: elapsed time becomes owed ticks in TickCarry, each whole tick
 * runs update and a fade step, then animate and the FPS meter follow once. LogPrint formats a line
 * for the log window and passes it to LogLineWrite for the debugger and the file.
 * ScratchBuffersAllocate has to run before ScratchVerticesAllocate, because it copies the host's
 * PolygonMax into the PolygonLimit that sizes the vertices.
 */
#include "core/lib_core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/platform.h"
#include "core/text.h"
#include "core/texts.h"
#include "render/model_assemble.h"

namespace QKL {

LIB_CORE::LIB_CORE() {
    TextLanguageFromEnvironment();
    // The setters run at construction; no log window exists yet, so their
    // lines go nowhere.
    V_SyncStore(1);
    CPU_PossessionSet(0);
    LastFrameTime = static_cast<double>(Platform::TimeGet());
}

void LIB_CORE::BackColorSet(int32 red, int32 green, int32 blue) {
    BackColor[0] = red;
    BackColor[1] = green;
    BackColor[2] = blue;
}

void LIB_CORE::ScreenTintSet(float red, float green, float blue, float alpha) {
    ScreenTint[0] = red;
    ScreenTint[1] = green;
    ScreenTint[2] = blue;
    ScreenTint[3] = alpha;
    ScreenTintChanged();
}

uint32 LIB_CORE::ScreenTintColor() const {
    // Channels of 0..1, scaled to 0..255.
    auto scaled = [this](int i) { return ChannelTruncate(ScreenTint[i] * 255.0f); };
    return ColorBytesPack(scaled(3), scaled(0), scaled(1), scaled(2));
}

int32 LIB_CORE::LightPositionSet(float x, float y, float z) {
    LightPosition = vec3{x, y, z};
    return 1;
}

int32 LIB_CORE::LightColorSet(float r, float g, float b) {
    LightColor = vec3{r, g, b};
    return 1;
}

void LIB_CORE::AmbientSet(float r, float g, float b) { Ambient = vec3{r, g, b}; }

void LIB_CORE::TextPrint(int32 x, int32 y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TextQueue.Print(x, y, TextColor, TextSize, format, args);
    va_end(args);
}

void LIB_CORE::TextPrintUTF8(int32 x, int32 y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TextQueue.PrintUTF8(x, y, TextColor, TextSize, format, args);
    va_end(args);
}

void LIB_CORE::TextColorSet(int32 red, int32 green, int32 blue, int32 alpha) {
    TextColor[0] = red;
    TextColor[1] = green;
    TextColor[2] = blue;
    TextColor[3] = alpha;
}

void LIB_CORE::LogPrint(const char* format, ...) {
    char line[LogLineSize];
    va_list args, again;
    va_start(args, format);
    // The first vsnprintf uses up args, so formatting a long line a second time needs its own
    // copy.
    va_copy(again, args);
    int written = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A negative result is a formatting error: nothing is logged, but the copy must still be
    // ended.
    if (written < 0) {
        va_end(again);
        return;
    }
    std::string whole;
    // vsnprintf returns the length it needed without the terminator, so 255 fits the 256-byte
    // buffer and 256 is already cut.
    if (static_cast<std::size_t>(written) >= sizeof line) {
        // The file keeps the whole line; the window's copy is cut.
        try {
            // The extra byte is room for the terminator, dropped again by the second resize.
            whole.resize(static_cast<std::size_t>(written) + 1);
            std::vsnprintf(&whole[0], whole.size(), format, again);
            whole.resize(static_cast<std::size_t>(written));
        } catch (const std::bad_alloc&) {
            // An empty whole makes the last line of this method fall back to the cut copy.
            whole.clear();
        }
        // Cut at 255 bytes, and never in the middle of a double-byte character.
        line[TextCut(line, sizeof line - 1)] = '\0';
    }
    va_end(again);
    Platform::LogLineAppend(line);
    LogLineWrite(whole.empty() ? line : whole.c_str());
}

void LIB_CORE::LogLineWrite(const char* line) {
    if (!LogStarted) return;
    if (Setting.LogToDebugger) Platform::DebuggerLineWrite(line);
    if (!Setting.LogToFile) {
        LogFile.Close();
        // Set even if no file was ever opened, so the opening step below cannot run later in the
        // run.
        LogFileTried = true;
        return;
    }
    // NOTE: this runs inside AllocationGuard's handler too; nothing may throw out of it.
    try {
        if (!LogFileTried) {
            // Set before the attempt, so a file that fails to open is not tried again at every
            // line.
            LogFileTried = true;
            const std::string path = Platform::LogFilePath();
            if (!path.empty()) LogFile.Open(path);
        }
        if (LogFile.IsOpen()) LogFile.Write(Platform::LogTextUtf8(line));
    } catch (const std::bad_alloc&) {
    }
}

void LIB_CORE::MessageShow(const char* text) {
    Platform::MessageOk(text);
    // The time spent in the message call must not count as frame time, or the next frame would owe
    // ticks for it.
    FrameTimeReset();
}

void LIB_CORE::CPU_PossessionSet(uint8 on) {
    CPU_Possession = on;
    LogPrint(on ? TextLocal("CPU占有する QK.CPU_PossessionSet()") : TextLocal("CPU占有しない QK.CPU_PossessionSet()"));
}

void LIB_CORE::V_SyncStore(uint8 on) {
    V_Sync = on;
    LogPrint(on ? TextLocal("垂直同期を待つ QK.V_SyncSet()") : TextLocal("垂直同期を待たない QK.V_SyncSet()"));
    FrameTimeReset();
}

void LIB_CORE::FrameTimeReset() { LastFrameTime = static_cast<double>(Platform::TimeGet()); }

// Pauses nest: the first one stops the application clock and the return to 0 starts it. While
// FrameMoving is false the clock is left alone, so resuming does not restart it. Adding the cast
// -1 subtracts one in unsigned arithmetic, so each resume must pair with an earlier pause.
void LIB_CORE::PauseSet(bool pause) {
    PauseCount += pause ? 1u : static_cast<uint32>(-1);
    Active = PauseCount == 0;
    if (pause && PauseCount == 1 && FrameMoving) AppTimer(TimerStop);
    if (PauseCount == 0 && FrameMoving) AppTimer(TimerStart);
}

void LIB_CORE::FrameTicksMeasure() {
    double now = static_cast<double>(Platform::TimeGet());
    if (LastFrameTime > now) LastFrameTime = now;  // the ms counter wrapped: no time passed
    double elapsed = now - LastFrameTime;
    // A second reading, so the time spent above belongs to the next frame.
    LastFrameTime = static_cast<double>(Platform::TimeGet());
    // 0.06 ticks per millisecond is 60 ticks per second: 50 ms gives 3 ticks.
    FrameTicks = static_cast<float>(elapsed) * 0.06f;
    // With V-sync off the loop runs one tick per frame, whatever the time.
    TickCarry += V_Sync ? FrameTicks : 1.0f;
    // Limits catching up after a stall: one second would owe 60 ticks, but the next loop runs at
    // most 5 updates.
    if (TickCarry > 5.0f) TickCarry = 5.0f;
}

bool LIB_CORE::TickTake() {
    if (TickCarry < 1.0f) return false;
    // The fraction stays for later frames: a carry of 2.5 gives two ticks and leaves 0.5.
    TickCarry -= 1.0f;
    return true;
}

// Passing either end clamps the value and ends the fade: 0.95 with a speed of 0.1 becomes 1 and
// the speed 0.
void LIB_CORE::FadeStep() {
    FadeValue += FadeSpeed;
    if (FadeValue < 0.0f) {
        FadeValue = 0.0f;
        FadeSpeed = 0.0f;
    } else if (FadeValue > 1.0f) {
        FadeValue = 1.0f;
        FadeSpeed = 0.0f;
    }
}

void LIB_CORE::FrameCount() {
    ++FPS_Counter;
    float t = static_cast<float>(static_cast<double>(Platform::TimeGet()) * 0.001);
    // The rate is averaged over the real interval, slightly over a second: 61 frames in 1.02 s
    // give about 59.8, and FPS_Int truncates that to 59.
    if (t - FPS_Time > 1.0f) {
        FPS = static_cast<float>(FPS_Counter) / (t - FPS_Time);
        FPS_Time = t;
        FPS_Counter = 0;
        FPS_Int = static_cast<int32>(FPS);
    }
}

int32 LIB_CORE::FrameStep(void (*update)(), void (*animate)(LIB_CORE& lib)) {
    FrameTicksMeasure();
    int32 ticks = 0;
    // A short frame may owe no tick; animate and the FPS meter still run, so drawing can outpace
    // the updates.
    while (TickTake()) {
        if (update) update();
        FadeStep();
        FadeLevelSet(FadeValue);
        ++ticks;
    }
    if (animate) animate(*this);
    FrameCount();
    return ticks;
}

void LIB_CORE::WindowSizeClamp(int32 desktopWidth, int32 desktopHeight) {
    if (desktopWidth < WindowWidth) WindowWidth = desktopWidth;
    if (desktopHeight < WindowHeight) WindowHeight = desktopHeight;
}

bool LIB_CORE::ScratchBuffersAllocate() {
    // Checked before any arithmetic: at the largest accepted value, 8947848, VertexMax is 35791392
    // and still fits an int32.
    if (Setting.PolygonMax < 1 || Setting.PolygonMax > PolygonMaxLimit) {
        LogPrint(TextLocal("QK.Setting.PolygonMax %d は 1 から %d の範囲にありません"), Setting.PolygonMax, PolygonMaxLimit);
        return false;
    }
    PolygonLimit = Setting.PolygonMax;
    VertexMax = 4 * PolygonLimit;
    // The nothrow form gives null instead of an exception, so failure is logged and returned as
    // false; the trailing parentheses zero the array.
    ScratchFaceNormals.reset(new (std::nothrow) vec3[static_cast<std::size_t>(PolygonLimit)]());
    ScratchVertexCounts.reset(new (std::nothrow) int32[static_cast<std::size_t>(VertexMax)]());
    if (!ScratchFaceNormals || !ScratchVertexCounts) {
        LogPrint(TextLocal("QK.LibInit() 作業領域を確保できません PolygonMax %d"), PolygonLimit);
        return false;
    }
    return true;
}

bool LIB_CORE::ScratchVerticesAllocate() {
    // Allocates once: later calls keep the existing array and its size and return true.
    if (!ScratchVertices) {
        // Never less than one face's assembly (a tiny PolygonMax would have
        // the first face write past the array).
        const std::size_t vertices = static_cast<std::size_t>(PolygonLimit) * 6;
        ScratchVertices.reset(new (std::nothrow) VERTEX3D[vertices < FaceVerticesMax ? FaceVerticesMax : vertices]());
        if (!ScratchVertices) {
            LogPrint(TextLocal("QK.LibInit() 作業領域を確保できません PolygonMax %d"), PolygonLimit);
            return false;
        }
    }
    return true;
}

}  // namespace QKL
