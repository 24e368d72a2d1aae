// The demo host: two models and three images, a camera, a light and a faint
// screen tint, the frame rate in the corner, and keys that switch the
// library's display and loop settings and the models' render modes.
//   demo.exe                 runs until Escape or the quit command
//   demo.exe MODEL           shows the model file MODEL (any kind the loader reads) in slot 0
//                            instead of 0.QKP, scaled to fit the view
//   demo.exe [MODEL] --shots DIR   saves PNG screenshots into DIR in each render mode, with each
//                            shadow kind and the outline (stencil shadows on), of the 2D
//                            animations and of the demo scene, and quits (named demo-<mode>,
//                            or demo-<model stem>-<mode> with a model, which gets the modes alone)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_names.h"
#include "import/import_kit.h"
#include "core/win32/qk.h"
#include "host/model_frame.h"
#include "display/win32/back_buffer.h"
#include "core/texts.h"
#include "core/win32/wide.h"

const char HostTitle[] = " 640×480(4:3) から 1280×720(16:9) へ";

namespace {

QKL::OBJECT* LastObject = nullptr;
int ModelDrawMode = 2;  // render mode of newly loaded models
QKL::MODEL3* LastModel = nullptr;

void RenderModeSetAll(int mode) {
    for (int slot = 0; slot < QKL::ModelSlots; ++slot) QK.Model3_RenderModeSet(QK.Models[slot].get(), mode);
}

// Headless screenshot run: after the fade, one picture per render mode. The
// picture is taken inside HostDraw, once the text is drawn: a presented back
// buffer is gone.
struct SHOT {
    int Frame;
    int Mode;  // render mode set for all models just before, -1: none
    const char* Name;
    int EffectMode = -1;  // the figure's shadow kind set just before, -1: unchanged
    int Outline = -1;     // the figure's outline flag set just before, -1: unchanged
};
// The start-up picture in shader mode, then the normal frame in each render
// mode; two pictures of mode 2 fifteen frames apart show the figure in two
// poses; then the figure with each shadow kind and with its outline.
constexpr int ShaderModeEnd = 50;
const SHOT Shots[] = {{45, -1, "demo-shader"},       {60, 0, "demo-mode0"},  {75, 1, "demo-mode1"},
                      {90, 2, "demo-mode2"},         {105, 2, "demo-mode2-later"}, {120, 3, "demo-mode3"},
                      {135, 4, "demo-mode4"},        {150, 7, "demo-mode7"},
                      {165, 2, "demo-shadow-blob", 1, 0},   {180, 2, "demo-shadow-planar", 2, 0},
                      {195, 2, "demo-shadow-volume", 3, 0}, {210, 2, "demo-outline", 0, 1}};
// Then the 2D animations, loaded after those pictures; the bone animation
// is then halfway into its bend.
constexpr int Anim2DLoadFrame = 215, Anim2DShotFrame = 230;
// Last, the demo's scene script, from its own first frame.
constexpr int SceneLoadFrame = 240;
const char* ShotDirectory = nullptr;
std::string ShotPrefix = "demo";
int FrameNumber = 0;
// What the screenshot run prints where the frame rate goes (which reads 0
// in the first second): the mode or effect of the coming picture.
std::string ShotLabel = "shader mode";

std::string ShotLabelOf(const SHOT& shot) {
    const std::string name = shot.Name;
    const std::string mode = "render mode " + std::to_string(shot.Mode);
    if (shot.Mode < 0) return "shader mode";
    if (name.find("blob") != std::string::npos) return "blob shadow, " + mode;
    if (name.find("planar") != std::string::npos) return "planar shadow, " + mode;
    if (name.find("volume") != std::string::npos) return "stencil shadow volume, " + mode;
    if (name.find("outline") != std::string::npos) return "outline, " + mode;
    return mode;
}
// The model named on the command line, as a full path (the working
// directory changes during start-up); empty: the demo's own 0.QKP.
std::string ModelPath;

void ShotStep() {
    ++FrameNumber;
    if (!ShotDirectory) return;
    if (FrameNumber == ShaderModeEnd) QK.Setting.ShaderMode = 0;
    for (const SHOT& shot : Shots) {
        if (FrameNumber == shot.Frame - 5) ShotLabel = ShotLabelOf(shot);
        if (FrameNumber == shot.Frame - 5 && shot.Mode >= 0) RenderModeSetAll(shot.Mode);
        if (FrameNumber == shot.Frame - 5 && QK.Models[0]) {
            if (shot.EffectMode >= 0) QK.Models[0]->EffectMode = shot.EffectMode;
            if (shot.Outline >= 0) QK.Models[0]->Outline = shot.Outline;
        }
        if (FrameNumber != shot.Frame) continue;
        QK.TextFlush();  // the frame's text into the picture now, not after it
        char file[512];
        std::string name = shot.Name;
        if (ShotPrefix != "demo") name.replace(0, 4, ShotPrefix);
        std::snprintf(file, sizeof file, "%s\\%s.png", ShotDirectory, name.c_str());
        QKL::BackBufferSave(QK.Device, file);
    }
    // A model of the user's gets the render-mode pictures alone.
    if (ShotPrefix != "demo") {
        if (FrameNumber == Anim2DLoadFrame) PostMessageW(QK.MainWindow, WM_CLOSE, 0, 0);
        return;
    }
    // The 2D animation layers over the normal frame: fixtures the demo itself
    // does not load, so this picture belongs to the screenshot run alone.
    if (FrameNumber == Anim2DLoadFrame) {
        ShotLabel = "QKB and QKA layers, render mode 2";
        RenderModeSetAll(2);
        if (QK.Models[0]) QK.Models[0]->Outline = 0;
        QKL::DirectoryChange("Anim2D");
        if (QK.QKB_Load(0, "strip.QKB")) QK.QKB_PositionSet(QK.Anim2D.QKB_Slots[0].get(), 180, 560);
        if (QK.QKA_Load(0, "pair.QKA")) QK.QKA_PositionSet(QK.Anim2D.QKA_Slots[0].get(), 1000, 520);
        QKL::DirectoryChange(QK.DataDir);
    }
    if (FrameNumber == Anim2DShotFrame) {
        QK.TextFlush();
        char file[512];
        std::snprintf(file, sizeof file, "%s\\%s.png", ShotDirectory, "demo-anim2d");
        QKL::BackBufferSave(QK.Device, file);
    }
    // Then the demo scene, its picture at frame 70 of it, and the demo's
    // own scene again once the script has ended.
    if (FrameNumber == SceneLoadFrame) {
        ShotLabel = "";  // the scene prints its own text
        QK.QKV_Load("demo.QKV");
    }
    if (FrameNumber == SceneLoadFrame + 70) {
        QK.TextFlush();
        char file[512];
        std::snprintf(file, sizeof file, "%s\\demo-scene.png", ShotDirectory);
        QKL::BackBufferSave(QK.Device, file);
    }
    if (FrameNumber == SceneLoadFrame + 150) PostMessageW(QK.MainWindow, WM_CLOSE, 0, 0);
}

// The user's model from its own folder (as the ground is loaded from its
// folder), placed and scaled so that its box fills the middle of the view
// whatever units it was made in.
void CommandLineModelLoad() {
    const std::string folder(QKL::PathFolder(ModelPath));
    if (!folder.empty()) QKL::DirectoryChange(folder.c_str());
    LastModel = QK.Model3_Load(0, std::string(QKL::TextureBaseName(ModelPath)).c_str());
    QK.Model3_RenderModeSet(LastModel, ModelDrawMode);
    QKL::DirectoryChange(QK.DataDir);
    LastObject = QK.ObjectInit(0);
    if (!LastObject || !LastModel || LastModel->PositionCount <= 0) return;
    ModelFrame(LastObject, *LastModel);
    if (FrameNumber == 215) PostMessageW(QK.MainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

void HostSetup() {
    QK.BackColorSet(128, 128, 128);
    // The menu comes from the program's resources, written in Japanese.
    if (QK.Language == QKL::LANGUAGE::English)
        ModifyMenuW(GetMenu(QK.MainWindow), 40012, MF_BYCOMMAND | MF_STRING, 40012,
                    QKL::WideFrom932(QKL::TextLocal("終了")).c_str());
    if (!ModelPath.empty()) {
        CommandLineModelLoad();
    } else {
        LastModel = QK.Model3_Load(0, "0.QKP");
        QK.Model3_RenderModeSet(LastModel, ModelDrawMode);
        if (LastModel) LastModel->Animated = 1;
        LastObject = QK.ObjectInit(0);
        if (LastObject) QK.ObjectPositionSet(LastObject, 0, 0, 0);
    }
    QKL::DirectoryChange("Sojourn/map4_1_草原");
    LastModel = QK.Model3_Load(1, "草原.QKP");
    QK.Model3_RenderModeSet(LastModel, ModelDrawMode);
    LastObject = QK.ObjectInit(1);
    if (LastObject) QK.ObjectPositionSet(LastObject, 0, -1, 0);
    // Back to the data folder itself: "../" alone would stop in Sojourn, and
    // the images lie beside 0.QKP.
    QKL::DirectoryChange(QK.DataDir);
    QK.ImageLoad(0, "QKV_Vorlund\\1\\1_1.jpg");
    QK.ImageLoad(1, "cs1.PSD");
    QK.ImageLoad(2, "cs2.PSD");
    QK.FrameTimeReset();
}

// Ticks this host has been given, for its tests.
int DemoTicks = 0;

void HostUpdate() {
    ++DemoTicks;
    // A scene script has the stage while it runs; once it has ended the
    // demo's own scene is built again.
    if (QK.SceneState != 0) {
        QK.TextPrint(5, 25, QKL::TextLocal("ムービー再生中"));
        if (QK.SceneState == 2) {
            QK.SceneState = 0;
            QK.Resources_Free();
            HostSetup();
        }
        if (QK.SceneState != 0) return;
    }
    QK.CameraPositionSet(0, 15, -24);
    QK.CameraTargetSet(0, 10, 0);
    QK.LightPositionSet(-30, 10, -30);
    QK.LightColorSet(1, 1, 1);
    QK.AmbientSet(0.15f, 0.15f, 0.15f);
    QK.ScreenTintSet(0, 0, 0, 0.12f);
}

void HostDraw() {
    QK.TextColorSet(255, 255, 255, 255);
    if (!ShotDirectory) QK.TextPrint(5, 5, "%dFPS", QK.FPS_Get());
    else if (!ShotLabel.empty()) QK.TextPrint(5, 5, "%s", ShotLabel.c_str());
    ShotStep();
}

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == 40012) {
        if (QK.MessageBoxShow(window, QKL::TextLocal("終了しますか？"), HostTitle, MB_YESNO | MB_ICONQUESTION) == IDYES)
            SendMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (message != WM_KEYUP) return 0;
    // Keys act when released, so holding one does not repeat its action.
    switch (wParam) {
        case VK_ESCAPE: SendMessageW(window, WM_CLOSE, 0, 0); break;
        case 'S':
            QK.Setting.ShaderMode = QK.Setting.ShaderMode != 1 ? 1 : 0;
            QK.LogPrint(QK.Setting.ShaderMode ? "Shader Mode ON" : "Shader Mode OFF");
            RenderModeSetAll(QK.Setting.ShaderMode == 1 ? 2 : 4);
            break;
        case VK_F1: QK.FullscreenToggle(); break;
        case VK_F2: QK.AntialiasSet(QK.AntialiasOn != 1 ? 1 : 0); break;
        case VK_F3: QK.V_SyncSet(QK.V_SyncGet() ? 0 : 1); break;
        case VK_F4: QK.CPU_PossessionSet(QK.CPU_PossessionGet() ? 0 : 1); break;
        case VK_F6: RenderModeSetAll(0); break;
        case VK_F7: RenderModeSetAll(1); break;
        case VK_F8: RenderModeSetAll(2); break;
        case VK_F9: RenderModeSetAll(3); break;
        case VK_F11: RenderModeSetAll(7); break;
    }
    return 0;
}

// The arguments after the program's name, in the library's code page: the
// narrow command line Windows hands WinMain is in the system's code page,
// which on a non-Japanese system cannot hold a Japanese model name.
static std::string CommandTail() {
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"') quoted = !quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    std::string tail;
    QKL::Cp932FromWide(line, tail);
    return tail;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    static const std::string tail = CommandTail();
    const char* commandLine = tail.c_str();
    const char* shots = std::strstr(commandLine, "--shots ");
    if (shots) ShotDirectory = shots + 8;
    // Everything before "--shots" is the model's name, quotes and all.
    std::string model(commandLine, shots ? static_cast<std::size_t>(shots - commandLine) : std::strlen(commandLine));
    while (!model.empty() && (model.back() == ' ' || model.back() == '"')) model.pop_back();
    while (!model.empty() && (model.front() == ' ' || model.front() == '"')) model.erase(0, 1);
    if (!model.empty()) {
        wchar_t full[MAX_PATH];
        const DWORD length = GetFullPathNameW(QKL::WideFrom932(model.c_str()).c_str(), MAX_PATH, full, nullptr);
        if (!(length > 0 && length < MAX_PATH && QKL::Cp932FromWide(full, ModelPath))) ModelPath = model;
        const std::string stem(QKL::TextureBaseName(ModelPath));
        ShotPrefix = "demo-" + stem.substr(0, stem.rfind('.'));
    }
    static std::string shotFolder;
    if (ShotDirectory) {
        if (!QKL::ShotFolderMake(ShotDirectory, shotFolder)) {
            std::fprintf(stderr, "qk_demo: cannot make the screenshot folder %s\n", ShotDirectory);
            return 2;
        }
        ShotDirectory = shotFolder.c_str();
    }
    // The screenshot run shows the stencil shadow too; the depth format depends on it.
    if (ShotDirectory) QK.Setting.StencilShadow = 1;
    QK.Setting.ShaderMode = 1;
    ModelDrawMode = 2;
    return QKL::EntryRun(instance);
}
