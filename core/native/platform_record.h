// The platform contract filled for native programs: a clock the caller
// drives and recorders for log lines, message boxes and device-side records.
// Native tests and the command-line tools use it.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/qk_types.h"
#include "core/texels.h"
#include "import/x_read.h"

namespace PlatformRecord {

struct STATE {
    QKL::uint32 Milliseconds = 0;
    bool HasCounter = true;
    QKL::int64 CounterFrequency = 1000000;
    QKL::int64 Counter = 0;
    std::vector<std::string> Log;
    std::vector<std::string> DebuggerLines;
    std::string LogFilePath;  // empty: no log file
    std::vector<std::string> Messages;
    std::set<int> RenderRecords;  // model slots with a device-side record
    struct TEXTURE_LOAD {
        int Slot, Index;
        std::string Path;
    };
    std::vector<TEXTURE_LOAD> TexturesLoaded;  // model textures asked for
    std::set<std::pair<int, int>> ModelTexturesHeld;  // (slot, texture) that hold a loaded texture
    struct TEXTURE_SHARE {
        int Slot, From, To;
    };
    std::vector<TEXTURE_SHARE> TexturesShared;  // references given an earlier one's texture
    std::map<std::pair<int, int>, QKL::TEXELS> Texels;  // (slot, texture): what a lock gives

    // Textures by handle, and model textures. A file load succeeds when ImageFiles names the
    // path (with the size it reports); each handle keeps its texels, which
    // a lock hands back.
    struct IMAGE_FILE {
        QKL::uint32 Width, Height;
    };
    std::map<std::string, IMAGE_FILE> ImageFiles;
    std::vector<std::string> ImageFilesAsked;  // every TextureFileLoad path, in order
    struct TEXTURE {
        std::string Path;  // empty for one made from texels
        std::vector<QKL::uint8> Texels;
        QKL::uint32 Width = 0, Height = 0;
    };
    std::map<int, TEXTURE> Textures;  // live handles
    // .x files the mesh loader reads: any other path is refused, as the
    // native build has no loader of its own.
    std::map<std::string, QKL::X_MESH> Meshes;
    // Paths whose mesh loads but whose lists cannot be read, with the reason.
    std::map<std::string, std::string> MeshesUnreadable;
    int NextTexture = 1;
};

STATE& State();
void Reset();  // back to time 0, counter present, nothing recorded

}  // namespace PlatformRecord
