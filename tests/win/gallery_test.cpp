// Every real model file of the shared test data, and its QKP conversion,
// drawn on the real device in each render mode, with each shadow and the
// outline, and compared with render mode 0. A model's silhouette in a
// picture is where it differs from the same scene without the model.
//
// The files are found by the loader's own table of extensions, so a kind the
// loader learns later joins without a change here. A file the loader refuses
// is reported, not failed. The table goes to gallery/report.txt in the build
// folder; the pictures of failing cases to shots/gallery-*.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "model/mesh_prep.h"
#include "model/model_read.h"
#include "tests/win/harness.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::PICTURE;

const std::string GalleryDir = std::string(QKL_GALLERY_DIR);
const std::string ModelsDir = GalleryDir + "\\models";

// Pixels differing by more than this in a channel belong to a silhouette:
// small enough that a dark model on the dark ground still shows.
constexpr int SilhouetteTolerance = 6;
// 10 % of a channel: the colour test of the buffer modes.
constexpr int ColourTolerance = 25;

// ---- files ----

void TreeDelete(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) TreeDelete(path);
        else DeleteFileA(path.c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
    RemoveDirectoryA(dir.c_str());
}

// Copies the tree from into to; returns the copied files' paths (of the copy).
void TreeCopy(const std::string& from, const std::string& to, std::vector<std::string>& files) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        const std::string source = from + "\\" + name, target = to + "\\" + name;
        if (GetFileAttributesA(source.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
            TreeCopy(source, target, files);
        } else if (CopyFileA(source.c_str(), target.c_str(), FALSE)) {
            files.push_back(target);
        }
    }
}

// Runs qkpmake --from for each model at once (Wine starts slowly, the
// conversions are small); returns each one's exit code.
std::vector<DWORD> QkpmakeRun(const std::vector<std::string>& froms, const std::vector<std::string>& outs) {
    std::vector<PROCESS_INFORMATION> running(froms.size());
    std::vector<DWORD> codes(froms.size(), 999);
    for (size_t i = 0; i < froms.size(); ++i) {
        std::string line = std::string("\"") + QKL_QKPMAKE + "\" \"" + outs[i] + "\" --from \"" + froms[i] +
                           "\" --copy-textures";
        std::vector<char> command(line.begin(), line.end());
        command.push_back(0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = INVALID_HANDLE_VALUE;
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                            &running[i]))
            running[i].hProcess = nullptr;
    }
    for (size_t i = 0; i < froms.size(); ++i) {
        if (!running[i].hProcess) continue;
        WaitForSingleObject(running[i].hProcess, 120000);
        GetExitCodeProcess(running[i].hProcess, &codes[i]);
        CloseHandle(running[i].hProcess);
        CloseHandle(running[i].hThread);
    }
    return codes;
}

// ---- pictures ----

struct MASK {
    std::vector<uint8> On;
    size_t Count = 0;
};

bool Differs(uint32 a, uint32 b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d > tolerance || -d > tolerance) return true;
    }
    return false;
}

MASK Difference(const PICTURE& a, const PICTURE& b, int tolerance = SilhouetteTolerance) {
    MASK m;
    m.On.assign(a.Pixels.size(), 0);
    if (a.Pixels.size() != b.Pixels.size()) return m;
    for (size_t i = 0; i < a.Pixels.size(); ++i)
        if (Differs(a.Pixels[i], b.Pixels[i], tolerance)) {
            m.On[i] = 1;
            ++m.Count;
        }
    return m;
}

// The mask without its outer pixels: those within reach of a pixel outside
// it. Edge pixels blend the model with what lies behind it (filtered and
// alpha-tested textures, thin parts), so the checks of what covers a model
// look at its inside.
MASK Inside(const MASK& m, uint32 width, uint32 height, int reach = 2) {
    MASK in;
    in.On.assign(m.On.size(), 0);
    for (uint32 y = 0; y < height; ++y)
        for (uint32 x = 0; x < width; ++x) {
            if (!m.On[static_cast<size_t>(y) * width + x]) continue;
            bool inner = true;
            for (int dy = -reach; dy <= reach && inner; ++dy)
                for (int dx = -reach; dx <= reach && inner; ++dx) {
                    const int64_t xx = static_cast<int64_t>(x) + dx, yy = static_cast<int64_t>(y) + dy;
                    inner = xx >= 0 && yy >= 0 && xx < width && yy < height &&
                            m.On[static_cast<size_t>(yy) * width + static_cast<size_t>(xx)];
                }
            if (inner) {
                in.On[static_cast<size_t>(y) * width + x] = 1;
                ++in.Count;
            }
        }
    return in;
}

