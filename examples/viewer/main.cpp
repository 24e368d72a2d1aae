// A model viewer on the QK library: any model kind the loader reads, named on
// the command line or dropped on the window, orbited with the mouse.
//   viewer.exe [MODEL] [--shots DIR]
// Left drag orbits, Page Up / Page Down zoom; M the next
// render mode, T toon shading, O the outline, H the next shadow kind,
// Escape quits. --shots saves viewer-1.png and viewer-2.png (after an orbit
// and a render-mode change) into DIR and quits.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/win32/qk.h"  // windows.h first: shellapi.h needs it
#include <shellapi.h>
#include "display/win32/back_buffer.h"

const char HostTitle[] = "QK viewer";

namespace {
const char* const ModeNames[] = {"0 CPU triangles", "1 buffers per material", "2 welded buffers",
                                 "3 two-bone blending", "4 Bone.fx skinning", "5 bump map",
                                 "6 bump-mapped ground", "7 displaced copy"};
const char* const ShadowNames[] = {"none", "blob", "planar", "stencil volume"};
const int ShadowModes[] = {0, 1, 2, 3};  // the model's EffectMode of each kind

std::string ModelPath = "figure.QKP";  // in Data/ unless a file is named
QKL::MODEL3* Model = nullptr;
QKL::OBJECT* Object = nullptr;
int Mode = 2, Shadow = 1;
float Yaw = 30, Pitch = 20, Distance = 30;
int DragX = 0, DragY = 0;
bool Dragging = false;
bool ToonLoaded = false;
std::vector<std::string> FileLog;  // what the library logged while loading the file
const char* ShotDirectory = nullptr;
int Frame = 0;

// The folder and the name of a path, split at its last slash of either kind.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

std::vector<std::string> LogLinesFrom(int first) {
    std::vector<std::string> lines;
    if (!QK.LogList) return lines;
    const int count = static_cast<int>(SendMessageA(QK.LogList, LB_GETCOUNT, 0, 0));
    for (int i = first; i < count; ++i) {
        char line[QKL::LogLineSize] = {};
        if (SendMessageA(QK.LogList, LB_GETTEXTLEN, i, 0) < QKL::LogLineSize)
            SendMessageA(QK.LogList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
        lines.push_back(line);
    }
    return lines;
}

// The file from its own folder, so its textures are found beside it; placed
// and scaled so that its box fills the view whatever units it was made in.
void ModelOpen(const std::string& path) {
    const int before = QK.LogList ? static_cast<int>(SendMessageA(QK.LogList, LB_GETCOUNT, 0, 0)) : 0;
    const std::string folder = FolderOf(path);
    if (!folder.empty()) QKL::DirectoryChange(folder.c_str());
    Model = QK.Model3_Load(0, NameOf(path).c_str());
    QKL::DirectoryChange(QK.DataDir);
    FileLog = LogLinesFrom(before);
    Object = QK.ObjectInit(0);
    if (!Model || !Object || Model->PositionCount <= 0) return;
    Model->Animated = Model->MotionCount > 0 && Model->BoneCount > 2;
    QK.Model3_RenderModeSet(Model, Mode);
    Model->EffectMode = ShadowModes[Shadow];
    QKL::vec3 lo = Model->Positions[0], hi = lo;
    for (int i = 1; i < Model->PositionCount; ++i) {
        const QKL::vec3 p = Model->Positions[i];
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    const float extent = std::fmax(hi.x - lo.x, std::fmax(hi.y - lo.y, hi.z - lo.z));
    const float scale = extent > 0 ? 16.0f / extent : 1.0f;
    QK.ObjectScaleSet(Object, scale, scale, scale);
    // Standing on y = 0, where the shadows fall, centred on the vertical axis.
    QK.ObjectPositionSet(Object, -scale * (lo.x + hi.x) / 2, -scale * lo.y, -scale * (lo.z + hi.z) / 2);
    Model->EffectOffset = lo.y + 0.01f * extent;  // the shadow plane at the model's feet
    Model->EffectScale = extent / 4;
    QK.FrameTimeReset();  // loading time is no time to catch up on
}

void ShotStep() {
    ++Frame;
    if (!ShotDirectory) return;
    char file[600];
    if (Frame == 40 || Frame == 100) {
        QK.TextFlush();
        std::snprintf(file, sizeof file, "%s\\viewer-%d.png", ShotDirectory, Frame == 40 ? 1 : 2);
        QKL::BackBufferSave(QK.Device, file);
    }
    // An orbit by mouse and a key press, the way a user gives them.
    if (Frame == 50) PostMessageA(QK.MainWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(600, 300));
    if (Frame == 55) PostMessageA(QK.MainWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(760, 300));
    if (Frame == 60) PostMessageA(QK.MainWindow, WM_LBUTTONUP, 0, MAKELPARAM(760, 300));
    if (Frame == 65) PostMessageA(QK.MainWindow, WM_KEYUP, 'M', 0);
    if (Frame == 105) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}
}  // namespace

void HostSetup() {
    QK.BackColorSet(70, 80, 100);
    DragAcceptFiles(QK.MainWindow, TRUE);
    ModelOpen(ModelPath);
}

void HostUpdate() {
    // Left drag orbits: QK.MouseX/Y are on the back buffer, MouseLeft is 1 while held.
    if (QK.MouseLeft && !Dragging) Dragging = true, DragX = QK.MouseX, DragY = QK.MouseY;
    if (!QK.MouseLeft) Dragging = false;
    if (Dragging) {
        Yaw += (QK.MouseX - DragX) * 0.3f;
        Pitch = std::fmax(-80.0f, std::fmin(80.0f, Pitch + (QK.MouseY - DragY) * 0.3f));
        DragX = QK.MouseX, DragY = QK.MouseY;
    }
    if (QK.Key[VK_PRIOR]) Distance = std::fmax(5.0f, Distance - 0.5f);
    if (QK.Key[VK_NEXT]) Distance = std::fmin(200.0f, Distance + 0.5f);
    const float yaw = Yaw * 3.14159265f / 180, pitch = Pitch * 3.14159265f / 180;
    QK.CameraPositionSet(Distance * std::cos(pitch) * std::sin(yaw), 8 + Distance * std::sin(pitch),
                         -Distance * std::cos(pitch) * std::cos(yaw));
    QK.CameraTargetSet(0, 8, 0);
    QK.LightPositionSet(-30, 40, -30);
    QK.LightColorSet(1, 1, 1);
    QK.AmbientSet(0.3f, 0.3f, 0.3f);
}

void HostDraw() {
    QK.TextColorSet(255, 255, 255, 255);
    QK.TextPrint(5, 5, "%s", NameOf(ModelPath).c_str());
    if (Model)
        QK.TextPrint(5, 20, "positions %d  faces %d  materials %d  bones %d  motions %d", Model->PositionCount,
                     Model->FaceCount, Model->MaterialCount, Model->BoneCount, Model->MotionCount);
    QK.TextPrint(5, 35, "M mode %s   T toon %s   O outline %s   H shadow %s", ModeNames[Mode],
                 QK.ToonShading ? "on" : "off", Model && Model->Outline ? "on" : "off", ShadowNames[Shadow]);
    QK.TextColorSet(255, 230, 150, 255);
    // The last lines the file's loading logged, at the bottom of the 640 x 480 text screen.
    const int shown = FileLog.size() < 8 ? static_cast<int>(FileLog.size()) : 8;
    for (int i = 0; i < shown; ++i)
        QK.TextPrint(5, 470 - 14 * (shown - i), "%s", FileLog[FileLog.size() - shown + i].c_str());
    ShotStep();
}

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_DROPFILES) {
        char path[MAX_PATH];
        if (DragQueryFileA(reinterpret_cast<HDROP>(wParam), 0, path, sizeof path)) ModelOpen(ModelPath = path);
        DragFinish(reinterpret_cast<HDROP>(wParam));
    }
    if (message != WM_KEYUP) return 0;
    switch (wParam) {
        case VK_ESCAPE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case 'M': Mode = (Mode + 1) % 8; QK.Model3_RenderModeSet(Model, Mode); break;
        case 'T':
            // The first press loads the ramp, which switches toon shading on
            // for every model; afterwards the flag alone switches it.
            if (!ToonLoaded) ToonLoaded = QK.ToonLoad();
            else QK.ToonShading = !QK.ToonShading;
            break;
        case 'O': if (Model) Model->Outline = !Model->Outline; break;
        case 'H':
            Shadow = (Shadow + 1) % 4;
            if (Model) Model->EffectMode = ShadowModes[Shadow];
            break;
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    static std::string shotFolder;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        char arg[MAX_PATH] = {};
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, arg, sizeof arg, nullptr, nullptr);
        if (std::strcmp(arg, "--shots") == 0 && i + 1 < count) {
            WideCharToMultiByte(CP_ACP, 0, wide[++i], -1, arg, sizeof arg, nullptr, nullptr);
            if (!QKL::ShotFolderMake(arg, shotFolder)) {
                std::fprintf(stderr, "viewer: cannot make the folder %s\n", arg);
                return 2;
            }
            ShotDirectory = shotFolder.c_str();
        } else {
            // Made absolute now: LibInit makes Data the current directory.
            char full[MAX_PATH];
            const DWORD length = GetFullPathNameA(arg, sizeof full, full, nullptr);
            ModelPath = length > 0 && length < sizeof full ? full : arg;
        }
    }
    LocalFree(wide);
    QK.Setting.StencilShadow = 1;  // the stencil-volume shadow needs a stencil buffer
    return QKL::EntryRun(instance);
}
