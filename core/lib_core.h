// The portable half of the library object: everything QK keeps and decides
// that needs no window or device. The Win32 half (core/win32/qk.h) derives
// from it and adds the handles, the device and the window procedure.
#pragma once
#include <memory>
#include <new>

#include "anim/object.h"
#include "anim/skin_plan.h"
#include "anim2d/anim2d.h"
#include "core/app_timer.h"
#include "core/gpu_info.h"
#include "core/log_file.h"
#include "core/qk_types.h"
#include "core/texts.h"
#include "model/model3.h"
#include "model/mesh_prep.h"
#include "model/model3_bones.h"
#include "render/patch.h"
#include "render/shadow_geometry.h"
#include "render/text_queue.h"
#include "render/vertex.h"
#include "sound/wave.h"
#include "anim2d/scene.h"
#include "core/texts.h"

namespace QKL {

// What a host may change before LibInit; LibInit reads it once.
struct SETTING {
    int32 PolygonMax = 65000;  // largest polygon count of one model
    uint8 StencilShadow = 0;   // 1: the device needs depth >= 16 bits and stencil >= 4 bits
    uint8 ToonUse = 0;         // 1: LibInit loads the toon ramp
    uint8 ShaderMode = 0;      // 1: models are drawn through the shader effects
    // Where the log goes besides its window, read at every line: qk.log beside
    // the executable (0 closes it for the rest of the run), and the debugger's output.
    uint8 LogToFile = 1;
    uint8 LogToDebugger = 1;
};

// Largest PolygonMax LibInit accepts: the scratch vertices (240 bytes per
// polygon) must stay addressable with a signed 32-bit byte count.
inline constexpr int32 PolygonMaxLimit = 0x7fffffff / 240;

inline constexpr int LogLineSize = 256;  // log lines are cut to 255 bytes

class LIB_CORE {
public:
    LIB_CORE();
    virtual ~LIB_CORE() = default;
    LIB_CORE(const LIB_CORE&) = delete;
    LIB_CORE& operator=(const LIB_CORE&) = delete;

    // --- shared state -------------------------------------------------------
    SETTING Setting;
    int32 PolygonLimit = 65000;
    int32 VertexMax = 4 * 65000;
    GPU_INFO GPU_Info{};
    int32 WinVer = 0;
    uint8 AntialiasOn = 0;
    int32 WindowWidth = 1280;  // client size at creation, later the back-buffer size
    int32 WindowHeight = 720;
    char BaseDir[256] = {};
    char DataDir[256] = {};
    // The language of every text the library shows or logs (Japanese unless
    // chosen, or QK_LANG=en in the environment). One setting for the process.
    LANGUAGE& Language = TextLanguage;

    // Input, written by the game window's procedure.
    int32 Key[256] = {};
    int32 MouseLeft = 0, MouseMiddle = 0, MouseRight = 0;
    int32 MouseX = 0, MouseY = 0;
    int32 MouseLeftUpX = 0, MouseLeftUpY = 0, MouseLeftDownX = 0, MouseLeftDownY = 0;
    int32 MouseMiddleUpX = 0, MouseMiddleUpY = 0, MouseMiddleDownX = 0, MouseMiddleDownY = 0;
    int32 MouseRightUpX = 0, MouseRightUpY = 0, MouseRightDownX = 0, MouseRightDownY = 0;

    // Frame loop: the ticks owed to the host and the clock they come from.
    float TickCarry = 0;
    float FrameTicks = 0;       // ticks of real time in this frame (elapsed ms x 0.06)
    double LastFrameTime = 0;   // TimeGet at the end of the previous measurement
    uint8 CPU_Possession = 0;   // 1: never yield the processor
    uint8 V_Sync = 1;           // non-zero: ticks follow real time
    uint32 FPS_Counter = 0;
    float FPS_Time = 0;
    float FPS = 0;
    int32 FPS_Int = 0;
    float FadeValue = 0;        // 0 black .. 1 full picture
    float FadeSpeed = 0;        // added to FadeValue once per tick
    uint32 PauseCount = 0;      // nestable; the loop runs only while it is 0
    bool Active = false;
    bool FrameMoving = true;    // application-clock switches of the menu commands
    bool SingleStep = false;
    APP_TIMER Timer;