size_t Both(const MASK& a, const MASK& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.On.size() && i < b.On.size(); ++i) n += a.On[i] && b.On[i];
    return n;
}

double Iou(const MASK& a, const MASK& b) {
    const size_t both = Both(a, b), either = a.Count + b.Count - both;
    return either ? static_cast<double>(both) / static_cast<double>(either) : 1.0;
}

struct MEAN {
    double R = 0, G = 0, B = 0;
};

MEAN MeanColour(const PICTURE& p, const MASK& m) {
    MEAN mean;
    if (!m.Count) return mean;
    for (size_t i = 0; i < m.On.size(); ++i)
        if (m.On[i]) {
            mean.R += (p.Pixels[i] >> 16) & 0xff;
            mean.G += (p.Pixels[i] >> 8) & 0xff;
            mean.B += p.Pixels[i] & 0xff;
        }
    const double n = static_cast<double>(m.Count);
    return MEAN{mean.R / n, mean.G / n, mean.B / n};
}

// The share of where's pixels at which a and b differ by more than 10 %.
double ColourMismatch(const PICTURE& a, const PICTURE& b, const MASK& where) {
    if (!where.Count) return 0;
    size_t n = 0;
    for (size_t i = 0; i < where.On.size(); ++i)
        if (where.On[i] && Differs(a.Pixels[i], b.Pixels[i], ColourTolerance)) ++n;
    return static_cast<double>(n) / static_cast<double>(where.Count);
}

// ---- the scene ----

// The ground: a unit square at y = 0 facing up, unlit in a colour of its
// own (dark and grey model pixels still differ from it, as they do from the
// sky); object 1 scales it.
QKP_DESC Ground() {
    QKP_DESC d;
    d.Positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    d.Uvs = {{0, 0}};
    d.Normals = {{0, 1, 0}};
    d.Faces.push_back(QKP_FACE_DESC{{CORNER{0, 0, 0, 0}, CORNER{3, 0, 0, 0}, CORNER{2, 0, 0, 0}, CORNER{1, 0, 0, 0}}, 0});
    d.Materials[0].Color = color4{40, 100, 40, 255};
    d.Lighting = 0;
    return d;
}

constexpr float WorldRadius = 10;  // every model is scaled to this bounding radius

struct BOX {
    vec3 Low{0, 0, 0}, High{0, 0, 0};
    vec3 Centre() const { return vec3{(Low.x + High.x) / 2, (Low.y + High.y) / 2, (Low.z + High.z) / 2}; }
    float Radius() const {
        const float dx = High.x - Low.x, dy = High.y - Low.y, dz = High.z - Low.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    }
};

// The bounding box of the positions the faces use, with the mirror images
// of mirrored materials.
bool BoxOf(const MODEL3& m, BOX& box) {
    bool any = false;
    auto add = [&](vec3 p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        if (!any) box.Low = box.High = p;
        box.Low = vec3{std::min(box.Low.x, p.x), std::min(box.Low.y, p.y), std::min(box.Low.z, p.z)};
        box.High = vec3{std::max(box.High.x, p.x), std::max(box.High.y, p.y), std::max(box.High.z, p.z)};
        any = true;
    };
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const int32 g = m.Faces[f].Material;
        const bool mirrored = g >= 0 && g < MaterialMax && m.Materials[g].MirrorX == 1;
        for (int32 k = 0; k < m.Faces[f].CornerCount; ++k) {
            const vec3 p = m.Positions[m.Faces[f].Corners[k].Position];
            add(p);
            if (mirrored) add(vec3{-p.x, p.y, p.z});
        }
    }
    return any && box.Radius() > 0;
}

