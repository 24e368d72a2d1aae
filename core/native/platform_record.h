// The platform contract filled for native programs: a clock the caller
// drives and recorders for log lines, message boxes and device-side records.
// Native tests and the command-line tools use it.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/qk_types.h"
#include "model/mesh_prep.h"

namespace PlatformRecord {

struct STATE {
    QKL::uint32 Milliseconds = 0;
    bool HasCounter = true;
    QKL::int64 CounterFrequency = 1000000;
    QKL::int64 Counter = 0;
    std::vector<std::string> Log;
    std::vector<std::string> Messages;
    std::set<int> RenderRecords;  // model slots with a device-side record
    struct TEXTURE_LOAD {
        int Slot, Index;
        std::string Path;
    };
    std::vector<TEXTURE_LOAD> TexturesLoaded;  // model textures asked for
    std::map<std::pair<int, int>, QKL::TEXELS> Texels;  // (slot, texture): what a lock gives
};

STATE& State();
void Reset();  // back to time 0, counter present, nothing recorded

}  // namespace PlatformRecord
