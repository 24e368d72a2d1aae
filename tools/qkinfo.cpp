// qkinfo FILE...: loads each file through the library's loader and prints one
// JSON object per line with what the load produced. qkinfo --text FILE...:
// the same loads told for a person (counts, materials with their texture
// files and whether each is there, why a file was refused, its log). Exit
// status 0 when every file loaded, 1 otherwise, 2 for arguments it cannot use.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/lib_core.h"
#include "tools/tool_host.h"
#include "core/file_bytes.h"
#include "core/file_names.h"
#include "model/image_decode.h"
#include "model/model_read.h"
#include "model/qkp_read.h"
#include "sound/wave.h"
#include "tools/model_digest.h"
#include "anim2d/scene.h"
#include "tools/sha256.h"
#include "tools/text_convert.h"
#include "tools/tool_usage.h"

namespace {

using namespace QKL;

// Returns the text with its quotes. Bytes from 0x80 up pass through unchanged, so the text must
// already be UTF-8. The loop variable is unsigned because a signed char would make those bytes
// negative and send them into the control character branch.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Texts stored in files are code page 932; the library's own are UTF-8 here.
std::string FileText(const std::string& text) { return JsonString(TextToUTF8(text)); }

// JSON has no NaN or infinity: a model's NaN colour or infinite bound prints as null.
std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    // Nine significant digits are enough to read a 32-bit float back exactly; 0.1f prints as
    // 0.100000001.
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

// Joins items that are already JSON, whether objects, quoted strings or numbers; nothing is quoted
// or escaped here. An empty vector gives [].
std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]";
}

// Takes what follows the last dot and lowers it, so MODEL.QKI and model.qki choose the same branch
// in FileDescribe. A path without a dot gives an empty string. The cast to unsigned char is needed
// because tolower is undefined for negative values, which the bytes of a Japanese path can be.
std::string Extension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    std::string ext = dot ? dot + 1 : "";
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Returns object members, not a whole object: the text starts with a comma and has no braces, so
// FileDescribe can append it after the "ok" member. The other summaries keep to the same form.
std::string ModelSummary(const MODEL3& m) {
    std::string out;
    out += ",\"version\":" + std::to_string(m.Version);
    out += ",\"positions\":" + std::to_string(m.PositionCount);
    out += ",\"normals\":" + std::to_string(m.NormalCount);
    out += ",\"colors\":" + std::to_string(m.ColorCount);
    out += ",\"uvs\":" + std::to_string(m.UvCount);
    out += ",\"faces\":" + std::to_string(m.FaceCount);
    std::vector<std::string> items;
    for (int32 i = 0; i < m.MaterialCount; ++i) {
        const MATERIAL& mat = m.Materials[i];
        // The texture index is printed as stored, but a file name appears only for an index from 1
        // to TextureCount - 1 whose texture has a file. With TextureCount 3, index 3 prints as 3
        // with an empty name. The range is tested before Textures is indexed, and index 0 counts
        // as no texture.
        items.push_back("{\"name\":" + FileText(mat.Name) + ",\"color\":[" + JsonNumber(mat.Color.r) + "," +
                        JsonNumber(mat.Color.g) + "," + JsonNumber(mat.Color.b) + "," + JsonNumber(mat.Color.a) +
                        "],\"texture\":" + std::to_string(mat.Texture) + ",\"texture_file\":" +
                        FileText(mat.Texture > 0 && mat.Texture < m.TextureCount && m.Textures[mat.Texture].HasFile
                                     ? m.Textures[mat.Texture].FileName
                                     : std::string()) +
                        ",\"mirror\":" + std::to_string(mat.MirrorX) +
                        ",\"draw_mode\":" + std::to_string(mat.DrawMode) + "}");
    }
    out += ",\"materials\":" + JsonList(items);
    items.clear();
    for (int32 t = 0; t < m.TextureCount; ++t)
        items.push_back(FileText(m.Textures[t].HasFile ? m.Textures[t].FileName.c_str() : ""));
    out += ",\"textures\":" + JsonList(items);
    items.clear();
    for (int32 b = 0; b < m.BoneCount; ++b)
        items.push_back("{\"name\":" + FileText(m.Bones[b].Name) + ",\"parent\":" + std::to_string(m.Bones[b].Parent) + "}");
    out += ",\"bones\":" + JsonList(items);
    items.clear();
    for (int32 i = 0; i < m.MotionCount; ++i) {
        const BONE& bone1 = m.Bones[1];
        // A motion is still listed, with 0 keys, when the model has fewer than two bones, bone 1
        // has no tracks, or the motion number reaches BoneTrackCapacity.
        const int32 keys = m.BoneCount >= 2 && bone1.Tracks && i < m.BoneTrackCapacity ? bone1.Tracks[i].KeyCount : 0;
        items.push_back("{\"name\":" + FileText(m.Motions[i].Name) + ",\"frames\":" +
                        std::to_string(m.Motions[i].FrameCount) + ",\"keys\":" + std::to_string(keys) + "}");
    }
    out += ",\"motions\":" + JsonList(items);
    vec3 lo{}, hi{};
    // The bbox member is written in both cases, as null when there are no bounds to give, so a
    // reader of the output can rely on the key.
    if (Model3_Bounds(m, lo, hi)) {
        out += ",\"bbox\":{\"min\":[" + JsonNumber(lo.x) + "," + JsonNumber(lo.y) + "," + JsonNumber(lo.z) +
               "],\"max\":[" + JsonNumber(hi.x) + "," + JsonNumber(hi.y) + "," + JsonNumber(hi.z) + "]}";
    } else {
        out += ",\"bbox\":null";
    }
    out += ",\"positions_sha256\":\"" + PositionsDigest(m) + "\"";
    return out;
}

