// qkpmake OUT.QKP cube|bar [VERSION]: writes one of the sample models, its
// texts in code page 932 as a Japanese Windows would store them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    if (argc < 3 || (std::strcmp(argv[2], "cube") != 0 && std::strcmp(argv[2], "bar") != 0)) {
        std::fprintf(stderr, "usage: qkpmake OUT.QKP cube|bar [2004002|2005000|2006000]\n");
        return 2;
    }
    QKP_DESC desc = std::strcmp(argv[2], "cube") == 0 ? QKP_SampleCube() : QKP_SampleBar();
    if (argc > 3) desc.Version = std::atoi(argv[3]);
    TextsToCP932(desc);
    if (!FileBytesWrite(argv[1], QKP_Write(desc))) {
        std::fprintf(stderr, "qkpmake: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
