// The picture gallery of the library's render modes and effects: a host
// that builds one scene after another from the demo's Data folder, renders
// each a fixed number of frames (the figure's walk advances one frame per
// render, whatever the clock says, so every run draws the same pictures),
// saves the back buffer with the scene's label drawn in its corner, and quits.
//   qk_gallery.exe --shots DIR [MODEL ...]
// Pictures: figure-<mode>, <model stem>-<mode> for each MODEL (any kind the
// loader reads, loaded from its own folder and scaled to fill the view),
// then the effects: shadow-blob, shadow-planar, shadow-volume, toon,
// outline, bump-mode5, bump-mode6, tessellation.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/win32/qk.h"
#include "host/model_frame.h"
#include "core/win32/wide.h"
#include "display/win32/back_buffer.h"
#include "import/import_kit.h"

const char HostTitle[] = "QK gallery";

namespace {

std::string ShotDirectory;
std::vector<std::string> ModelPaths;  // full paths: the working directory changes during start-up
std::string Label;                     // drawn into the picture by HostDraw

// Render modes in the order of the pictures; -1 is shader mode (which draws
// its models in render mode 2).
struct MODE_SHOT {
    int Mode;
    const char* Suffix;
    const char* Label;
};
const MODE_SHOT ModeShots[] = {
    {0, "mode0", "render mode 0: CPU-assembled triangles"},
    {1, "mode1", "render mode 1: per-material vertex buffers"},
    {2, "mode2", "render mode 2: welded vertex buffer, index buffers"},
    {3, "mode3", "render mode 3: two-bone vertex blending"},
    {4, "mode4", "render mode 4: Bone.fx skinning"},
    {5, "mode5", "render mode 5: bump map (slot 0 at a quarter)"},
    {6, "mode6", "render mode 6: bump-mapped ground"},
    {7, "mode7", "render mode 7: the displaced copy, CPU-assembled"},
    {-1, "shader", "shader mode: cube-map reflection and post effect"},
};

void SceneClear() {
    QK.Setting.ShaderMode = 0;
    QK.ToonShading = 0;
    QK.Resources_Free();
    for (int32_t n = 0; n < QKL::ObjectSlots; ++n) {
        QK.Objects[n].reset();
        QK.ObjectWorlds[n].reset();
    }
    QK.BackColorSet(128, 128, 128);
    QK.LightPositionSet(-30, 10, -30);
    QK.LightColorSet(1, 1, 1);
    QK.AmbientSet(0.15f, 0.15f, 0.15f);
    QK.ScreenTintSet(0, 0, 0, 0.12f);
    QK.CameraPositionSet(0, 15, -24);
    QK.CameraTargetSet(0, 10, 0);
}

// frames renders of the scene as it stands, the last one saved.
void Shot(const char* name, const std::string& label, int frames = 4) {
    Label = label;
    for (int i = 0; i < frames; ++i) {
        QK.FrameTicks = 1;
        QK.AnimationUpdate();
        QK.FrameRender();
    }
    char file[512];
    std::snprintf(file, sizeof file, "%s\\%s.png", ShotDirectory.c_str(), name);
    if (!QKL::BackBufferSave(QK.Device, file)) QK.LogPrint("gallery: %s was not saved", file);
}

QKL::MODEL3* Load(int32_t slot, const char* folder, const char* name) {
    if (folder) QKL::DirectoryChange(folder);
    QKL::MODEL3* m = QK.Model3_Load(slot, name);
    QKL::DirectoryChange(QK.DataDir);
    if (m) QK.ObjectInit(slot);
    return m;
}

void RenderModeSetAll(int mode) {
    for (int32_t slot = 0; slot < QKL::ModelSlots; ++slot) QK.Model3_RenderModeSet(QK.Models[slot].get(), mode);
}

// The demo's scene: the walking figure on the hilly meadow.
void FigureScene() {
    QKL::MODEL3* m = Load(0, nullptr, "0.QKP");
    if (m) m->Animated = 1;
    Load(1, "Sojourn/map4_1_草原", "草原.QKP");
    if (QK.Objects[1]) QK.ObjectPositionSet(QK.Objects[1].get(), 0, -1, 0);
}

// A model of the user's in slot 0, its box scaled to 16 units and centred
// where the figure's chest is, over the same meadow.
void ModelScene(const std::string& path) {
    const std::string folder(QKL::PathFolder(path));
    QKL::MODEL3* m = Load(0, folder.empty() ? nullptr : folder.c_str(), std::string(QKL::TextureBaseName(path)).c_str());
    Load(1, "Sojourn/map4_1_草原", "草原.QKP");
    if (QK.Objects[1]) QK.ObjectPositionSet(QK.Objects[1].get(), 0, -1, 0);
    if (!m || !QK.Objects[0] || m->PositionCount <= 0) return;
    ModelFrame(QK.Objects[0].get(), *m);
}

void ModeShotsTake(const std::string& prefix, const std::string& title, void (*scene)(const std::string&),
                   const std::string& path) {
    for (const MODE_SHOT& shot : ModeShots) {
        SceneClear();
        scene(path);
        QK.Setting.ShaderMode = shot.Mode < 0 ? 1 : 0;
        RenderModeSetAll(shot.Mode < 0 ? 2 : shot.Mode);
        Shot((prefix + "-" + shot.Suffix).c_str(), title + ", " + shot.Label, 20);
    }
}

// The figure on open flat ground, the camera back far enough for all of it
// and its shadow, the light high on its left.
void ShadowScene(int32_t effectMode) {
    SceneClear();
    QKL::MODEL3* m = Load(0, nullptr, "0.QKP");
    Load(1, "Gallery", "flat.QKP");
    if (!m) return;
    m->Animated = 1;
    m->EffectMode = effectMode;
    m->EffectOffset = 0.02f;  // the blob and the planar shadow just above the ground
    RenderModeSetAll(2);
    QK.CameraPositionSet(7, 17, -30);
    QK.CameraTargetSet(6, 6, 0);
    QK.LightPositionSet(-35, 40, -25);
    QK.ScreenTintSet(0, 0, 0, 0.45f);  // the volume's darkening, plainer than the demo's 0.12
}

void EffectShotsTake() {
    ShadowScene(1);
    Shot("shadow-blob", "blob shadow (EffectMode 1), render mode 2", 20);
    ShadowScene(2);
    Shot("shadow-planar", "planar shadow (EffectMode 2), render mode 2", 20);
    ShadowScene(3);
    Shot("shadow-volume", "stencil shadow volume (EffectMode 3), render mode 2", 20);

    // Toon bands on the figure and on a smooth sphere beside it.
    SceneClear();
    QK.ToonShading = QK.FixedEffects.ToonRamp ? 1 : 0;
    if (QKL::MODEL3* m = Load(0, nullptr, "0.QKP")) m->Animated = 1;
    Load(1, "Gallery", "flat.QKP");
    if (Load(2, "Gallery", "sphere.QKP")) {
        QK.ObjectScaleSet(QK.Objects[2].get(), 0.6f, 0.6f, 0.6f);
        QK.ObjectPositionSet(QK.Objects[2].get(), 10, 5, 2);
    }
    RenderModeSetAll(1);
    QK.LightPositionSet(-40, 25, 5);  // from the left: the sphere shows all three bands
    QK.CameraPositionSet(5, 14, -30);
    QK.CameraTargetSet(5, 7, 0);
    Shot("toon", QK.ToonShading ? "toon shading (System\\Toon.JPG), render mode 1" : "toon shading: no ramp loaded", 20);

    SceneClear();
    if (QKL::MODEL3* m = Load(0, nullptr, "0.QKP")) {
        m->Animated = 1;
        m->Outline = 1;
        m->OutlineWidth = 4;
    }
    Load(1, "Gallery", "flat.QKP");
    RenderModeSetAll(2);
    QK.LightPositionSet(-30, 30, -30);
    QK.CameraPositionSet(0, 14, -26);
    QK.CameraTargetSet(0, 8, 0);
    Shot("outline", "outline (OutlineWidth 4), render mode 2", 20);

    // Mode 5 draws slot 0 at a quarter of its size at the origin, swinging:
    // the sphere seen from the side, where the light from above and in
    // front grazes its upper half.
    SceneClear();
    Load(0, "Gallery", "sphere.QKP");
    RenderModeSetAll(5);
    QK.BackColorSet(40, 40, 60);
    QK.CameraPositionSet(-6.5f, 1.5f, 0.5f);
    QK.CameraTargetSet(0, 0.2f, 0);
    Shot("bump-mode5", "render mode 5: bump map on a sphere, grazing light", 6);

    SceneClear();
    Load(0, "Gallery", "flat.QKP");
    RenderModeSetAll(6);
    Shot("bump-mode6", "render mode 6: bump-mapped ground under a circling light", 40);

    // The same coarse ball twice, lit: draw mode 4 (smooth) on the left,
    // draw mode 5 (curved surfaces) on the right.
    SceneClear();
    Load(1, "Gallery", "flat.QKP");
    for (int32_t slot : {2, 3}) {
        QKL::MODEL3* m = Load(slot, "Gallery", "ball.QKP");
        if (!m) continue;
        m->Materials[0].DrawMode = slot == 2 ? 4 : 5;
        QK.ObjectPositionSet(QK.Objects[slot].get(), slot == 2 ? -4.5f : 4.5f, 3.5f, 0);
    }
    RenderModeSetAll(0);
    QK.LightPositionSet(-30, 30, -30);
    QK.CameraPositionSet(0, 8, -17);
    QK.CameraTargetSet(0, 3, 0);
    Shot("tessellation", "draw mode 4 (left) and draw mode 5, curved surfaces (right), render mode 0", 4);
}

std::string Stem(const std::string& path) {
    const std::string name(QKL::TextureBaseName(path));
    return name.substr(0, name.rfind('.'));
}

}  // namespace