// Faces wound against the normals their file gives every corner: such a
// model is drawn inside out in every mode (the device culls by winding and
// lights by normal), so its shadows and outline cannot be judged.
int32 FacesAgainstNormals(const MODEL3& m) {
    if (m.NormalCount <= 0 || !m.Normals) return 0;
    int32 against = 0;
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        const vec3 n = face.FaceNormal;
        if (face.CornerCount < 3) continue;
        bool all = true;
        for (int32 k = 0; k < face.CornerCount && all; ++k) {
            const int32 i = face.Corners[k].Normal;
            const vec3 c = i >= 0 && i < m.NormalCount ? m.Normals[i] : vec3{0, 0, 0};
            all = c.x * n.x + c.y * n.y + c.z * n.z < -0.1f;
        }
        against += all;
    }
    return against;
}

// Edges used by one face only: an open surface. A shadow volume and an
// outline hull are built for closed surfaces (a volume from the faces turned
// away from the light, a hull pushed out behind the front), so on an open one
// (a room seen from outside, a lone sheet, thin open parts) they are not judged.
int32 OpenEdges(const MODEL3& m) {
    std::vector<std::pair<int64_t, int32>> edges;
    for (int32 f = 0; f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        for (int32 k = 0; k < face.CornerCount && face.CornerCount >= 3; ++k) {
            int32 a = face.Corners[k].Position, b = face.Corners[(k + 1) % face.CornerCount].Position;
            if (a > b) std::swap(a, b);
            edges.push_back({static_cast<int64_t>(a) << 32 | static_cast<uint32>(b), 1});
        }
    }
    std::sort(edges.begin(), edges.end());
    int32 open = 0;
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j].first == edges[i].first) ++j;
        open += j - i == 1;
        i = j;
    }
    return open;
}

// True when the skin moves the model away from its bind positions (a glTF
// figure at its motion's first key): mode 7 draws the unskinned copy, and
// mode 2 lights the file's normals turned with the skin where mode 0 lights
// normals rebuilt from the posed faces, so their pictures of a posed figure
// are not judged against mode 0's.
bool PosedBySkin(const MODEL3& m, float radius) {
    if (!m.DeformedPositions) return false;
    for (int32 i = 0; i < m.PositionCount; ++i) {
        const vec3 a = m.Positions[i], b = m.DeformedPositions[i];
        if (std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) > 1e-3f * radius) return true;
    }
    return false;
}

struct ROW {
    std::string Model, Case;
    size_t Covered = 0;
    double Iou = -1, Mismatch = -1;
    MEAN Mean, Mean0;
    std::string Verdict;  // "ok", or what failed
};

class Gallery : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

struct RUN {
    std::vector<ROW> Rows;
    std::vector<std::string> Failures, Refused;

    // Every picture, not only the failing ones, with QKL_GALLERY_SHOTS=1.
    static bool AllShots() {
        static const bool all = [] {
            const char* v = std::getenv("QKL_GALLERY_SHOTS");
            return v && v[0] == '1';
        }();
        return all;
    }
    static void Shot(const std::string& model, const std::string& name) {
        std::string file = "gallery-" + model + "-" + name;
        for (char& c : file)
            if (c == '\\' || c == '/' || c == ':' || c == ' ') c = '_';
        Harness::BackBufferSave(file.c_str());
    }
    std::vector<std::string> Notes;  // cases reported, not failed
    // The first model drawn, and its mode-0 picture.
    std::string FirstPath;
    PICTURE FirstMode0;
    void Add(ROW row) {
        if (row.Verdict != "ok" && row.Verdict.compare(0, 10, "not judged") != 0)
            Failures.push_back(row.Model + " " + row.Case + ": " + row.Verdict);
        Rows.push_back(std::move(row));
    }
};

