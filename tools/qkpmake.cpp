// qkpmake OUT.QKP cube|bar|broken [VERSION]: writes one of the sample models,
// its texts in code page 932 as a Japanese Windows would store them. "broken"
// is the cube with a five-corner face, which the library refuses.
// qkpmake OUT.mx quad, qkpmake OUT.lwo grid [CELLS]: the foreign samples of
// the importers' writers (an mx quad with one texture name; a LightWave grid
// of CELLS x CELLS quads on two surfaces).
// qkpmake OUT.QKP --from FILE [--copy-textures]: any file the loader reads
// (by its extension) as a QKP 2006000 file, read back and compared before it
// counts as made; then the texture files the model names, each looked for
// beside FILE, named in the QKP by its path there and, with --copy-textures,
// copied beside OUT (a QKP whose textures are not beside it draws white).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/file_bytes.h"
#include "core/file_names.h"
#include "core/platform.h"
#include "import/gltf_read.h"
#include "import/import_kit.h"
#include "model/model_read.h"
#include "tools/import_write.h"
#include "tools/qkp_convert.h"
#include "tools/qkp_write.h"
#include "tools/text_convert.h"
#include "tools/tool_host.h"
#include "tools/tool_usage.h"

using namespace QKL;

static void TextsToCP932(QKP_DESC& d) {
    for (QKP_TEXTURE_DESC& t : d.Textures) t.FileName = TextUTF8ToCP932(t.FileName);
    for (QKP_MATERIAL_DESC& m : d.Materials) m.Name = TextUTF8ToCP932(m.Name);
    for (QKP_MOTION_DESC& m : d.Motions) m.Name = TextUTF8ToCP932(m.Name);
    for (QKP_BONE_DESC& b : d.Bones) b.Name = TextUTF8ToCP932(b.Name);
}

static std::string FileText(const std::string& text) { return TextUTF8ToCP932(TextToUTF8(text)); }

static const char Usage[] =
    "usage: qkpmake OUT.QKP cube|bar|broken [2004002|2005000|2006000]\n"
    "       qkpmake OUT.QKP --from FILE [--copy-textures]\n"
    "       qkpmake OUT.mx quad | OUT.lwo grid [CELLS]\n"
    "  cube, bar, broken  the sample models (broken has a five-corner face, which the library refuses)\n"
    "  --from FILE        FILE (any kind the loader reads) converted to QKP 2006000 and read back;\n"
    "                     lists the texture files it needs, found or not beside FILE\n"
    "  --copy-textures    also copies those texture files beside OUT.QKP (status 3 when one cannot be)\n"
    "  quad, grid         an mx quad, a LightWave grid of CELLS x CELLS quads\n";

static std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static bool FileCopy(const std::string& from, const std::string& to) {
    FILE_BYTES bytes;
    if (!FileBytesRead(from.c_str(), bytes)) return false;
    const std::vector<uint8> copy(bytes.Data, bytes.Data + bytes.Size);
    return FileBytesWrite(to.c_str(), copy);
}

// What the QKP names a texture: the path under the source's folder where
// the file lies there, as the loader found it (an exporter's absolute
// "C:\\art\\wood.tga" beside the source becomes "wood.tga", an OBJ
// library's ".\\wood.tga" or folder-prefixed name loses its folder), for a
// QKP finds its textures beside itself; the name as it was where the file
// is not beside the source.
static std::string TextureNameBeside(const std::string& name, const std::string& from) {
    const std::string folder = FolderOf(from);
    if (FileExists((folder + name).c_str())) return name;
    if (!folder.empty() && name.compare(0, folder.size(), folder) == 0 && FileExists(name.c_str()))
        return name.substr(folder.size());
    const std::string base(TextureBaseName(name));
    if (!base.empty() && FileExists((folder + base).c_str())) return base;
    return name;
}

// The images a glTF or GLB file carries inside itself or its buffers, by
// texture reference (empty entries for images it names as files); none for
// other kinds.
static std::vector<GLTF_IMAGE> EmbeddedImages(const LIB_CORE& lib, const MODEL_KIND& kind, const uint8* data,
                                              std::size_t size, const char* from) {
    std::vector<GLTF_IMAGE> images;
    if (kind.Reader != GLTF_Load) return images;
    MODEL3 scratch;
    MODEL_READ_REPORT report;
    GLTF_BESIDE beside{FolderOf(from)};
    if (!GLTF_Parse(scratch, data, size, GLTF_FILES{GLTF_FileBeside, &beside}, lib.VertexMax, lib.PolygonLimit, report,
                    images))
        images.clear();
    for (GLTF_IMAGE& image : images) image.File.clear();  // only the bytes count here
    return images;
}

// A file name for embedded image t beside OUT: OUT's own name, the
// reference and the kind its first bytes show (the device's loader goes by
// the bytes, the extension is for the user).
static std::string EmbeddedImageName(const char* out, int32 t, const std::vector<uint8>& bytes) {
    const bool png = bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
    const std::string stem = FileStem(std::string(TextureBaseName(out)).c_str());
    return stem + "-" + std::to_string(t) + (png ? ".png" : jpeg ? ".jpg" : ".img");
}

