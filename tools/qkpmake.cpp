// qkpmake OUT.QKP cube|bar|broken [VERSION]: writes one of the sample models,
// its texts in code page 932 as a Japanese Windows would store them. "broken"
// is the cube with a five-corner face, which the library refuses.
// qkpmake OUT.mx quad, qkpmake OUT.lwo grid [CELLS]: the foreign samples of
// the importers' writers (an mx quad with one texture name; a LightWave grid
// of CELLS x CELLS quads on two surfaces).
// qkpmake OUT.QKP --from FILE: any file the loader reads (by its extension)
// as a QKP 2006000 file, read back and compared before it counts as made.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/file_bytes.h"
#include "core/platform.h"
#include "model/model_read.h"
#include "tools/import_write.h"
#include "tools/qkp_convert.h"
#include "tools/qkp_write.h"
#include "tools/text_convert.h"
#include "tools/tool_host.h"

using namespace QKL;

static void TextsToCP932(QKP_DESC& d) {
    for (QKP_TEXTURE_DESC& t : d.Textures) t.FileName = TextUTF8ToCP932(t.FileName);
    for (QKP_MATERIAL_DESC& m : d.Materials) m.Name = TextUTF8ToCP932(m.Name);
    for (QKP_MOTION_DESC& m : d.Motions) m.Name = TextUTF8ToCP932(m.Name);
    for (QKP_BONE_DESC& b : d.Bones) b.Name = TextUTF8ToCP932(b.Name);
}

static std::string FileText(const std::string& text) { return TextUTF8ToCP932(TextToUTF8(text)); }

// Loads from, writes out, loads out back into slot 1 and compares.
static int Convert(const char* out, const char* from) {
    LIB_CORE& lib = *ToolHost::LibraryFresh();
    const MODEL_KIND* kind = ModelKindFind(from);
    if (!kind || !kind->Reader) {
        std::fprintf(stderr, "qkpmake: %s is no kind the loader reads\n", from);
        return 2;
    }
    FILE_BYTES bytes;
    if (!FileBytesRead(from, bytes)) {
        std::fprintf(stderr, "qkpmake: cannot open %s\n", from);
        return 1;
    }
    MODEL_READ_REPORT report;
    const bool read = kind->Reader(lib, 0, bytes.Data, bytes.Size, from, report);
    Platform::FileRelease(bytes);
    if (!read || !lib.Models[0]) {
        std::fprintf(stderr, "qkpmake: %s refused: %s\n", from, TextToUTF8(report.Refusal).c_str());
        return 1;
    }
    QKP_DESC desc = QKP_FromModel(*lib.Models[0]);
    // Texts go out in code page 932, whichever build made them.
    for (QKP_TEXTURE_DESC& t : desc.Textures) t.FileName = FileText(t.FileName);
    for (QKP_MATERIAL_DESC& m : desc.Materials) m.Name = FileText(m.Name);
    for (QKP_MOTION_DESC& m : desc.Motions) m.Name = FileText(m.Name);
    for (QKP_BONE_DESC& b : desc.Bones) b.Name = FileText(b.Name);
    if (!FileBytesWrite(out, QKP_Write(desc))) {
        std::fprintf(stderr, "qkpmake: cannot write %s\n", out);
        return 1;
    }
    if (!lib.Model3_LoadNative(1, 2006000, out) || !lib.Models[1]) {
        std::fprintf(stderr, "qkpmake: %s does not read back\n", out);
        return 1;
    }
    const std::string difference = QKP_ModelDifference(*lib.Models[0], *lib.Models[1]);
    if (!difference.empty()) {
        std::fprintf(stderr, "qkpmake: %s reads back otherwise: %s\n", out, difference.c_str());
        return 1;
    }
    const MODEL3& m = *lib.Models[1];
    std::printf("%s: %d positions, %d faces, %d materials, %d textures\n", out, static_cast<int>(m.PositionCount),
                static_cast<int>(m.FaceCount), static_cast<int>(m.MaterialCount), static_cast<int>(m.TextureCount));
    return 0;
}

static int Make(int argc, char** argv) {
    if (argc == 4 && std::string(argv[2]) == "--from") return Convert(argv[1], argv[3]);
    if (argc >= 3 && (std::string(argv[2]) == "quad" || std::string(argv[2]) == "grid")) {
        const bool quad = std::string(argv[2]) == "quad";
        const int cells = argc > 3 ? std::atoi(argv[3]) : 4;
        if (!FileBytesWrite(argv[1], quad ? MX_Write(MX_SampleQuad()) : LWO_Write(LWO_SampleGrid(cells > 0 ? cells : 1)))) {
            std::fprintf(stderr, "qkpmake: cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    const std::string sample = argc >= 3 ? argv[2] : "";
    if (sample != "cube" && sample != "bar" && sample != "broken") {
        std::fprintf(stderr, "usage: qkpmake OUT.QKP cube|bar|broken [2004002|2005000|2006000]\n"
                             "       qkpmake OUT.QKP --from FILE\n"
                             "       qkpmake OUT.mx quad | OUT.lwo grid [CELLS]\n");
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

int main(int argc, char** argv) { return ToolHost::Run(argc, argv, Make); }