    int32 BackColor[3] = {};                          // red, green, blue
    bool LogStarted = false;
    bool LogFileTried = false;  // opened once per run, at the first line after LogStart

    // Camera, light and the frame's brightness.
    vec3 CameraPosition{0, 0, -15};
    vec3 CameraTarget{0, 0, 0};
    vec3 CameraUp{0, 1, 0};
    vec3 LightPosition{0, 0, 0};
    vec3 LightColor{0, 0, 0};
    vec3 Ambient{0.125f, 0.125f, 0.125f};
    float FadeLevel = 0;  // 0 black .. 1 unchanged

    // Text and 2D drawing.
    TEXT_QUEUE TextQueue;
    int32 TextColor[4] = {255, 255, 255, 255};
    float TextSize = 1.0f;
    float ScreenScaleX = 1.0f;  // back buffer / 1280 x 720, as of the last font creation
    float ScreenScaleY = 1.0f;

    // Faces submitted this frame, and in the last one.
    int32 PolygonCount = 0;
    int32 PolygonCountLast = 0;
    float ScreenTint[4] = {0.0f, 0.0f, 0.0f, 0.2f};   // red, green, blue, opacity

    // Scratch buffers owned for the life of the process.
    std::unique_ptr<vec3[]> ScratchFaceNormals;       // one per polygon
    std::unique_ptr<int32[]> ScratchVertexCounts;     // one per vertex
    // Automatic bone assignment, allocated on its first use: per position the
    // nearest bone and its distance.
    std::unique_ptr<int32[]> ScratchNearestBone;
    std::unique_ptr<float[]> ScratchNearestDistance;
    std::unique_ptr<VERTEX3D[]> ScratchVertices;      // 6 vertices per polygon

    // Model slots (the device-side records live in the platform half).
    std::unique_ptr<MODEL3> Models[ModelSlots];
    std::unique_ptr<MODEL3_MATRICES> ModelMatrices[ModelSlots];  // with each occupied slot
    // Derived meshes of the render modes, with their slots.
    std::unique_ptr<WELDED_MESH> WeldedMesh[ModelSlots];   // mode 2
    std::unique_ptr<WELDED_MESH> ShaderMesh[ModelSlots];   // mode 4
    std::unique_ptr<BONE_GROUPS> BoneGroups[ModelSlots];   // mode 3
    std::unique_ptr<MODEL3> DisplacedModel[ModelSlots];    // mode 7
    std::unique_ptr<MATERIAL_FACES> MaterialFaces[ModelSlots];  // made with the device buffers
    // What the skin pass of modes 0 and 1 (and of the model's own pose in
    // the others) keeps of the slot's skin records from frame to frame.
    std::unique_ptr<SKIN_PLAN> SkinPlans[ModelSlots];
    int32 CurrentModel = 0;
    int32 PreallocateNext = 0;  // 1: the next new record gets arrays at the maxima
    uint8 ToonShading = 0;      // 1 once the toon ramp texture is loaded; never cleared

    // Objects and their world matrices, same numbers.
    std::unique_ptr<OBJECT> Objects[ObjectSlots];
    std::unique_ptr<OBJECT_WORLD> ObjectWorlds[ObjectSlots];

    // The 2D animation slots: bone animations (QKB) and frame animations (QKA).
    ANIM2D Anim2D;
    // Shadow volumes of the objects, rebuilt every frame that draws them.
    SHADOW_VOLUMES ShadowVolumes;
    // Curved-surface tessellation: the grid tables of every level.
    PATCH_TABLES Patches;

