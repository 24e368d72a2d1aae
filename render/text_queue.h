// The screen-text queue and the 2D arithmetic of the renderer: text lives on
// a 640 x 480 virtual screen, 2D primitives on 1280 x 720, both scaled to
// the back buffer.
#pragma once
#include <cstdarg>
#include <memory>

#include "core/qk_types.h"
#include "render/vertex.h"

namespace QKL {

inline constexpr int32 TextQueueSize = 127;

struct TEXT_ENTRY {
    char Text[256];
    int32 X, Y;  // top-left corner on the 640 x 480 screen
    int32 Red, Green, Blue, Alpha;
    float Size;
    bool Utf8;  // Text is UTF-8 (TextPrintUTF8), not the library's code page
};

class TEXT_QUEUE {
public:
    // Queues one formatted line (cut to 255 bytes); a full queue drops it.
    void Print(int32 x, int32 y, const int32 (&color)[4], float size, const char* format, va_list args);
    // The same for a UTF-8 format; the line is cut at whole UTF-8 characters.
    void PrintUTF8(int32 x, int32 y, const int32 (&color)[4], float size, const char* format, va_list args);
    int32 Count() const { return QueueCount; }
    const TEXT_ENTRY& Entry(int32 i) const { return *Entries[i]; }
    void Clear() { QueueCount = 0; }  // the entry blocks stay for the next frame

private:
    void Queue(int32 x, int32 y, const int32 (&color)[4], float size, bool utf8, const char* format, va_list args);

    std::unique_ptr<TEXT_ENTRY> Entries[TextQueueSize];
    int32 QueueCount = 0;
};

// The back-buffer position of a text position: x x width / 640 and
// y x height / 480, the products in integers, the division in floating point.
void TextPositionScale(int32 x, int32 y, int32 width, int32 height, int32* left, int32* top);

// A pre-transformed vertex from a 1280 x 720 position; colour channels keep
// their low 8 bits.
VERTEX2D Vertex2DMake(int32 x, int32 y, int32 red, int32 green, int32 blue, int32 alpha, float u, float v,
                      float scaleX, float scaleY);

// Opacity of the black fade quad for a brightness level: 255 - trunc(level x 255).
int32 FadeAlpha(float level);

}  // namespace QKL
