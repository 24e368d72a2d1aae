// QKV scene scripts of every version the reader knows, for fixtures, the
// demo data and the fuzz seeds.
#pragma once
#include <string>
#include <vector>

#include "anim2d/scene.h"

namespace QKL {

struct QKV_OBJECT_DESC {
    std::string Name;
    int32 Kind = SceneImage;
    int32 Values[3] = {1, 1, 1};
    std::vector<SCENE_EVENT> Events;
    int32 EventCountWritten = -1;  // the count the file claims; -1 = the events given
    std::string Folder, File, Extra;
    int32 EffectMode = 0;
    std::string FinalName;         // the name of the closing list; empty = Name
    int32 FinalEffectMode = -1;    // -1 = EffectMode
};

struct QKV_DESC {
    std::string Tag = "QKV";
    int32 Version = QKV_VersionNewest;
    int32 Length = 180;
    std::vector<QKV_OBJECT_DESC> Objects;
    int32 MovieFlag = 0;
    std::string MovieTitle, MovieFile;
    // Entry 0 is never written: the lists hold entries 1 .. n.
    std::vector<std::pair<std::string, std::string>> Sounds;  // display name, file
    std::vector<std::string> Texts;
    int32 Value = 0;
    std::string NextFile;
};

// An event with the defaults: flag 1, scale 1, colour 255, no rotation.
SCENE_EVENT QKV_Event(int32 frame, int32 index = 0, vec3 position = {0, 0, 0});
std::vector<uint8> QKV_Write(const QKV_DESC& desc);

}  // namespace QKL
