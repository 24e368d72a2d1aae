// anim2dmake OUT strip|pair|broken [VERSION]: writes one of the sample 2D
// animations, its texts in code page 932 as a Japanese Windows would store
// them. strip is a QKB (default 2004020), pair a QKA (default 2004050) whose
// images are a.png and b.png; broken is the strip with a five-corner face.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/anim2d_write.h"
#include "tools/qkp_write.h"
#include "tools/text_convert.h"
#include "tools/tool_usage.h"

using namespace QKL;

static const char Usage[] =
    "usage: anim2dmake OUT strip|pair|broken [VERSION]\n"
    "  strip   a QKB bone strip (default version 2004020), its image strip.png\n"
    "  pair    a QKA sprite pair (default 2004050), its images a.png and b.png\n"
    "  broken  the strip with a five-corner face, which the library refuses\n";

int main(int argc, char** argv) {
    if (argc < 2 || ToolUsage::HelpAsked(argc, argv)) return ToolUsage::Print(Usage, argc >= 2);
    const std::string sample = argc >= 3 ? argv[2] : "";
    long version = 0;
    if ((sample != "strip" && sample != "pair" && sample != "broken") || argc > 4 ||
        (argc == 4 && !ToolUsage::Number(argv[3], version))) {
        std::fprintf(stderr, "anim2dmake: cannot use these arguments\n");
        return ToolUsage::Print(Usage, false);
    }
    std::vector<uint8> bytes;
    if (sample == "pair") {
        QKA_DESC d = QKA_SamplePair("a.png", "b.png");
        if (argc > 3) d.Version = std::atoi(argv[3]);
        for (MOTION2D_DESC& m : d.Motions) m.Name = TextUTF8ToCP932(m.Name);
        for (QKA_PART_DESC& p : d.Parts) p.Name = TextUTF8ToCP932(p.Name);
        bytes = QKA_Write(d);
    } else {
        QKB_DESC d = QKB_SampleStrip("strip.png");
        if (sample == "broken") d.Faces[0].Corners.resize(5);
        if (argc > 3) d.Version = std::atoi(argv[3]);
        for (QKB_MATERIAL_DESC& m : d.Materials) m.Name = TextUTF8ToCP932(m.Name);
        for (MOTION2D_DESC& m : d.Motions) m.Name = TextUTF8ToCP932(m.Name);
        for (QKB_BONE_DESC& b : d.Bones) b.Name = TextUTF8ToCP932(b.Name);
        bytes = QKB_Write(d);
    }
    if (!FileBytesWrite(argv[1], bytes)) {
        std::fprintf(stderr, "anim2dmake: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
