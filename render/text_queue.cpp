/*
 * Formats each line of text once, when it is queued, and leaves it in a fixed array until Clear;
 * the functions after the class turn virtual-screen positions and brightness into device values.
 * Both print calls end in Queue and differ only in where an overlong line may be cut.
 */
#include "render/text_queue.h"

#include <cstdio>

#include "core/text.h"

namespace QKL {

void TEXT_QUEUE::Print(int32 x, int32 y, const int32 (&color)[4], float size, const char* format, va_list args) {
    Queue(x, y, color, size, false, format, args);
}

void TEXT_QUEUE::PrintUTF8(int32 x, int32 y, const int32 (&color)[4], float size, const char* format, va_list args) {
    Queue(x, y, color, size, true, format, args);
}

void TEXT_QUEUE::Queue(int32 x, int32 y, const int32 (&color)[4], float size, bool utf8, const char* format,
                       va_list args) {
    if (QueueCount >= TextQueueSize) return;
    std::unique_ptr<TEXT_ENTRY>& entry = Entries[QueueCount];
    // A block is allocated the first time its slot is used; Clear only resets the count, so later
    // frames overwrite it.
    if (!entry) entry.reset(new TEXT_ENTRY());
    // The result is the full length wanted: 300 means 255 bytes were stored and the tail may hold
    // half a character.
    const int written = std::vsnprintf(entry->Text, sizeof entry->Text, format, args);
    if (written < 0) entry->Text[0] = '\0';
    else if (static_cast<std::size_t>(written) >= sizeof entry->Text)
        entry->Text[utf8 ? TextCutUTF8(entry->Text, sizeof entry->Text - 1) : TextCut(entry->Text, sizeof entry->Text - 1)] =
            '\0';
    entry->Utf8 = utf8;
    entry->X = x;
    entry->Y = y;
    entry->Red = color[0];
    entry->Green = color[1];
    entry->Blue = color[2];
    entry->Alpha = color[3];
    entry->Size = size;
    ++QueueCount;
}

void TextPositionScale(int32 x, int32 y, int32 width, int32 height, int32* left, int32* top) {
    *left = static_cast<int32>(static_cast<float>(x * width) / 640.0f);
    *top = static_cast<int32>(static_cast<float>(y * height) / 480.0f);
}

VERTEX2D Vertex2DMake(int32 x, int32 y, int32 red, int32 green, int32 blue, int32 alpha, float u, float v,
                      float scaleX, float scaleY) {
    const uint32 diffuse = ColorBytesPack(static_cast<uint32>(alpha), static_cast<uint32>(red), static_cast<uint32>(green),
                                          static_cast<uint32>(blue));
    return VERTEX2D{static_cast<float>(x) * scaleX, static_cast<float>(y) * scaleY, 0.0f, 1.0f, diffuse, u, v};
}

// Level 1 gives 0, level 0 gives 255, and 0.5 gives 255 - 127 = 128.
int32 FadeAlpha(float level) { return 255 - static_cast<int32>(level * 255.0f); }

}  // namespace QKL