// A bone animation: counts, textures, materials, bones, and per motion its
// frames and the keys of bone 1 (the first bone that moves).
std::string QkbSummary(const QKB& r) {
    std::string out = ",\"version\":" + std::to_string(r.Version) + ",\"positions\":" + std::to_string(r.PositionCount) +
                      ",\"colors\":" + std::to_string(r.ColorCount) + ",\"uvs\":" + std::to_string(r.UvCount) +
                      ",\"faces\":" + std::to_string(r.FaceCount);
    std::vector<std::string> items;
    // A texture without a file keeps its place as an empty string, so the material texture numbers
    // below still index this list. Only a HasFile of exactly 1 counts as having a file.
    for (int32 t = 0; t < r.TextureCount; ++t) items.push_back(FileText(r.Textures[t].HasFile == 1 ? r.Textures[t].FileName : ""));
    out += ",\"textures\":" + JsonList(items);
    items.clear();
    for (int32 i = 0; i < r.MaterialCount; ++i)
        items.push_back("{\"name\":" + FileText(r.Materials[i].Name) + ",\"texture\":" + std::to_string(r.Materials[i].Texture) +
                        ",\"draw_mode\":" + std::to_string(r.Materials[i].DrawMode) + "}");
    out += ",\"materials\":" + JsonList(items);
    items.clear();
    for (int32 b = 0; b < r.BoneCount; ++b)
        items.push_back("{\"name\":" + FileText(r.Bones[b].Name) + ",\"parent\":" + std::to_string(r.Bones[b].Parent) + "}");
    out += ",\"bones\":" + JsonList(items);
    items.clear();
    for (int32 m = 0; m < r.MotionCount; ++m) {
        // Bone 1 may have fewer tracks than the file has motions; the size test keeps the index
        // inside the vector and reports 0 keys for the rest.
        const int32 keys = r.BoneCount >= 2 && static_cast<std::size_t>(m) < r.Bones[1].Tracks.size() ? r.Bones[1].Tracks[m].KeyCount : 0;
        items.push_back("{\"name\":" + FileText(r.Motions[m].Name) + ",\"frames\":" + std::to_string(r.Motions[m].FrameCount) +
                        ",\"keys\":" + std::to_string(keys) + "}");
    }
    return out + ",\"motions\":" + JsonList(items);
}