// Sets the render mode and takes a frame of the model (object 0) with or
// without it, through the loop's own update: the buffers, the pose and skin
// matrices and the worlds.
PICTURE Take(MODEL3& m, int32 mode, bool shown) {
    if (m.RenderMode != mode) QK.Model3_RenderModeSet(&m, mode);
    QK.Objects[0]->Visible = shown ? 1 : 0;
    return Harness::FrameStep();
}

void ModelDraw(RUN& run, const std::string& path, const std::string& name, const std::string& heightMap) {
    // From the model's own folder, as a game loads it: a QKP names its
    // textures relative to where it is loaded from.
    const std::string folder = path.substr(0, path.find_last_of("\\/"));
    QKL::DirectoryChange(folder.c_str());
    MODEL3* loaded = QK.Model3_Load(0, path.c_str());
    QKL::DirectoryChange(QK.DataDir);
    BOX box;
    if (!loaded || loaded->FaceCount <= 0 || !BoxOf(*loaded, box)) {
        run.Refused.push_back(name);
        return;
    }
    MODEL3& m = *loaded;
    // Held in one pose: every picture steps the loop's clock, and the modes
    // are compared with each other, not across a motion.
    m.Motion = -1;
    const float r = box.Radius(), s = WorldRadius / r;
    const vec3 c = box.Centre();
    OBJECT& object = *QK.ObjectInit(0);
    object.Scale[0] = object.Scale[1] = object.Scale[2] = s;
    object.Position[0] = -c.x * s, object.Position[1] = -c.y * s, object.Position[2] = -c.z * s;
    const float groundY = (box.Low.y - c.y) * s - 0.002f * WorldRadius;
    OBJECT& ground = *QK.Objects[1];
    ground.Position[1] = groundY;
    ground.Scale[0] = ground.Scale[2] = 80 * WorldRadius;

    // Shadows and outline sized by the model, in its own units.
    // The shadows lie between the ground and the model's lowest point, so a
    // model's own floor (a room, a sheet lying flat) stays in front of them.
    m.EffectOffset = box.Low.y - 0.001f * r;
    m.EffectScale = 0.3f * r;
    m.OutlineWidth = 0.3f * r;
    // A height map for mode 7 where the model has none; one subdivision.
    m.SubdivisionLevel = 1;
    if (m.DisplacementTexture <= 0 || m.Textures[m.DisplacementTexture].HasFile != 1) {
        const int32 t = m.TextureCount < TextureMax ? m.TextureCount : TextureMax - 1;
        m.Textures[t].HasFile = 1;
        m.Textures[t].FileName = heightMap;
        QK.Model3_TextureLoad(0, t, heightMap.c_str());
        m.DisplacementTexture = static_cast<int16>(t);
        if (m.TextureCount <= t) m.TextureCount = static_cast<int16>(t + 1);
        m.DisplacementScale = 0.01f * r / (128 * 0.0005f);
    }

    // The camera in front, and the light to its left; a single-sided sheet
    // turned away from the camera (its faces all point the other way) is seen
    // from behind it instead, the light staying where it is.
    QK.LightPositionSet(-30, 45, -10);
    auto viewSet = [](float side) { QK.CameraPositionSet(-16 * side, 18, -48 * side); };
    viewSet(1);
    PICTURE empty = Take(m, 0, false);
    PICTURE p0 = Take(m, 0, true);
    if (Difference(p0, empty).Count < 200) {
        viewSet(-1);
        empty = Take(m, 0, false);
        p0 = Take(m, 0, true);
    }
    const MASK s0 = Difference(p0, empty);
    const bool posed = PosedBySkin(m, r);
    const int32 open = OpenEdges(m);
    auto notJudged = [&](ROW& row, const std::string& why) {
        row.Verdict = "not judged, " + why + ": " + row.Verdict;
        run.Notes.push_back(name + " " + row.Case + ": " + row.Verdict);
    };
    const MEAN mean0 = MeanColour(p0, s0);
    char verdict[256];
    {
        if (run.FirstPath.empty()) run.FirstPath = path, run.FirstMode0 = p0;
        ROW row{name, "mode 0", s0.Count, 1, 0, mean0, mean0, "ok"};
        if (s0.Count < 200) row.Verdict = "mode 0 draws (nearly) nothing";
        if (row.Verdict != "ok" || RUN::AllShots()) run.Shot(name, "mode0");
        run.Add(row);
        if (s0.Count < 200) return;
    }

    struct MODE_CASE {
        int32 Mode;
        double Iou;
        bool Colours;
    };
    for (const MODE_CASE mc : {MODE_CASE{1, 0.93, true}, MODE_CASE{2, 0.93, true}, MODE_CASE{3, 0.93, true},
                               MODE_CASE{4, 0.85, false}}) {
        const PICTURE p = Take(m, mc.Mode, true);
        const MASK sk = Difference(p, empty);
        ROW row{name, "mode " + std::to_string(mc.Mode), sk.Count, Iou(sk, s0), ColourMismatch(p, p0, s0),
                MeanColour(p, sk), mean0, "ok"};
        if (row.Iou < mc.Iou) {
            std::snprintf(verdict, sizeof verdict, "silhouette IoU %.3f < %.2f", row.Iou, mc.Iou);
            row.Verdict = verdict;
        } else if (mc.Colours && row.Mismatch > 0.06) {
            std::snprintf(verdict, sizeof verdict, "%.1f %% of the pixels off by more than 10 %%", 100 * row.Mismatch);
            row.Verdict = verdict;
            if (posed && mc.Mode == RenderWelded)
                notJudged(row, "posed by its skin (mode 2 turns the file's normals, mode 0 rebuilds them)");
        }
        if (row.Verdict.compare(0, 2, "ok") != 0 || RUN::AllShots()) run.Shot(name, "mode" + std::to_string(mc.Mode));
        run.Add(row);
    }

    // Mode 7: the displaced copy covers at least what mode 0 covers.
    {
        const PICTURE p = Take(m, RenderDisplacement, true);
        const MASK s7 = Difference(p, empty);
        // The displacement moves the edges a little either way: mode 0's
        // inside must be covered.
        const MASK inner0 = Inside(s0, p0.Width, p0.Height);
        const double covered = inner0.Count ? static_cast<double>(Both(s7, inner0)) / static_cast<double>(inner0.Count) : 0;
        ROW row{name, m.RenderMode == RenderDisplacement ? "mode 7" : "mode 7 (build failed)", s7.Count, Iou(s7, s0),
                -1, MeanColour(p, s7), mean0, "ok"};
        if (m.RenderMode != RenderDisplacement) row.Verdict = "the displaced copy was not built";
        else if (covered < 0.95) {
            std::snprintf(verdict, sizeof verdict, "covers %.1f %% of the inside of mode 0's silhouette", 100 * covered);
            row.Verdict = verdict;
            if (posed) notJudged(row, "posed by its skin (mode 7 draws the unskinned copy)");
        }
        if (row.Verdict != "ok" || RUN::AllShots()) run.Shot(name, "mode7");
        run.Add(row);
    }

    // Shader mode, in render mode 2 as the demo draws, against its own
    // empty scene; its reflection turns each frame, so both frames start
    // from the same angle.
    {
        QK.Model3_RenderModeSet(&m, RenderWelded);
        QK.Setting.ShaderMode = 1;
        auto shaderTake = [&](bool shown) {
            QK.ReflectionAngle = -0.0075f;  // the frame's step brings it to 0: the camera's own view
            QK.PostEffectTime = 0;
            return Take(m, RenderWelded, shown);
        };
        const PICTURE se = shaderTake(false), sp = shaderTake(true);
        QK.Setting.ShaderMode = 0;
        // The two frames are alike but for the model: its dim pixels count.
        const MASK ss = Difference(sp, se, 1);
        ROW row{name, "shader mode", ss.Count, Iou(ss, s0), -1, MeanColour(sp, ss), mean0, "ok"};
        if (row.Iou < 0.6) {
            std::snprintf(verdict, sizeof verdict, "silhouette IoU %.3f < 0.6", row.Iou);
            row.Verdict = verdict;
        }
        if (row.Verdict != "ok" || RUN::AllShots()) run.Shot(name, "shader");
        run.Add(row);
    }

    // The sky: where the empty scene shows the background colour.
    const uint32 sky = 0x203040;
    MASK skyMask;
    skyMask.On.assign(empty.Pixels.size(), 0);
    for (size_t i = 0; i < empty.Pixels.size(); ++i)
        if ((empty.Pixels[i] & 0xffffff) == sky) skyMask.On[i] = 1, ++skyMask.Count;

    // Shadows and the outline, in mode 0 and in mode 2 (the demo's).
    const int32 inverted = FacesAgainstNormals(m);
    // An outline is a rim around a closed model, or around a double-sided
    // sheet; an open single-sided sheet has none to show (its borders cast
    // no hull, and a sheet facing the viewer hides the rest of its own).
    bool hulled = false;
    {
        const PLAIN_ARRAY<uint8> open = OpenFacesFind(m);
        int32 faces = 0, opened = 0;
        for (int32 f = 0; f < m.FaceCount && open; ++f) {
            if (m.Faces[f].CornerCount < 3) continue;
            const int32 g = m.Faces[f].Material;
            hulled = hulled || (g >= 0 && g < MaterialMax && m.Materials[g].DoubleSided == 1);
            ++faces;
            opened += open[f];
        }
        hulled = hulled || (faces > 0 && opened * 10 <= faces);
    }
    for (int32 mode : {0, 2}) {
        const PICTURE plain = Take(m, mode, true);
        const MASK silhouette = Difference(plain, empty);
        const MASK inner = Inside(silhouette, plain.Width, plain.Height);
        struct EFFECT_CASE {
            const char* Name;
            int32 EffectMode, Outline;
        };
        for (const EFFECT_CASE ec : {EFFECT_CASE{"blob shadow", 1, 0}, EFFECT_CASE{"planar shadow", 2, 0},
                                     EFFECT_CASE{"volume shadow", 3, 0}, EFFECT_CASE{"outline", 0, 1}}) {
            m.EffectMode = ec.EffectMode;
            m.Outline = ec.Outline;
            const PICTURE p = Take(m, mode, true);
            m.EffectMode = 0;
            m.Outline = 0;
            const MASK changed = Difference(p, plain);
            size_t onSky = 0, onGround = 0, inside = 0;
            for (size_t i = 0; i < changed.On.size(); ++i) {
                if (!changed.On[i]) continue;
                if (inner.On[i]) ++inside;
                if (silhouette.On[i]) continue;
                if (skyMask.On[i]) ++onSky;
                else ++onGround;
            }
            ROW row{name, std::string(ec.Name) + " (mode " + std::to_string(mode) + ")", changed.Count, -1, -1,
                    MeanColour(p, changed), mean0, "ok"};
            const double insideShare = inner.Count ? static_cast<double>(inside) / static_cast<double>(inner.Count) : 0;
            if (ec.Outline) {
                // A rim around the silhouette; the model's own pixels stay.
                if (insideShare > 0.1) {
                    std::snprintf(verdict, sizeof verdict, "the outline covers %.1f %% of the model", 100 * insideShare);
                    row.Verdict = verdict;
                } else if (onSky + onGround == 0 && hulled) {
                    row.Verdict = "no outline outside the model";
                }
            } else {
                if (onSky > 0) {
                    std::snprintf(verdict, sizeof verdict, "%u shadow pixels on the sky", static_cast<unsigned>(onSky));
                    row.Verdict = verdict;
                } else if (ec.EffectMode != 2 && onGround == 0) {
                    // A planar shadow lies under its model and may be hidden
                    // by it from above; the blob and the volume reach past it.
                    row.Verdict = "no shadow on the ground";
                } else if (ec.EffectMode != 3 && insideShare > 0.05) {
                    // Only a volume darkens its own model.
                    std::snprintf(verdict, sizeof verdict, "the shadow shows over %.1f %% of the model", 100 * insideShare);
                    row.Verdict = verdict;
                }
            }
            const bool closedOnly = (ec.Outline && insideShare > 0.1) || (ec.EffectMode == 3 && onGround == 0);
            if (row.Verdict != "ok" && open > 0 && closedOnly && inverted * 2 <= m.FaceCount) {
                notJudged(row, "an open surface (" + std::to_string(open) + " edges of one face)");
            } else if (row.Verdict != "ok" && inverted * 2 > m.FaceCount) {
                // Reported, not failed: the file's own winding is at fault.
                row.Verdict = "not judged, the file is inside out (" + std::to_string(inverted) + " of " +
                              std::to_string(m.FaceCount) + " faces wound against their normals): " + row.Verdict;
                run.Notes.push_back(name + " " + row.Case + ": " + row.Verdict);
            }
            if (row.Verdict.compare(0, 2, "ok") != 0 || RUN::AllShots())
                run.Shot(name, std::string(ec.Name) + "-mode" + std::to_string(mode));
            run.Add(row);
        }
    }
}

