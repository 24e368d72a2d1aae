// A small complete 3D game on the QK library: a title screen, the player
// walking on the ground with a shadow, gems to collect against the clock,
// a score, sounds, and a closing scene.
//   game.exe [--shots DIR]
// Enter starts, the arrow keys walk, Escape quits. --shots plays a short
// round by itself, saving game-1.png (the title), game-2.png (playing) and
// game-3.png (game over) into DIR, and quits.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/win32/qk.h"
#include "display/win32/back_buffer.h"

const char HostTitle[] = "QK game";

namespace {
enum STAGE { Title, Playing, Over };
STAGE Stage = Title;
constexpr int GemCount = 5, FirstGem = 2;  // objects 2..6 show model slot 2
constexpr int RoundTicks = 60 * 30;        // 30 seconds of 60 ticks
QKL::OBJECT* Player = nullptr;
float PlayerX = 0, PlayerZ = 0, PlayerAngle = 0;
float GemX[GemCount], GemZ[GemCount];
int Score = 0, Best = 0, TicksLeft = 0, Ticks = 0;
int TitleImage = -1;
unsigned Seed = 12345;
const char* ShotDirectory = nullptr;
int Frame = 0;

float Random(float lo, float hi) {  // the same rounds every run, for the pictures
    Seed = Seed * 1103515245u + 12345u;
    return lo + (hi - lo) * static_cast<float>((Seed >> 8) & 0xffff) / 65535.0f;
}

void GemPlace(int i) {
    GemX[i] = Random(-10, 10);
    GemZ[i] = Random(-10, 10);
}

void RoundStart() {
    Stage = Playing;
    Score = 0;
    TicksLeft = RoundTicks;
    PlayerX = PlayerZ = 0;
    for (int i = 0; i < GemCount; ++i) GemPlace(i);
}

void Shot(int n) {
    char file[600];
    QK.TextFlush();  // the queued text into the picture before it is taken
    std::snprintf(file, sizeof file, "%s\\game-%d.png", ShotDirectory, n);
    QKL::BackBufferSave(QK.Device, file);
}

// The screenshot run plays by itself: Enter on the title, then a walk towards
// the first gem, then the clock is run down.
void ShotStep() {
    ++Frame;
    if (!ShotDirectory) return;
    if (Frame == 30) Shot(1);
    if (Frame == 31) PostMessageA(QK.MainWindow, WM_KEYUP, VK_RETURN, 0);
    if (Frame == 32) {
        PostMessageA(QK.MainWindow, WM_KEYDOWN, GemX[0] > 0 ? VK_RIGHT : VK_LEFT, 0);
        PostMessageA(QK.MainWindow, WM_KEYDOWN, GemZ[0] > 0 ? VK_UP : VK_DOWN, 0);
    }
    if (Frame == 90)
        for (WPARAM key : {VK_RIGHT, VK_LEFT, VK_UP, VK_DOWN}) PostMessageA(QK.MainWindow, WM_KEYUP, key, 0);
    if (Frame == 100) Shot(2);
    if (Frame == 101) TicksLeft = 1;
    if (Frame == 140) Shot(3);
    if (Frame == 145) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}
}  // namespace

void HostSetup() {
    QK.BackColorSet(110, 150, 200);
    // Model slots: 0 the player, 1 the ground, 2 the gem; object n shows slot n.
    QKL::MODEL3* player = QK.Model3_Load(0, "player.QKP");
    QK.Model3_RenderModeSet(player, 2);
    if (player) {
        player->Animated = 1;   // play its first motion (walking)
        player->EffectMode = 1;  // a blob shadow under it
        player->EffectScale = 3;  // in the model's own units
    }
    QK.Model3_RenderModeSet(QK.Model3_Load(1, "ground.QKP"), 2);
    QKL::MODEL3* gem = QK.Model3_Load(2, "gem.QKP");
    QK.Model3_RenderModeSet(gem, 2);
    if (gem) gem->Lighting = 0;  // the gems glow: drawn unlit, in their material's gold
    Player = QK.ObjectInit(0);
    QK.ObjectScaleSet(Player, 0.25f, 0.25f, 0.25f);
    QK.ObjectPositionSet(QK.ObjectInit(1), 0, -0.5f, 0);
    for (int i = 0; i < GemCount; ++i)
        if (QKL::OBJECT* gem = QK.ObjectInit(FirstGem + i)) {
            gem->Model = 2;  // every gem shows the one gem model
            QK.ObjectScaleSet(gem, 0.6f, 0.6f, 0.6f);
        }
    TitleImage = QK.ImageLoad(0, "title.qki");
    QK.SoundLoad(0, "pickup.wav");
    QK.FrameTimeReset();
}