// A frame animation: images with their pivots, parts with their parents and
// keys per motion, motions with their frames.
std::string QkaSummary(const QKA& r) {
    std::string out = ",\"version\":" + std::to_string(r.Version);
    std::vector<std::string> items;
    for (int32 i = 0; i < r.ImageCount; ++i)
        items.push_back("{\"name\":" + FileText(r.ImageFiles[i]) + ",\"pivot\":[" + std::to_string(r.PivotX[i]) + "," +
                        std::to_string(r.PivotY[i]) + "]}");
    out += ",\"images\":" + JsonList(items);
    items.clear();
    for (int32 p = 0; p < r.PartCount; ++p) {
        // The list stops at the shorter of the motion count and the part's own tracks: a part with
        // 2 tracks in a file of 5 motions gives two numbers, without padding.
        std::vector<std::string> keys;
        for (int32 m = 0; m < r.MotionCount && static_cast<std::size_t>(m) < r.Parts[p].Tracks.size(); ++m)
            keys.push_back(std::to_string(r.Parts[p].Tracks[m].KeyCount));
        items.push_back("{\"name\":" + FileText(r.PartNames[p]) + ",\"parent\":" + std::to_string(r.PartParent[p]) +
                        ",\"keys\":" + JsonList(keys) + "}");
    }
    out += ",\"parts\":" + JsonList(items);
    items.clear();
    for (int32 m = 0; m < r.MotionCount; ++m)
        items.push_back("{\"name\":" + FileText(r.Motions[m].Name) + ",\"frames\":" + std::to_string(r.Motions[m].FrameCount) + "}");
    return out + ",\"motions\":" + JsonList(items);
}

// Decoded image: sizes, and checksums of its red, green and blue bytes and
// of the alpha the library assigns, pixel by pixel, rows top to bottom.
std::string ImageSummary(const IMAGE_DECODE& image) {
    // Two separate digests let a change in the alpha rule show without disturbing the colour
    // digest. Pixels are stored blue, green, red, alpha, so the colour bytes are swapped into red,
    // green, blue order before they are added.
    SHA256 rgb, alpha;
    for (std::size_t i = 0; i + 3 < image.Pixels.size(); i += 4) {
        const uint8 colour[3] = {image.Pixels[i + 2], image.Pixels[i + 1], image.Pixels[i]};
        rgb.Add(colour, 3);
        alpha.Add(&image.Pixels[i + 3], 1);
    }
    return ",\"width\":" + std::to_string(image.Width) + ",\"height\":" + std::to_string(image.Height) +
           ",\"channels\":" + std::to_string(image.Channels) + ",\"compression\":" + std::to_string(image.Compression) +
           ",\"short\":" + (image.Short ? "true" : "false") + ",\"rgb_sha256\":\"" + rgb.HexFinish() +
           "\",\"alpha_sha256\":\"" + alpha.HexFinish() + "\"";
}

// Called for refused files too, so the fields may still be unset or zero. The report supplies what
// the file stated and how much data was found, the wave supplies the parsed format.
std::string WaveSummary(const WAVE& wave, const WAVE_REPORT& report) {
    std::string out = ",\"format_tag\":" + std::to_string(report.FileFormatTag) +
                      ",\"format_size\":" + std::to_string(report.FormatSize) +
                      ",\"channels\":" + std::to_string(wave.Channels) + ",\"rate\":" + std::to_string(wave.SamplesPerSec) +
                      ",\"bits\":" + std::to_string(wave.BitsPerSample) + ",\"block_align\":" + std::to_string(wave.BlockAlign);
    // Only whole blocks count: 1001 bytes found with a block of 4 give 250 frames. The test avoids
    // a division by zero when no usable format was read.
    const uint32 frames = wave.BlockAlign ? report.DataFound / wave.BlockAlign : 0;
    out += ",\"frames\":" + std::to_string(frames) + ",\"data_found\":" + std::to_string(report.DataFound) +
           ",\"data_claimed\":" + std::to_string(report.DataClaimed);
    // The reason goes through JsonString, without the code page conversion of FileText, so it has
    // to be ASCII or UTF-8.
    if (report.Refusal) out += ",\"reason\":" + JsonString(report.Refusal);
    return out;
}