void ReportWrite(const RUN& run, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fprintf(out, "# Real-model gallery: per model and case, the pixels covered, the silhouette's IoU with mode 0,\n"
                      "# the share of mode 0's pixels off by more than 10 %% in a channel, and mean colours.\n");
    std::fprintf(out, "%-44s %-26s %8s %6s %7s %-17s %-17s %s\n", "model", "case", "covered", "IoU", "off", "mean",
                 "mean mode 0", "verdict");
    for (const ROW& r : run.Rows) {
        char iou[16] = "-", off[16] = "-", mean[40], mean0[40];
        if (r.Iou >= 0) std::snprintf(iou, sizeof iou, "%.3f", r.Iou);
        if (r.Mismatch >= 0) std::snprintf(off, sizeof off, "%.1f%%", 100 * r.Mismatch);
        std::snprintf(mean, sizeof mean, "%3.0f,%3.0f,%3.0f", r.Mean.R, r.Mean.G, r.Mean.B);
        std::snprintf(mean0, sizeof mean0, "%3.0f,%3.0f,%3.0f", r.Mean0.R, r.Mean0.G, r.Mean0.B);
        std::fprintf(out, "%-44s %-26s %8u %6s %7s %-17s %-17s %s\n", r.Model.c_str(), r.Case.c_str(),
                     static_cast<unsigned>(r.Covered), iou, off, mean, mean0, r.Verdict.c_str());
    }
    for (const std::string& name : run.Refused) std::fprintf(out, "%-44s refused by the loader\n", name.c_str());
    std::fclose(out);
}

