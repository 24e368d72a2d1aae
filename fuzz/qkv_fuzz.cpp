// Fuzz entry for the scene reader: whatever the bytes, every count stays
// inside its table and every name is terminated within its array.
#include <cstdlib>
#include <cstring>

#include "anim2d/scene.h"

namespace {

void NameCheck(const char* name) {
    if (!std::memchr(name, 0, QKL::SceneTextSize)) std::abort();
}

}  // namespace

extern "C" int QKL_FuzzQkv(const uint8_t* data, size_t size) {
    using namespace QKL;
    SCENE_FILE scene;
    QKV_REPORT report;
    if (!QKV_Parse(data, size, scene, &report)) return 0;
    if (scene.Length < 1 || scene.Length > SceneLengthMax || scene.ObjectCount < 0 || scene.ObjectCount > SceneObjectMax ||
        scene.SoundCount < 0 || scene.SoundCount > SceneListMax || scene.TextCount < 0 || scene.TextCount > SceneListMax)
        std::abort();
    for (const auto& object : scene.Objects) {
        if (!object) continue;
        if (object->EventCount < 1 || object->EventCount > SceneEventMax) std::abort();
        for (const char* name : {object->Name, object->Folder, object->File, object->Extra}) NameCheck(name);
    }
    for (int i = 0; i < SceneListMax; ++i) {
        NameCheck(scene.SoundFiles[i]);
        NameCheck(scene.SoundNames[i]);
        NameCheck(scene.Texts[i]);
    }
    NameCheck(scene.NextFile);
    NameCheck(scene.MovieFile);
    return 0;
}