// SceneSummary matches these names against its kinds table by text. A name added here but not
// there would be counted under no kind at all.
const char* SceneKindName(int32 kind) {
    switch (kind) {
        case SceneImage: return "image";
        case SceneQKA: return "qka";
        case SceneQKB: return "qkb";
        case SceneModel: return "model";
        case SceneCamera: return "camera";
        case SceneSound: return "sound";
        case SceneCaption: return "caption";
        default: return "other";
    }
}

std::string SceneSummary(const SCENE_FILE& scene, const QKV_REPORT& report) {
    const char* kinds[] = {"image", "qka", "qkb", "model", "camera", "sound", "caption", "other"};
    // One counter per entry of kinds, in the same order; the literal 8 in the loops has to follow
    // the table's length.
    int counts[8] = {};
    int events = 0;
    for (int32 i = 0; i < scene.ObjectCount; ++i) {
        // Empty slots are skipped, so the by_kind numbers can add up to less than the "objects"
        // value, which is ObjectCount as it stands.
        if (!scene.Objects[i]) continue;
        const char* name = SceneKindName(scene.Objects[i]->Kind);
        for (int k = 0; k < 8; ++k) counts[k] += std::strcmp(kinds[k], name) == 0;
        events += scene.Objects[i]->EventCount;
    }
    std::string byKind = "{";
    for (int k = 0; k < 8; ++k) byKind += std::string(k ? "," : "") + "\"" + kinds[k] + "\":" + std::to_string(counts[k]);
    byKind += "}";
    // The sound and text counts leave out one entry: a SoundCount of 3 prints 2, while 1 and 0
    // both print 0. The movie is null unless MovieFlag is exactly 1.
    std::string out = ",\"version\":" + std::to_string(scene.Version) + ",\"length\":" + std::to_string(scene.Length) +
                      ",\"objects\":" + std::to_string(scene.ObjectCount) + ",\"by_kind\":" + byKind +
                      ",\"events\":" + std::to_string(events) +
                      ",\"movie\":" + (scene.MovieFlag == 1 ? FileText(scene.MovieFile) : std::string("null")) +
                      ",\"sounds\":" + std::to_string(scene.SoundCount > 1 ? scene.SoundCount - 1 : 0) +
                      ",\"texts\":" + std::to_string(scene.TextCount > 1 ? scene.TextCount - 1 : 0) +
                      ",\"next\":" + FileText(scene.NextFile);
    // These members appear only when the parse met something unusual, so an ordinary scene has
    // none of them. A report claiming 40 objects against an ObjectCount of 32 adds objects_claimed
    // 40.
    if (report.Short) out += ",\"short\":true";
    if (report.ObjectsClaimed != scene.ObjectCount) out += ",\"objects_claimed\":" + std::to_string(report.ObjectsClaimed);
    if (report.EventsClamped) out += ",\"events_clamped\":" + std::to_string(report.EventsClamped);
    return out;
}

// Whether the load of a model file was refused: the loader returns the slot
// whatever its reader did, and a refusal shows as the report's log line or
// as a message box.
bool TextMode = false;

// Keeps the closing separator so that a file name can be appended directly: data/a.x gives data/.
// Without a separator the result is empty, and the appended name is then looked up in the current
// directory.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The --text form: what a person wants to know about a file that will not
// show as expected.
void TextDescribe(const char* path, const std::string& kind, bool ok, const LIB_CORE& lib) {
    std::printf("%s: %s, %s\n", TextToUTF8(path).c_str(), kind.c_str(), ok ? "loaded" : "REFUSED");
    // Models[0] is filled by the model branch of FileDescribe only; for images, sounds and scenes
    // this block is passed over and the log lines below follow the first line directly.
    if (ok && lib.Models[0]) {
        const MODEL3& m = *lib.Models[0];
        std::printf("  %d positions, %d faces, %d materials, %d bones, %d motions\n", int(m.PositionCount),
                    int(m.FaceCount), int(m.MaterialCount), int(m.BoneCount), int(m.MotionCount));
        for (int32 i = 0; i < m.MaterialCount; ++i) {
            const MATERIAL& mat = m.Materials[i];
            const bool textured = mat.Texture > 0 && mat.Texture < m.TextureCount && m.Textures[mat.Texture].HasFile;
            std::string texture = "no texture";
            if (textured) {
                // The name is used for the file lookup in its stored bytes and converted to UTF-8
                // for printing only; looking up the converted name could miss a file that is
                // there.
                const std::string& name = m.Textures[mat.Texture].FileName;
                // Textures are looked for beside the model file.
                const bool found = FileExists((FolderOf(path) + name).c_str());
                texture = "texture " + TextToUTF8(name) + (found ? " (found)" : " (MISSING: the material draws white)");
            }
            std::printf("  material %d %s: %s\n", int(i), TextToUTF8(mat.Name).c_str(), texture.c_str());
        }
    }
    for (const std::string& message : ToolHost::Messages()) std::printf("  message: %s\n", TextToUTF8(message).c_str());
    for (const std::string& log : ToolHost::LogLines()) std::printf("  log: %s\n", TextToUTF8(log).c_str());
}