TEST_F(Gallery, RealModelsDrawAlikeInEveryModeAndEffect) {
    // The copy of the shared data, with each model's QKP conversion beside it.
    TreeDelete(GalleryDir);
    CreateDirectoryA(GalleryDir.c_str(), nullptr);
    std::vector<std::string> files;
    TreeCopy(QKL_SHARED_TESTDATA, ModelsDir, files);
    std::vector<std::string> sources, outs;
    for (const std::string& f : files)
        if (ModelKindFind(f.c_str()) && !FileExtensionIs(f.c_str(), "qkp")) {
            sources.push_back(f);
            outs.push_back(f + ".QKP");
        }
    ASSERT_FALSE(sources.empty());
    const std::vector<DWORD> codes = QkpmakeRun(sources, outs);
    std::vector<std::string> models;
    for (const std::string& f : files)
        if (ModelKindFind(f.c_str())) models.push_back(f);
    for (size_t i = 0; i < sources.size(); ++i)
        if (codes[i] == 0 || codes[i] == 3) models.push_back(outs[i]);  // 3: made, a texture missing

    QK.Setting.StencilShadow = 1;
    RUN run;
    Harness::Hooks().Setup = [&] {
        std::strcpy(QK.DataDir, QKL_DATA_DIR);
        CreateDirectoryA((std::string(QKL_DATA_DIR) + "/System").c_str(), nullptr);
        // A soft round blob, half-transparent black.
        Harness::TgaWrite((std::string(QKL_DATA_DIR) + "/System/shadow2d.png").c_str(), 32, 32, [](int x, int y) {
            const float dx = (x - 15.5f) / 16, dy = (y - 15.5f) / 16;
            return dx * dx + dy * dy < 0.8f ? 0x90000000u : 0x00ffffffu;
        });
        const std::string heightMap = GalleryDir + "\\height.tga";
        Harness::TgaWrite(heightMap.c_str(), 16, 16, [](int, int) { return 0xff808080u; });
        QK.FadeLevelSet(1);
        QK.BackColorSet(0x20, 0x30, 0x40);
        QK.AmbientSet(0.25f, 0.25f, 0.25f);
        QK.LightColorSet(1, 1, 1);
        // The camera above the ground, the light above it (set per model).
        QK.CameraTargetSet(0, 0, 0);
        ASSERT_TRUE(FileBytesWrite((GalleryDir + "\\ground.QKP").c_str(), QKP_Write(Ground())));
        ASSERT_NE(QK.Model3_Load(1, (GalleryDir + "\\ground.QKP").c_str()), nullptr);
        ASSERT_NE(QK.ObjectInit(1), nullptr);
        for (const std::string& path : models) {
            const std::string name = path.substr(ModelsDir.size() + 1);
            ModelDraw(run, path, name, heightMap);
            std::printf("gallery: %s\n", name.c_str());
        }
        // The first model again after all the others: whatever a model, a
        // mode or an effect leaves behind on the device (a light, a state, a
        // reset) must not change how the next one is drawn.
        ASSERT_FALSE(run.FirstPath.empty());
        RUN again;
        ModelDraw(again, run.FirstPath, "again", heightMap);
        const size_t changed = Harness::PixelsDiffer(run.FirstMode0, again.FirstMode0, 2);
        std::printf("gallery: %s drawn again after the others: %u pixels changed\n", run.FirstPath.c_str(),
                    static_cast<unsigned>(changed));
        EXPECT_LT(changed, 200u) << run.FirstPath << " in mode 0, first and last";
        // Each QKP conversion draws as its source does: the same silhouette
        // in the same colours (a texture the conversion lost shows here).
        for (const ROW& qkp : run.Rows) {
            if (qkp.Case != "mode 0" || qkp.Model.size() < 4 || qkp.Model.compare(qkp.Model.size() - 4, 4, ".QKP") != 0)
                continue;
            const std::string source = qkp.Model.substr(0, qkp.Model.size() - 4);
            for (const ROW& from : run.Rows) {
                if (from.Model != source || from.Case != "mode 0") continue;
                const double covered = from.Covered ? static_cast<double>(qkp.Covered) / static_cast<double>(from.Covered) : 0;
                const double off = std::max({std::fabs(qkp.Mean.R - from.Mean.R), std::fabs(qkp.Mean.G - from.Mean.G),
                                             std::fabs(qkp.Mean.B - from.Mean.B)});
                EXPECT_TRUE(covered > 0.98 && covered < 1.02 && off < 4)
                    << qkp.Model << " draws otherwise than " << source << ": " << qkp.Covered << " pixels against "
                    << from.Covered << ", mean colours " << qkp.Mean.R << "," << qkp.Mean.G << "," << qkp.Mean.B
                    << " against " << from.Mean.R << "," << from.Mean.G << "," << from.Mean.B;
            }
        }
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);

    const std::string report = GalleryDir + "\\report.txt";
    ReportWrite(run, report);
    std::printf("gallery: %u models drawn, %u refused by the loader, %u failing cases, %u not judged (table in %s)\n",
                static_cast<unsigned>(models.size() - run.Refused.size()), static_cast<unsigned>(run.Refused.size()),
                static_cast<unsigned>(run.Failures.size()), static_cast<unsigned>(run.Notes.size()), report.c_str());
    for (size_t i = 0; i < sources.size(); ++i)
        if (codes[i] != 0) std::printf("gallery: qkpmake --from %s: exit code %u\n", sources[i].c_str(), static_cast<unsigned>(codes[i]));
    for (const std::string& n : run.Notes) std::printf("gallery: %s\n", n.c_str());
    for (const std::string& f : run.Failures) ADD_FAILURE() << f;
}

}  // namespace