    // Scene script state that freeing every resource resets.
    int32 SceneLoaded = 0;
    int32 SceneState = 0;

    // Sound slots and the channel counter; the device lives in the platform half.
    SOUND_SLOTS Sound;
    // The scene script (its idle / playing / finished state is SceneState above).
    SCENE Scene;

    // --- operations ---------------------------------------------------------
    static const char* VersionGet() { return "2008.0217"; }
    void BackColorSet(int32 red, int32 green, int32 blue);
    void ScreenTintSet(float red, float green, float blue, float alpha);
    // Vertex colour of the tint quad: alpha in the top byte, then red, green, blue.
    uint32 ScreenTintColor() const;

    void LogPrint(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // From here on log lines also go to the log file and the debugger; the
    // lines logged while the library object is built (before the host could
    // say where its log goes) go nowhere. LogWinCreate starts it.
    void LogStart() { LogStarted = true; }
    // The one place a finished line (whole, in the build's character set)
    // goes to the log file and the debugger, as Setting asks.
    void LogLineWrite(const char* line);
    LOG_FILE LogFile;
    void MessageShow(const char* text);

    // The one allocation-failure policy. The builders and readers throw
    // std::bad_alloc when memory cannot be had; every operation a host or
    // the frame loop calls that can allocate runs its work through here, so
    // no exception leaves the library: the failure is logged with what was
    // being done and the operation reports it as its own failure (false).
    template <class WORK>
    bool AllocationGuard(const char* what, WORK work) noexcept {
        try {
            work();
            return true;
        } catch (const std::bad_alloc&) {
            LogPrint(TextLocal("%s: メモリを確保できませんでした。"), what);
            return false;
        }
    }

    void CPU_PossessionSet(uint8 on);
    uint8 CPU_PossessionGet() const { return CPU_Possession; }
    uint8 V_SyncGet() const { return V_Sync; }
    int32 FPS_Get() const { return FPS_Int; }
    void FrameTimeReset();
    void PauseSet(bool pause);
    float AppTimer(int32 command) { return Timer.Command(command); }

    // The portable steps of the frame loop, in the order MainLoopRun runs them.
    void FrameTicksMeasure();  // elapsed time into FrameTicks and TickCarry (at most 5)
    bool TickTake();           // true while a whole tick is owed; consumes it
    void FadeStep();           // one tick of the fade
    void FrameCount();         // the FPS meter
    // The portable body of one frame of MainLoopRun: measure, then every
    // owed whole tick runs update and one fade step (the fade level follows),
    // then animate once (when given), then the FPS meter. Returns the ticks run.
    int32 FrameStep(void (*update)(), void (*animate)(LIB_CORE& lib));

    // LibInit helpers.
    void WindowSizeClamp(int32 desktopWidth, int32 desktopHeight);
    bool ScratchBuffersAllocate();  // PolygonLimit/VertexMax from Setting, then the two buffers
    bool ScratchVerticesAllocate();

    // Light and fade.
    int32 LightPositionSet(float x, float y, float z);
    int32 LightColorSet(float r, float g, float b);
    void AmbientSet(float r, float g, float b);
    void FadeLevelSet(float level) { FadeLevel = level; }

    // Queues a line of text for this frame at (x, y) on the 640 x 480 screen.
    void TextPrint(int32 x, int32 y, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;
    // TextPrint for a UTF-8 text (a host compiled without code page 932
    // literals, or text read from a UTF-8 file); drawn the same way.
    void TextPrintUTF8(int32 x, int32 y, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;
    void TextColorSet(int32 red, int32 green, int32 blue, int32 alpha);

    // Model slots.
    void Model3_Init(int32 slot);
    void Model3_Free(int32 slot);
    std::unique_ptr<MODEL3> Model3_New();
    bool Model3_Copy(int32 sourceSlot, int32 destinationSlot);
    bool Model3_RenderModeSet(MODEL3* model, int32 mode);
    void Resources_Free();
    // Loads a model file into a slot by its extension; null when the name is
    // empty or the file cannot be opened.
    MODEL3* Model3_Load(int32 slot, const char* path);
    // Loads a QKP file whose version the caller read from offset 3.
    bool Model3_LoadNative(int32 slot, int32 version, const char* path);
    // The importers on their own: the slot emptied first, running out of
    // memory a logged refusal, the frame clock restarted afterwards, as in
    // Model3_Load; not its bind matrices and bone assignment. False when
    // the file does not open or was refused.
    bool Model3_MqoLoad(int32 slot, const char* path);
    bool Model3_DxfLoad(int32 slot, const char* path);
    bool Model3_RokLoad(int32 slot, const char* path);
    bool Model3_LwoLoad(int32 slot, const char* path);
    // An mx file; one that does not open leaves the slot's new, empty model.
    void Model3_MxLoad(int32 slot, const char* path);
    // 1 read; E_FAIL when the file gave no mesh; -1 when the mesh's lists
    // could not be read (the slot then holds a new record).
    int32 Model3_XLoad(int32 slot, const char* path);
    bool Model3_NormalsCompute(MODEL3* model);
    // The same, and the normal list rebuilt from the averages whatever the
    // render mode (Model3_NormalListRebuild), as the importers make it.
    bool Model3_NormalsAndListCompute(MODEL3* model);
    bool Model3_TextureLoad(int32 slot, int32 index, const char* path);
    // The loaders' form: a file an earlier reference of the same model names
    // is not loaded again, the reference shares that texture.
    bool Model3_TextureLoadOnce(int32 slot, int32 index, const char* path);
    // An image file's bytes held in memory (a glTF's embedded image) as the
    // texture of a reference; the slot keeps a copy for a new device.
    bool Model3_TextureBytesLoad(int32 slot, int32 index, const uint8* data, std::size_t size);
    bool Model3_BonesAssign(MODEL3* model);
    void Model3_BindPoseUpdate();
    vec3 Model3_BonePosition(int32 slot, int32 bone) const;

    // Derived meshes. Search picks the hashed builders or the literal ones
    // the tests compare them with.
    bool Model3_WeldedMeshBuild(int32 slot, MESH_SEARCH search = SearchHashed);
    bool Model3_ShaderMeshBuild(int32 slot, MESH_SEARCH search = SearchHashed);
    bool Model3_BoneGroupsBuild(int32 slot, MESH_SEARCH search = SearchHashed);
    bool Model3_DisplacementBuild(int32 slot, MESH_SEARCH search = SearchHashed);
    void Model3_DerivedFree(int32 slot);
    // The derived forms of the modes the slot's model is not in (a welded
    // mesh after it left mode 2, a displaced copy after it left mode 7...):
    // kept until the slot was freed they cost a 32-bit game its address
    // space, and a return to the mode builds them again anyway.
    void Model3_DerivedFreeUnused(int32 slot);
    // The face list per material of a slot's model (in render mode 7 of its
    // displaced copy, which is what is assembled), made again; none when its
    // memory cannot be had (the walks then go over every face).
    void Model3_MaterialFacesBuild(int32 slot);
    // One subdivision pass: every face but the triangles becomes four quads.
    // False when the pass stopped early at the library's limits.
    bool Model3_Subdivide(MODEL3* model, MESH_SEARCH search = SearchHashed);
    // Merges exactly equal positions, colours and texture coordinates.
    bool Model3_Weld(MODEL3* model, MESH_SEARCH search = SearchHashed);

    // Motion playback and skinning: the portable steps of the per-frame update.
    void MotionClocksStep();   // every model slot's frame clock, one call per frame
    void Model3_PoseUpdate();  // key segments, bone poses and pose matrices of every model
    // The CPU skin pass of one slot (positions, normals); true when the slot
    // is one the pass handles, so its device buffers want the new positions.
    bool Model3_SkinCompute(int32 slot);

    // Every object's stencil volume from the light and the models' current
    // positions; false when an allocation failed (those objects cast none).
    bool ShadowVolumeBuild();
    // The patch tables of levels 1 to 12, once: 0, or E_FAIL.
    int32 PatchTablesBuild() { return QKL::PatchTablesBuild(Patches); }

    // Objects.
    OBJECT* ObjectInit(int32 n);
    static bool ObjectPositionSet(OBJECT* object, float x, float y, float z);
    bool ObjectQuaternionSet(OBJECT* object, float x, float y, float z, float w);
    static bool ObjectScaleSet(OBJECT* object, float x, float y, float z);
    void ObjectWorldUpdate(int32 n);

    // Sound: a WAV file into a record (without data when it gives none).
    bool WaveRead(WAVE& wave, const char* path);

    // Scene scripts.
    void QKV_New();
    void QKV_Load(const char* path);
    void QKV_Update();
    void QKV_ObjectNew(int32 i);
    void QKV_KeyFind();
    void QKV_ObjectStateUpdate(int32 i, int32 key, float t);
    void QKV_FrameTablesBuild();
    // The text a caption object shows now; null when it shows none.
    const char* QKV_Caption(int32 i) const;

    // 2D bone animations (QKB), slots 0..31. QKB_Load: 1 when the slot holds
    // the file's record afterwards (a failed read leaves the slot empty).
    int32 QKB_Load(int32 slot, const char* path);
    // A new record read from a file; null when it cannot be opened or is refused.
    std::unique_ptr<QKB> QKB_Read(const char* path);
    bool QKB_TextureLoad(int32 slot, int32 index, const char* path);
    void QKB_Free(int32 slot);
    void QKB_FreeAll();
    static int32 QKB_PositionSet(QKB* record, float x, float y);
    // Another motion from its first frame; 0 for a null record or a motion it does not have.
    static int32 QKB_MotionSet(QKB* record, int32 motion);
    void QKB_KeyFind(int32 slot);  // once per passed frame, from the clock
    void QKB_Update();             // once per frame: key segments, matrices, deformation
    // The triangles QKB_Draw submits for a slot, in its order, batched by
    // material: the number of batches filled at the front of batches (which
    // keeps its entries for the next call); 0 unless the slot is active with a record.
    int32 QKB_TrianglesBuild(int32 slot, std::vector<QKB_TRIANGLES>& batches) const;

    // 2D frame animations (QKA), slots 0..7. QKA_Load: 1 when the file was read.
    int32 QKA_Load(int32 slot, const char* path);
    void QKA_Init(int32 slot);
    void QKA_Hide(int32 slot);
    void QKA_HideAll();
    void QKA_ImageLoad(int32 slot, int32 index, const char* path);
    static int32 QKA_PositionSet(QKA* record, float x, float y);
    static int32 QKA_MotionSet(QKA* record, int32 motion);
    void QKA_KeyFind(int32 slot);  // once per passed frame, from the clock
    void QKA_Update();             // once per frame: key segments and sampling
    void QKA_MatricesUpdate();     // the local and world matrices QKA_Draw places the parts with
    // The quads QKA_Draw submits for a slot, in its order (at most 31).
    int32 QKA_QuadsBuild(int32 slot, QKA_QUAD* quads) const;

    // The 2D clocks of the per-frame update: frame animations, then bone animations.
    void Anim2D_ClocksStep();

private:
    bool QKV_Read(const char* path);
    void QKV_Step();  // the events of the frame just reached, pushed into their objects
    void QKV_MovieLoopEnd();  // stops the scene's looping audio-only movie, if it still plays

protected:
    // The device half rewrites its tint quad; whoever sets the tint (the
    // host, a scene script) reaches it through ScreenTintSet.
    virtual void ScreenTintChanged() {}
    // Stores the V-sync byte, logs it and resets the frame time; the Win32 half
    // changes the present interval first.
    void V_SyncStore(uint8 on);
};

}  // namespace QKL