// Finds a refusal by the exact wording of the log line, so a change to that phrase in the loader
// must be made here too. It looks through the host's whole log and any message at all counts, so
// lines left from an earlier file would make this one look refused.
bool LoadRefused() {
    for (const std::string& log : ToolHost::LogLines())
        if (log.find("読み込みを中止しました") != std::string::npos) return true;
    return !ToolHost::Messages().empty();
}

// One file: load it into slot 0 of a fresh library object, with the scratch
// buffers LibInit allocates before anything loads, and describe it.
bool FileDescribe(const char* path) {
    LIB_CORE* lib = ToolHost::LibraryFresh();
    const std::string ext = Extension(path);
    bool ok = false;
    std::string kind = ext;
    // Holds the ready-made members of the image and animation kinds. It stays empty where a branch
    // has nothing to add, and appending it then changes nothing.
    std::string image;
    std::string detail;  // the summaries of the sound and scene kinds
    // Model files are recognised first, through the library's own table of kinds; the extension
    // tests below see only what that table does not claim. A kind without a reader is logged and
    // leaves ok false. LoadRefused must come after Model3_Load in the condition, since it reads
    // what that load logged.
    if (const MODEL_KIND* model = ModelKindFind(path)) {
        if (!model->Reader) lib->LogPrint("%s: %s を読む読み込み部がありません", path, model->Name);
        else ok = lib->Model3_Load(0, path) != nullptr && !LoadRefused();
    } else if (ext == "qki" || ext == "psd") {
        FILE_BYTES bytes;
        IMAGE_DECODE decoded;
        if (!FileBytesRead(path, bytes)) {
            lib->LogPrint("%s を開くことができませんでした。", path);
        } else {
            // Widened before the multiplication, so the product is formed in 64 bits.
            const uint64 limit = static_cast<uint64>(ImageSideMax) * ImageSideMax;
            ok = ext == "qki" ? QKI_Decode(bytes.Data, bytes.Size, decoded, limit)
                              : PSD_Decode(bytes.Data, bytes.Size, decoded, limit);
            // A refused image still gets a reason. For PSD the added words say that the file is
            // passed on to the image loader; this tool does not do that step, so the file counts
            // as not loaded.
            if (ok) image = ImageSummary(decoded);
            else image = ",\"reason\":" + FileText(decoded.Refusal + (ext == "psd" ? " (画像ローダーへ渡します)" : ""));
            // Logged apart from ok: an image that ends early but still decodes shows ok as true
            // together with this line.
            if (decoded.Short) lib->LogPrint("%s: ファイルが途中で終わっています", path);
        }
    } else if (ext == "qkb") {
        ok = lib->QKB_Load(0, path) == 1;
        // Slot 0 is read only after the load has returned 1; the QKA branch keeps the same order.
        if (ok) image = QkbSummary(*lib->Anim2D.QKB_Slots[0]);
    } else if (ext == "qka") {
        ok = lib->QKA_Load(0, path) == 1;
        if (ok) image = QkaSummary(*lib->Anim2D.QKA_Slots[0]);
    } else if (ext == "qkv") {
        FILE_BYTES bytes;
        int32 version = 0;
        if (!FileBytesRead(path, bytes)) {
            lib->LogPrint("%s を開くことができませんでした。", path);
        } else if (!QKV_Peek(bytes.Data, bytes.Size, &version)) {
            detail = ",\"reason\":" + FileText("このファイルは、QKV形式ではありません。");
        } else {
            SCENE_FILE scene;
            QKV_REPORT report;
            ok = QKV_Parse(bytes.Data, bytes.Size, scene, &report);
            detail = ok ? SceneSummary(scene, report)
                        : ",\"version\":" + std::to_string(version) + ",\"reason\":\"unsupported version\"";
        }
    } else if (ext == "wav") {
        FILE_BYTES bytes;
        if (!FileBytesRead(path, bytes)) {
            lib->LogPrint("%s を開くことができませんでした。", path);
        } else {
            WAVE wave;
            WAVE_REPORT report;
            ok = WaveParse(bytes.Data, bytes.Size, wave, &report);
            // Built whether or not the parse succeeded, so a refused file still shows the format
            // fields and the reason.
            detail = WaveSummary(wave, report);
        }
    } else {
        lib->LogPrint("%s: 読み込めない種類のファイルです", path);
    }
    // The text form takes the place of the JSON line. Both return the same ok, so --text does not
    // change the exit status.
    if (TextMode) {
        TextDescribe(path, kind, ok, *lib);
        return ok;
    }
    std::string line = "{\"file\":" + FileText(path) + ",\"kind\":" + JsonString(kind) +
                       ",\"ok\":" + (ok ? "true" : "false");
    // Each piece brings its own leading comma, so the pieces can be appended in turn without
    // tracking which are empty. The object stays open until the log list has been added.
    if (ok && lib->Models[0]) line += ModelSummary(*lib->Models[0]);
    line += image;
    line += detail;
    std::vector<std::string> texts;
    for (const std::string& message : ToolHost::Messages()) texts.push_back(FileText(message));
    line += ",\"messages\":" + JsonList(texts);
    texts.clear();
    for (const std::string& log : ToolHost::LogLines()) texts.push_back(FileText(log));
    line += ",\"log\":" + JsonList(texts) + "}";
    // Line breaks inside strings were escaped by JsonString, so puts ends the only line of this
    // object and the output can be split by lines.
    std::puts(line.c_str());
    return ok;
}

}  // namespace