// The texture files the model names, each looked for beside the source
// (where the loader looked) and copied beside the output when asked; an
// embedded image is written there instead. False when one is missing or
// could not be copied.
static bool TexturesReport(const MODEL3& m, const char* out, const char* from, bool copy,
                           const std::vector<GLTF_IMAGE>& embedded) {
    bool all = true;
    int named = 0;
    for (int32 t = 1; t < m.TextureCount; ++t) {
        if (!m.Textures[t].HasFile || m.Textures[t].FileName.empty()) continue;
        if (named++ == 0) std::printf("textures (beside %s):\n", from);
        const std::string name = m.Textures[t].FileName;
        if (static_cast<std::size_t>(t) < embedded.size() && !embedded[static_cast<std::size_t>(t)].Bytes.empty()) {
            const std::vector<uint8>& bytes = embedded[static_cast<std::size_t>(t)].Bytes;
            const bool written = copy && FileBytesWrite((FolderOf(out) + name).c_str(), bytes);
            all = all && (written || !copy);
            std::printf("  %s  %s\n", TextToUTF8(name).c_str(),
                        !copy ? "embedded in the source" : written ? "embedded, written" : "embedded, NOT WRITTEN");
            continue;
        }
        const std::string source = FolderOf(from) + name;
        const bool found = FileExists(source.c_str());
        std::string state = found ? "found" : "MISSING";
        if (found && copy) {
            const std::string target = FolderOf(out) + name;
            const bool same = target == source;
            const bool copied = same || FileCopy(source, target);
            state = same ? "found, already beside the output" : copied ? "found, copied" : "found, NOT COPIED";
            all = all && copied;
        }
        all = all && found;
        std::printf("  %s  %s\n", TextToUTF8(name).c_str(), state.c_str());
    }
    if (named == 0) std::printf("textures: none\n");
    else if (!copy) std::printf("a QKP finds its textures beside it: copy these there (or give --copy-textures)\n");
    return all;
}

// Loads from, writes out, loads out back into slot 1 and compares.
static int Convert(const char* out, const char* from, bool copyTextures) {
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
    const std::vector<GLTF_IMAGE> embedded = read ? EmbeddedImages(lib, *kind, bytes.Data, bytes.Size, from) : std::vector<GLTF_IMAGE>{};
    Platform::FileRelease(bytes);
    if (!read || !lib.Models[0]) {
        std::fprintf(stderr, "qkpmake: %s refused: %s\n", from, TextToUTF8(report.Refusal).c_str());
        return 1;
    }
    MODEL3& source = *lib.Models[0];
    for (int32 t = 1; t < source.TextureCount; ++t) {
        TEXTURE_REF& texture = source.Textures[t];
        if (static_cast<std::size_t>(t) < embedded.size() && !embedded[static_cast<std::size_t>(t)].Bytes.empty())
            texture.FileName = EmbeddedImageName(out, t, embedded[static_cast<std::size_t>(t)].Bytes);
        else if (texture.HasFile && !texture.FileName.empty())
            texture.FileName = TextureNameBeside(texture.FileName, from);
    }
    QKP_DESC desc = QKP_FromModel(source);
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
    if (!TexturesReport(*lib.Models[0], out, from, copyTextures, embedded)) {
        // The model itself converted; only a copy that was asked for and not made fails the run.
        std::fprintf(stderr, "qkpmake: warning: %s was made, but a texture it needs is missing%s\n", out,
                     copyTextures ? " or was not copied" : "");
        if (copyTextures) return 3;
    }
    return 0;
}

static int Misuse(const char* why) {
    std::fprintf(stderr, "qkpmake: %s\n", why);
    return ToolUsage::Print(Usage, false);
}

static int Make(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[2]) == "--from") {
        const bool copy = argc == 5 && std::string(argv[4]) == "--copy-textures";
        if (argc != 4 && !copy) return Misuse("--from takes one FILE, then --copy-textures or nothing");
        return Convert(argv[1], argv[3], copy);
    }
    if (argc >= 3 && (std::string(argv[2]) == "quad" || std::string(argv[2]) == "grid")) {
        const bool quad = std::string(argv[2]) == "quad";
        long cells = 4;
        if (argc > 4 || (argc == 4 && (quad || !ToolUsage::Number(argv[3], cells) || cells < 1 || cells > 1000)))
            return Misuse(quad ? "quad takes no more arguments" : "CELLS is a number from 1 to 1000");
        if (!FileBytesWrite(argv[1], quad ? MX_Write(MX_SampleQuad()) : LWO_Write(LWO_SampleGrid(static_cast<int>(cells))))) {
            std::fprintf(stderr, "qkpmake: cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    const std::string sample = argc >= 3 ? argv[2] : "";
    if (sample != "cube" && sample != "bar" && sample != "broken") return Misuse("no such sample or option");
    long version = 2006000;
    if (argc > 4 || (argc == 4 && !ToolUsage::Number(argv[3], version))) return Misuse("VERSION is a number");
    QKP_DESC desc = sample == "bar" ? QKP_SampleBar() : QKP_SampleCube();
    if (sample == "broken") desc.Faces[0].Corners.resize(5);
    if (argc > 3) desc.Version = static_cast<int32>(version);
    TextsToCP932(desc);
    if (!FileBytesWrite(argv[1], QKP_Write(desc))) {
        std::fprintf(stderr, "qkpmake: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    // Answered before the library starts (the Windows build boots it first).
    if (argc < 2 || ToolUsage::HelpAsked(argc, argv)) return ToolUsage::Print(Usage, argc >= 2);
    return ToolHost::Run(argc, argv, Make);
}
