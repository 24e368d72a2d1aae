// The platform contract filled for native tests: a clock the test drives and
// recorders for log lines and message boxes.
#pragma once
#include <string>
#include <vector>

#include "core/qk_types.h"

namespace FakePlatform {

struct STATE {
    QKL::uint32 Milliseconds = 0;
    bool HasCounter = true;
    QKL::int64 CounterFrequency = 1000000;
    QKL::int64 Counter = 0;
    std::vector<std::string> Log;
    std::vector<std::string> Messages;
};

STATE& State();
void Reset();  // back to time 0, counter present, nothing recorded

}  // namespace FakePlatform