const char Usage[] =
    "usage: qkinfo [--text] FILE...\n"
    "  loads each FILE as the library does (models of every kind, QKI, PSD, QKB, QKA, QKV, WAV)\n"
    "  and prints one JSON object per line: counts, materials, textures, bones, motions, messages, log\n"
    "  --text  a summary to read instead: counts, each material's texture file and whether it is\n"
    "          there, why a file was refused, the log lines of its load\n"
    "exit status: 0 every file loaded, 1 one did not, 2 unusable arguments\n";

int main(int argc, char** argv) {
    // Running without arguments and asking for help print the same text; the flag tells them
    // apart, true only when there were arguments.
    if (argc < 2 || ToolUsage::HelpAsked(argc, argv)) return ToolUsage::Print(Usage, argc >= 2);
    int files = 0;
    // Checks the whole command line before anything is loaded, so a wrong option after ten good
    // files prints no results. It also makes --text apply to files named before it. Only a double
    // dash marks an option; -x is taken as a file name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0) {
            TextMode = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "qkinfo: no option %s\n", argv[i]);
            return ToolUsage::Print(Usage, false);
        } else {
            ++files;
        }
    }
    // Reached with --text alone, which names nothing to load.
    if (files == 0) return ToolUsage::Print(Usage, false);
    // The callback captures nothing and reads TextMode as a global, which the loop above has
    // already set. It walks the arguments again and skips --text.
    return ToolHost::Run(argc, argv, [](int count, char** args) {
        // FileDescribe stands to the left of && below so that it runs even after a failure. With
        // three files of which the second fails, all three are described and the status is 1; with
        // the operands swapped the third would not be loaded.
        bool all = true;
        for (int i = 1; i < count; ++i)
            if (std::strcmp(args[i], "--text") != 0) all = FileDescribe(args[i]) && all;
        return all ? 0 : 1;
    });
}
