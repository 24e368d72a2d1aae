// Fuzz entry for the scene reader: whatever the bytes, every count stays
// inside its table and every name is terminated within its array.
#include <cstdlib>
#include <cstring>

#include "anim2d/scene.h"
#include "fuzz/fuzz_check.h"

namespace {

// The search is bounded by SceneTextSize, so a missing terminator gives false instead of a read
// past the array. The argument must therefore point at an array of at least that many chars.
bool Terminated(const char* name) { return std::memchr(name, 0, QKL::SceneTextSize) != nullptr; }

}  // namespace

extern "C" int QKL_FuzzQkv(const uint8_t* data, size_t size) {
    using namespace QKL;
    SCENE_FILE scene;
    QKV_REPORT report;
    if (!QKV_Parse(data, size, scene, &report)) return 0;
    QKL_FUZZ_CHECK(scene.Length >= 1 && scene.Length <= SceneLengthMax);
    QKL_FUZZ_CHECK(scene.ObjectCount >= 0 && scene.ObjectCount <= SceneObjectMax);
    QKL_FUZZ_CHECK(scene.SoundCount >= 0 && scene.SoundCount <= SceneListMax);
    QKL_FUZZ_CHECK(scene.TextCount >= 0 && scene.TextCount <= SceneListMax);
    // Walks every slot, whatever ObjectCount says, and passes over the null ones. An object that
    // exists must have at least one event.
    for (const auto& object : scene.Objects) {
        if (!object) continue;
        QKL_FUZZ_CHECK(object->EventCount >= 1 && object->EventCount <= SceneEventMax);
        for (const char* name : {object->Name, object->Folder, object->File, object->Extra}) QKL_FUZZ_CHECK(Terminated(name));
    }
    // Runs to SceneListMax, not to SoundCount or TextCount, so entries beyond the counts must be
    // terminated as well.
    for (int i = 0; i < SceneListMax; ++i) {
        QKL_FUZZ_CHECK(Terminated(scene.SoundFiles[i]));
        QKL_FUZZ_CHECK(Terminated(scene.SoundNames[i]));
        QKL_FUZZ_CHECK(Terminated(scene.Texts[i]));
    }
    QKL_FUZZ_CHECK(Terminated(scene.NextFile));
    QKL_FUZZ_CHECK(Terminated(scene.MovieFile));
    return 0;
}
