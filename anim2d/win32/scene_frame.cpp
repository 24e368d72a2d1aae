// The Win32 side of scene scripts: the platform operations a scene calls,
// its image objects in the frame and its captions in the text flush.
#include "core/win32/qk.h"

#include <cstring>

#include "anim2d/screen_values.h"
#include "render/text_queue.h"

namespace QKL {

namespace {

// Forwards to the one library object: tests rebuild QK in place, so the
// adapter never holds a stale reference.
class WIN32_SCENE_HOST : public SCENE_HOST {
public:
    int32 ImageLoad(int32 handle, const char* path) override { return QK.SceneImageLoad(handle, path); }
    bool SoundLoad(int32 slot, const char* path) override { return QK.SoundLoad(slot, path); }
    bool SoundPlay(int32 slot) override { return QK.SoundPlay(slot); }
    int32 MoviePlay(const char* path, int32 loop) override { return QK.MoviePlay(path, loop); }
    bool MoviePlaying() const override { return QK.MoviePlaying(); }
    // Ends the movie only if a window is open, it was started with loop 1 and its stored path
    // matches byte for byte, so a one-shot movie or a different file plays on.
    void MovieLoopStop(const char* path) override {
        if (QK.Movie.Window && QK.Movie.Loop == 1 && std::strcmp(QK.Movie.File, path) == 0) QK.MovieStop();
    }
    void CameraPositionSet(float x, float y, float z) override { QK.CameraPositionSet(x, y, z); }
    void CameraTargetSet(float x, float y, float z) override { QK.CameraTargetSet(x, y, z); }
};

}  // namespace

// The host is built on the first call and lives until the program exits; callers share that one
// object and must not delete it.
SCENE_HOST* SceneHostWin32() {
    static WIN32_SCENE_HOST host;
    return &host;
}

void LIB::SceneImagesDraw() {
    if (SceneState != 1) return;
    for (int32 i = 0; i < Scene.ObjectCount; ++i) {
        SCENE_OBJECT* o = Scene.Objects[i].get();
        if (!o || o->Kind != SceneImage) continue;
        // Pins the key to 0..15 so it can index Events: -1 becomes 0 and 16 becomes 15.
        const int32 key = o->CurrentKey < 0 ? 0 : o->CurrentKey >= SceneEventMax ? SceneEventMax - 1 : o->CurrentKey;
        if (!o->Events[key].Flag) continue;
        // Must run before the corners and colours below, which are read from o->State.
        QKV_ObjectStateUpdate(i, key, o->KeyT);
        const IMAGE_SIZE size = ImageSize(i);
        int32 x[4], y[4];
        SceneImageCorners(o->State, size.Width / 2, size.Height / 2, x, y);
        const int32 r = ChannelTruncateClamp(o->State.Color[0]), g = ChannelTruncateClamp(o->State.Color[1]),
                    b = ChannelTruncateClamp(o->State.Color[2]), a = ChannelTruncateClamp(o->State.Color[3]);
        // Only an image that loaded is drawn.
        if (i >= ImageHandles || !Images[i].Loaded || Images[i].Index < 0) continue;
        ImageBind(Images[i].Index);
        // Corners follow the order of SceneImageCorners. Texture coordinates stop 0.01 short of
        // each edge: a 200-texel width is sampled from 2 to 198.
        Quad2D_Draw(VERTEX2D_IN{x[0], y[0], r, g, b, a, 0.01f, 0.01f}, VERTEX2D_IN{x[1], y[1], r, g, b, a, 0.99f, 0.01f},
                    VERTEX2D_IN{x[2], y[2], r, g, b, a, 0.99f, 0.99f}, VERTEX2D_IN{x[3], y[3], r, g, b, a, 0.01f, 0.99f});
    }
    // Unbinds the last image so that later drawing does not pick it up.
    Device->SetTexture(0, nullptr);
}

void LIB::SceneCaptionsDraw() {
    if (SceneState != 1) return;
    for (int32 i = 0; i < Scene.ObjectCount; ++i) {
        if (!Scene.Objects[i] || Scene.Objects[i]->Kind != SceneCaption) continue;
        if (FontSize != 2) FontCreate(2);
        if (!(FontSize > 0) || !Font) continue;
        const char* text = QKV_Caption(i);
        if (!text) continue;
        const int32 length = static_cast<int32>(std::strlen(text));
        int32 left = 0, top = 0;
        // Centres the text on x = 320, counting 8 units per byte for half its width: 10 bytes
        // start at 240, and more than 40 give a negative start.
        TextPositionScale(320 - 8 * length, 430, WindowWidth, WindowHeight, &left, &top);
        RECT rect{left, top, 0, 0};
        // The rectangle has only a corner, so DT_NOCLIP is what lets the text show; DT_NOPREFIX
        // keeps an ampersand literal.
        Font->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP | DT_NOPREFIX, 0xFFFFFFFF);
    }
}

}  // namespace QKL