void HostSetup() {
    QK.FadeLevelSet(1);
    QK.FadeValue = 1;
    QK.FadeSpeed = 0;
    ModeShotsTake("figure", "demo figure", [](const std::string&) { FigureScene(); }, "");
    for (const std::string& path : ModelPaths) ModeShotsTake(Stem(path), Stem(path), ModelScene, path);
    EffectShotsTake();
    PostMessageW(QK.MainWindow, WM_CLOSE, 0, 0);
}

void HostUpdate() {}

void HostDraw() {
    QK.TextColorSet(255, 255, 255, 255);
    QK.TextPrint(5, 5, "%s", Label.c_str());
}

LRESULT HostMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // --shots DIR, then the model files, each a word of its own.
    std::vector<std::string> words;
    for (const char* p = commandLine; *p;) {
        while (*p == ' ') ++p;
        if (!*p) break;
        std::string word;
        if (*p == '"') {
            for (++p; *p && *p != '"'; ++p) word += *p;
            if (*p) ++p;
        } else {
            for (; *p && *p != ' '; ++p) word += *p;
        }
        words.push_back(word);
    }
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--shots" && i + 1 < words.size()) {
            ShotDirectory = words[++i];
            continue;
        }
        wchar_t full[MAX_PATH];
        const DWORD length = GetFullPathNameW(QKL::WideFrom932(words[i].c_str()).c_str(), MAX_PATH, full, nullptr);
        std::string path;
        ModelPaths.push_back(length > 0 && length < MAX_PATH && QKL::Cp932FromWide(full, path) ? path : words[i]);
    }
    if (ShotDirectory.empty()) {
        QK.MessageBoxShow(nullptr, "usage: qk_gallery.exe --shots DIR [MODEL ...]", HostTitle, MB_OK);
        return 2;
    }
    QK.Setting.StencilShadow = 1;  // the volume picture; the depth format depends on it
    QK.Setting.ToonUse = 1;        // the ramp is loaded at start-up; the other pictures switch it off
    return QKL::EntryRun(instance);
}
