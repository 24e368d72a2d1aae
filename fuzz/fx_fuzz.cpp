// Fuzz entry for the effect-source reader and the binary writer: any text is
// either refused at a line it has or written whole, with a stand-in for the
// shader assembler.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "tools/fx/fx_effect.h"

extern "C" int QKL_FuzzFx(const uint8_t* data, size_t size) {
    using namespace QKL;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FX_EFFECT effect;
    FX_ERROR error;
    const int32 lines = 1 + static_cast<int32>(std::count(text.begin(), text.end(), '\n'));
    if (!FX_Parse(text, "fuzz.fx", &effect, &error)) {
        QKL_FUZZ_CHECK(error.Line >= 1 && error.Line <= lines);
        return 0;
    }
    const auto assemble = [](const std::string& assembly, std::vector<uint8>* code, std::string* messages, int32*) {
        if (assembly.find('!') != std::string::npos) {
            *messages = "refused";
            return false;
        }
        const uint32 words[2] = {assembly.find("ps_") != std::string::npos ? 0xffff0200u : 0xfffe0200u, 0x0000ffffu};
        code->resize(8);
        std::memcpy(code->data(), words, 8);
        return true;
    };
    std::vector<uint8> binary;
    if (FX_Write(effect, assemble, "fuzz.fx", &binary, &error)) {
        uint32 tag = 0, structure = 0;
        QKL_FUZZ_CHECK(binary.size() >= 24);
        std::memcpy(&tag, binary.data(), 4);
        std::memcpy(&structure, binary.data() + 4, 4);
        QKL_FUZZ_CHECK(tag == 0xfeff0901u && structure % 4 == 0 && 8 + structure + 16 <= binary.size());
    } else {
        QKL_FUZZ_CHECK(error.Line >= 1 && error.Line <= lines);
    }
    return 0;
}