void HostUpdate() {
    ++Ticks;
    if (Stage == Playing) {
        const float step = 0.12f;
        float dx = 0, dz = 0;
        if (QK.Key[VK_LEFT]) dx -= step;
        if (QK.Key[VK_RIGHT]) dx += step;
        if (QK.Key[VK_UP]) dz += step;
        if (QK.Key[VK_DOWN]) dz -= step;
        PlayerX = std::fmax(-11.0f, std::fmin(11.0f, PlayerX + dx));
        PlayerZ = std::fmax(-11.0f, std::fmin(11.0f, PlayerZ + dz));
        if (dx != 0 || dz != 0) PlayerAngle = std::atan2(dx, dz) * 180 / 3.14159265f;
        for (int i = 0; i < GemCount; ++i)
            if (std::hypot(GemX[i] - PlayerX, GemZ[i] - PlayerZ) < 1.5f) {
                ++Score;
                QK.SoundPlay(0);
                GemPlace(i);
            }
        if (--TicksLeft <= 0) {
            Stage = Over;
            if (Score > Best) Best = Score;
            QK.QKV_Load("over.QKV");  // its caption and its sound
        }
    }
    if (Stage == Over) {
        // NOTE: QKV_Load frees every model, object, image and 2D animation
        // first; the scene shows what it loads itself. Once it has ended the
        // game's own world is loaded again.
        if (QK.SceneState == 2) {
            QK.SceneState = 0;
            QK.Resources_Free();
            HostSetup();
            Stage = Title;
        }
        return;
    }
    QK.ObjectPositionSet(Player, PlayerX, 0, PlayerZ);
    if (Player) Player->Angle[0] = PlayerAngle;
    for (int i = 0; i < GemCount; ++i)
        if (QKL::OBJECT* gem = QK.Objects[FirstGem + i].get()) {
            gem->Visible = Stage == Playing;
            QK.ObjectPositionSet(gem, GemX[i], 0.8f + 0.2f * std::sin(Ticks * 0.08f + i), GemZ[i]);
            gem->Angle[0] = Ticks * 3.0f;  // degrees about Y
        }
    QK.CameraPositionSet(PlayerX * 0.5f, 14, PlayerZ * 0.5f - 18);
    QK.CameraTargetSet(PlayerX * 0.5f, 0, PlayerZ * 0.5f);
    QK.LightPositionSet(-20, 30, -20);
    QK.LightColorSet(1, 1, 1);
    QK.AmbientSet(0.35f, 0.35f, 0.35f);
}

void HostDraw() {
    QK.TextColorSet(255, 255, 255, 255);
    if (Stage == Title) {
        if (TitleImage >= 0) {
            // Images are drawn on the 1280 x 720 screen of the 2D calls.
            QK.ImageBind(TitleImage);
            const QKL::VERTEX2D_IN a{384, 160, 255, 255, 255, 255, 0, 0}, b{896, 160, 255, 255, 255, 255, 1, 0},
                c{896, 288, 255, 255, 255, 255, 1, 1}, d{384, 288, 255, 255, 255, 255, 0, 1};
            QK.Quad2D_Draw(a, b, c, d);
            QK.ImageBind(-1);
        }
        // Text is placed on the 640 x 480 screen.
        QK.TextPrint(280, 128, "GEM  RUN");
        QK.TextPrint(215, 240, "Press Enter to start");
        if (Best > 0) QK.TextPrint(250, 260, "best %d", Best);
    } else {
        QK.TextPrint(5, 5, "score %d", Score);
        QK.TextPrint(520, 5, "time %d", (TicksLeft + 59) / 60);
    }
    ShotStep();
}

LRESULT HostMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_KEYUP) return 0;
    if (wParam == VK_ESCAPE) SendMessageA(window, WM_CLOSE, 0, 0);
    if (wParam == VK_RETURN && Stage == Title) RoundStart();
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    static std::string shotFolder;
    if (const char* shots = std::strstr(commandLine, "--shots ")) {
        if (!QKL::ShotFolderMake(shots + 8, shotFolder)) {
            std::fprintf(stderr, "game: cannot make the folder %s\n", shots + 8);
            return 2;
        }
        ShotDirectory = shotFolder.c_str();
    }
    return QKL::EntryRun(instance);
}
