// Boots the library in-process on the real Direct3D 9 device, records every
// log line and message box, answers the boxes, and reads back the picture.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/win32/qk.h"

namespace Harness {

struct MESSAGE_BOX {
    std::string Text;
    std::string Caption;
    std::vector<int> Buttons;  // IDOK, IDYES, ... of the visible buttons, in id order
    std::string Icon;          // "error", "warning", "question", "information" or ""
};

// What the host hooks do in a test; each runs when set.
struct HOOKS {
    std::function<void()> Setup;
    std::function<void(int tick)> Update;       // tick counts from 1
    std::function<void(int frame)> Draw;        // frame counts from 1; inside the scene
    std::function<void(HWND, UINT, WPARAM, LPARAM)> Message;
};

// Counters and the frame at which EntryBoot closes the window, kept by the
// host hooks.
extern int Ticks, Frames, CloseAfterFrames;

// Returns QK, the enumeration, the current directory and the recorders to
// their state at process start, destroying what an earlier boot left.
void LibReset();

HOOKS& Hooks();
int TicksRun();
int FramesRun();

// Boots through the entry sequence and closes the game window after the
// given number of rendered frames. Returns the entry sequence's exit code.
int EntryBoot(int frames);

// Message boxes shown so far, and the answers the next ones get (the first
// visible button when the queue is empty).
std::vector<MESSAGE_BOX>& MessageBoxes();
std::vector<int>& MessageAnswers();

// The lines in the log window's list box, and its selected entry.
std::vector<std::string> LogLines();
int LogSelected();
// Index of a line, or -1.
int LogFind(const std::string& line);

// The whole back buffer, rows top to bottom.
struct PICTURE {
    std::vector<QKL::uint32> Pixels;
    QKL::uint32 Width = 0, Height = 0;
    QKL::uint32 At(QKL::uint32 x, QKL::uint32 y) const { return Pixels[static_cast<size_t>(y) * Width + x] & 0xffffff; }
};
PICTURE PictureRead();
// Pixels whose colour differs by more than tolerance in a channel; every one
// when the sizes differ or nothing was read.
size_t PixelsDiffer(const PICTURE& a, const PICTURE& b, int tolerance = 0);

// One frame of what is loaded: the device buffers built, every object's world
// matrix updated, the frame rendered and read back.
PICTURE FrameTake();
// The process's commit as it reports it, MiB (under Wine: the Unix process's
// resident anonymous memory, the driver's included).
double CommitMiB();
// One frame of the loop's own steps: the animation update (which runs the
// scene and the 2D animations), then the render, read back.
PICTURE FrameStep();
// w x h pixels of one opaque colour, in the order QKI files and the
// texture memory keep them (blue, green, red, alpha).
std::vector<QKL::uint8> SolidPixels(QKL::int32 w, QKL::int32 h, QKL::uint8 r, QKL::uint8 g, QKL::uint8 b);
// Where a world point lands on the back buffer (the device's viewport, view
// and projection).
POINT WorldToScreen(float x, float y, float z);
// A 32-bit top-down TGA, which D3DX recognises by its content whatever the
// name; argb gives each pixel. The test fails when it cannot be written.
void TgaWrite(const char* path, int w, int h, const std::function<QKL::uint32(int x, int y)>& argb);

// Back-buffer pixel at (x, y), 0x00RRGGBB; saves a PNG into build/win-shots when a name is given.
unsigned BackBufferPixel(int x, int y);
void BackBufferSave(const char* name);

}  // namespace Harness
