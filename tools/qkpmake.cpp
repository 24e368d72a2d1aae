// qkpmake OUT.QKP cube|bar|broken [VERSION]: writes one of the sample models,
// its texts in code page 932 as a Japanese Windows would store them. "broken"
// is the cube with a five-corner face, which the library refuses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/qkp_write.h"
#include "tools/text_convert.h"

using namespace QKL;

static void TextsToCP932(QKP_DESC& d) {
    for (QKP_TEXTURE_DESC& t : d.Textures) t.FileName = TextUTF8ToCP932(t.FileName);
    for (QKP_MATERIAL_DESC& m : d.Materials) m.Name = TextUTF8ToCP932(m.Name);
    for (QKP_MOTION_DESC& m : d.Motions) m.Name = TextUTF8ToCP932(m.Name);
    for (QKP_BONE_DESC& b : d.Bones) b.Name = TextUTF8ToCP932(b.Name);
}

int main(int argc, char** argv) {
    const std::string sample = argc >= 3 ? argv[2] : "";
    if (sample != "cube" && sample != "bar" && sample != "broken") {
        std::fprintf(stderr, "usage: qkpmake OUT.QKP cube|bar|broken [2004002|2005000|2006000]\n");
        return 2;
    }
    QKP_DESC desc = sample == "bar" ? QKP_SampleBar() : QKP_SampleCube();
    if (sample == "broken") desc.Faces[0].Corners.resize(5);
    if (argc > 3) desc.Version = std::atoi(argv[3]);
    TextsToCP932(desc);
    if (!FileBytesWrite(argv[1], QKP_Write(desc))) {
        std::fprintf(stderr, "qkpmake: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
