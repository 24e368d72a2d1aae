// Timed harness under Wine: the library's CPU time per frame for the demo
// scene in each render mode, with each shadow kind, the outline and curved
// surfaces, the per-frame update and FrameRender without the present, on the
// real device. Run from the folder that holds Data/. The device has a
// stencil buffer for every row (the volume row needs it).
//
// Columns: the library thread's time per frame (update and render); the
// whole frame's (with the present, which waits for the device to finish); the triangles the device was asked to draw
// per frame (counted at the device's draw calls); the library's own polygon
// counter, which counts corners of the CPU-assembled triangles only, so it
// reads 0 in the buffer modes and keeps the last normal frame's value in
// shader mode; and the render mode the models really drew in (mode 7 falls
// back to mode 0 when its displacement cannot be built). Then the memory
// after the row: the process's commit (under Wine the Unix process's
// resident anonymous pages, the driver's included), the largest free block
// of the address space, the committed private regions, the library's own
// records and device buffers; under Wine a second line splits the commit by
// owner (unix_memory.h), and a third gives the first frame's time (the
// row's builds, and a reset when the row before was shader mode) and the
// largest draw from user memory.
//   QKL_FRAME_MAPS=folder   each row's Unix mappings with their groups, a file a row
//   QKL_FRAME_PAUSE=s       a pause of s seconds at each reading, for a debugger outside
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/win32/qk.h"
#include "unix_memory.h"

namespace {

// Rows long enough to be steady, short enough for the 32-bit process.
const int Frames = 200;
bool Done = false;

double Seconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// --- triangles per frame: the device's draw calls, counted --------------------------
// The slots of IDirect3DDevice9's interface table: IUnknown's 3, then the
// device's methods in declaration order up to DrawPrimitive.
enum : int { SlotDrawPrimitive = 81, SlotDrawIndexedPrimitive = 82, SlotDrawPrimitiveUP = 83, SlotDrawIndexedPrimitiveUP = 84 };
long long Triangles = 0;

void TrianglesCount(D3DPRIMITIVETYPE type, UINT count) {
    if (type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN) Triangles += count;
}

using DRAW = HRESULT(WINAPI*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, UINT);
using DRAW_INDEXED = HRESULT(WINAPI*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT);
using DRAW_UP = HRESULT(WINAPI*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, const void*, UINT);
using DRAW_INDEXED_UP = HRESULT(WINAPI*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT,
                                         const void*, UINT);
DRAW Draw = nullptr;
DRAW_INDEXED DrawIndexed = nullptr;
DRAW_UP DrawUp = nullptr;
DRAW_INDEXED_UP DrawIndexedUp = nullptr;

HRESULT WINAPI DrawCounted(IDirect3DDevice9* d, D3DPRIMITIVETYPE t, UINT start, UINT count) {
    TrianglesCount(t, count);
    return Draw(d, t, start, count);
}
HRESULT WINAPI DrawIndexedCounted(IDirect3DDevice9* d, D3DPRIMITIVETYPE t, INT base, UINT min, UINT n, UINT start,
                                  UINT count) {
    TrianglesCount(t, count);
    return DrawIndexed(d, t, base, min, n, start, count);
}
// The most bytes one draw from user memory handed the device in the row:
// the device copies them into a streaming buffer of its own, which grows to
// the largest draw and stays at that size.
double UserDrawMostBytes = 0;

double PrimitiveVertices(D3DPRIMITIVETYPE t, UINT count) {
    switch (t) {
        case D3DPT_POINTLIST: return count;
        case D3DPT_LINELIST: return 2.0 * count;
        case D3DPT_LINESTRIP: return count + 1.0;
        case D3DPT_TRIANGLELIST: return 3.0 * count;
        default: return count + 2.0;
    }
}

HRESULT WINAPI DrawUpCounted(IDirect3DDevice9* d, D3DPRIMITIVETYPE t, UINT count, const void* data, UINT stride) {
    TrianglesCount(t, count);
    const double bytes = PrimitiveVertices(t, count) * stride;
    if (bytes > UserDrawMostBytes) UserDrawMostBytes = bytes;
    return DrawUp(d, t, count, data, stride);
}
HRESULT WINAPI DrawIndexedUpCounted(IDirect3DDevice9* d, D3DPRIMITIVETYPE t, UINT min, UINT n, UINT count,
                                    const void* indices, D3DFORMAT format, const void* data, UINT stride) {
    TrianglesCount(t, count);
    const double bytes = static_cast<double>(n) * stride + PrimitiveVertices(t, count) * (format == D3DFMT_INDEX32 ? 4 : 2);
    if (bytes > UserDrawMostBytes) UserDrawMostBytes = bytes;
    return DrawIndexedUp(d, t, min, n, count, indices, format, data, stride);
}

template <class F>
void SlotPatch(IDirect3DDevice9* device, int slot, F replacement, F& original) {
    void** entry = *reinterpret_cast<void***>(device) + slot;
    DWORD old = 0;
    VirtualProtect(entry, sizeof(void*), PAGE_EXECUTE_READWRITE, &old);
    original = reinterpret_cast<F>(*entry);
    *entry = reinterpret_cast<void*>(replacement);
    VirtualProtect(entry, sizeof(void*), old, &old);
}

void DrawCallsCount(IDirect3DDevice9* device) {
    SlotPatch<DRAW>(device, SlotDrawPrimitive, DrawCounted, Draw);
    SlotPatch<DRAW_INDEXED>(device, SlotDrawIndexedPrimitive, DrawIndexedCounted, DrawIndexed);
    SlotPatch<DRAW_UP>(device, SlotDrawPrimitiveUP, DrawUpCounted, DrawUp);
    SlotPatch<DRAW_INDEXED_UP>(device, SlotDrawIndexedPrimitiveUP, DrawIndexedUpCounted, DrawIndexedUp);
}

// --- time inside vertex-buffer locks: every buffer of the device shares one table ---
enum : int { SlotVertexBufferLock = 11 };  // IUnknown's 3, IDirect3DResource9's 8, then Lock
using LOCK = HRESULT(WINAPI*)(IDirect3DVertexBuffer9*, UINT, UINT, void**, DWORD);
LOCK Lock = nullptr;
double LockSeconds = 0;

HRESULT WINAPI LockTimed(IDirect3DVertexBuffer9* b, UINT offset, UINT size, void** data, DWORD flags) {
    const double start = Seconds();
    const HRESULT hr = Lock(b, offset, size, data, flags);
    LockSeconds += Seconds() - start;
    return hr;
}

void LocksTime() {
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(QK.Device->CreateVertexBuffer(64, 0, 0, D3DPOOL_SYSTEMMEM, &buffer, nullptr))) return;
    void** entry = *reinterpret_cast<void***>(buffer) + SlotVertexBufferLock;
    DWORD old = 0;
    VirtualProtect(entry, sizeof(void*), PAGE_EXECUTE_READWRITE, &old);
    Lock = reinterpret_cast<LOCK>(*entry);
    *entry = reinterpret_cast<void*>(LockTimed);
    VirtualProtect(entry, sizeof(void*), old, &old);
    buffer->Release();
}

// --- memory ----------------------------------------------------------------------
// CommitMiB is what the process reports; PrivateMiB adds up its committed
// private regions one by one (what the address space really holds).
struct MEMORY {
    double CommitMiB, LargestFreeMiB, PrivateMiB;
};

MEMORY MemoryRead() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    SIZE_T largest = 0, committed = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_FREE && info.RegionSize > largest) largest = info.RegionSize;
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) committed += info.RegionSize;
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < at) break;  // wrapped
    }
    return MEMORY{static_cast<double>(counters.PagefileUsage) / (1 << 20), static_cast<double>(largest) / (1 << 20),
                  static_cast<double>(committed) / (1 << 20)};
}

// The bytes of the device buffers the library holds for its models: their
// sizes as the device reports them (in this driver, memory of the process).
double BufferBytes(IDirect3DVertexBuffer9* b) {
    D3DVERTEXBUFFER_DESC d{};
    return b && SUCCEEDED(b->GetDesc(&d)) ? d.Size : 0;
}
double BufferBytes(IDirect3DIndexBuffer9* b) {
    D3DINDEXBUFFER_DESC d{};
    return b && SUCCEEDED(b->GetDesc(&d)) ? d.Size : 0;
}
double DeviceBuffersMiB() {
    using namespace QKL;
    double bytes = 0;
    for (int32 slot = 0; slot < ModelSlots; ++slot) {
        const MODEL3_RENDER* r = QK.ModelRender[slot].get();
        if (!r) continue;
        for (int32 g = 0; g < MaterialMax; ++g) {
            bytes += BufferBytes(r->VertexBuffers[g]) + BufferBytes(r->IndexBuffers[g]) + BufferBytes(r->Static.Buffers[g]);
            bytes += static_cast<double>(r->SkinVertices[g].capacity() * sizeof(VERTEX_NORMAL));
            for (int32 i = 0; i < BoneGroupMax; ++i)
                bytes += BufferBytes(r->GroupVertexBuffers[g][i]) + BufferBytes(r->GroupIndexBuffers[g][i]);
        }
    }
    return bytes / (1 << 20);
}

double RecordBytes(const QKL::MODEL3& m) {
    using namespace QKL;
    double bytes = sizeof(MODEL3) + (m.PositionCapacity + 1.0) * (3 * sizeof(vec3) + sizeof(VERTEX_SKIN));
    bytes += (m.NormalCapacity + 1.0) * sizeof(vec3) + (m.ColorCapacity + 1.0) * sizeof(color4) +
             (m.UvCapacity + 1.0) * sizeof(vec2) + (m.FaceCapacity + 1.0) * sizeof(FACE);
    return bytes;
}

// What the library's own records hold: the scratch buffers and every model
// slot's arrays (their capacities), with the records themselves, and the
// derived forms of the render modes (the displaced copies of mode 7; the
// welded meshes, sized six entries a face) and the skin pass's plans.
double LibraryMiB() {
    using namespace QKL;
    double bytes = static_cast<double>(QK.PolygonLimit) * (sizeof(vec3) + 6 * sizeof(VERTEX3D)) +
                   static_cast<double>(QK.VertexMax) * sizeof(int32);
    for (int32 slot = 0; slot < ModelSlots; ++slot) {
        const MODEL3* m = QK.Models[slot].get();
        if (!m) continue;
        bytes += sizeof(MODEL3_RENDER) + RecordBytes(*m);
        if (QK.DisplacedModel[slot]) bytes += RecordBytes(*QK.DisplacedModel[slot]);
        if (QK.SkinPlans[slot]) bytes += static_cast<double>(QK.SkinPlans[slot]->Bytes());
        for (const WELDED_MESH* w : {QK.WeldedMesh[slot].get(), QK.ShaderMesh[slot].get()})
            if (w) bytes += 6.0 * m->FaceCount * (2 * sizeof(vec3) + sizeof(vec2) + sizeof(uint32) + sizeof(VERTEX_SKIN) +
                                                  sizeof(vec3) + sizeof(WELDED_FACE) / 4.0);
    }
    return bytes / (1 << 20);
}

MEMORY AtStart{};
// The rows' figures also go to the file named by the harness's argument,
// one "name value" a line under stable names, for the benchmark summary.
std::FILE* Figures = nullptr;
void Figure(const char* row, const char* what, double value) {
    if (!Figures) return;
    std::fputs("frame.", Figures);
    if (row)
        for (const char* c = row; *c; ++c) std::fputc(*c == ' ' ? '_' : *c, Figures);
    std::fprintf(Figures, "%s%s %.4f\n", row ? "." : "", what, value);
}

unix_memory::FIGURES UnixAtStart{};

// QKL_FRAME_MAPS names a folder: each row's Unix mappings go there, one file a
// row, with the group each was counted in (to see what a group holds).
unix_memory::FIGURES UnixRead(const char* row) {
    const char* folder = std::getenv("QKL_FRAME_MAPS");
    std::FILE* dump = nullptr;
    if (folder && *folder) {
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s\\maps-%s.txt", folder, row);
        for (char* c = path + std::strlen(folder); *c; ++c)
            if (*c == ' ') *c = '_';
        dump = std::fopen(path, "w");
    }
    const unix_memory::FIGURES f = unix_memory::Read(dump);
    if (dump) std::fclose(dump);
    // QKL_FRAME_PAUSE=seconds: a pause at each reading, for a debugger to look
    // at the Unix process from outside.
    if (const char* pause = std::getenv("QKL_FRAME_PAUSE")) {
        std::printf("frame harness: paused at %s, unix pid %d\n", row, f.Pid);
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(std::atoi(pause)) * 1000);
    }
    return f;
}

void UnixFigures(const char* row, const char* prefix, const unix_memory::FIGURES& u) {
    if (!u.Read) return;
    char name[64];
    const struct {
        const char* Name;
        double Value;
    } figures[] = {{"rss_anon_mib", u.RssAnon},         {"vm_rss_mib", u.VmRss},
                   {"vm_data_mib", u.VmData},           {"rss_shmem_mib", u.RssShmem},
                   {"anon_windows_mib", u.Windows},     {"anon_unix_heap_mib", u.UnixHeap},
                   {"anon_unix_mmap_mib", u.UnixAnon},  {"anon_unix_code_mib", u.UnixCode},
                   {"anon_unix_file_mib", u.UnixFile},  {"anon_unix_below_2gib_mib", u.UnixLow}};
    for (const auto& f : figures) {
        std::snprintf(name, sizeof name, "%s%s", prefix, f.Name);
        Figure(row, name, f.Value);
    }
}

// --- the rows ----------------------------------------------------------------------
// Mode 7 needs a height map: the models' first texture stands in for one.
void DisplacementGive() {
    for (int slot = 0; slot < QKL::ModelSlots; ++slot) {
        QKL::MODEL3* m = QK.Models[slot].get();
        if (!m) continue;
        for (int t = 1; t < m->TextureCount; ++t)
            if (m->Textures[t].HasFile == 1) {
                m->DisplacementTexture = static_cast<QKL::int16>(t);
                break;
            }
    }
}

void RowsMeasure() {
    const int fps = QK.FPS_Get();  // of the frames before the measuring, which blocks the loop
    const MEMORY loaded = MemoryRead();
    const double libraryLoaded = LibraryMiB();
    const unix_memory::FIGURES unixLoaded = UnixRead("loaded");
    DrawCallsCount(QK.Device);
    LocksTime();
    std::printf("row | ms per frame on the library thread (update + render) | ms per whole frame (with the present, "
                "the device finishing it) | triangles per frame | library polygon counter | "
                "modes drawn (slots 0, 1) | ms in vertex-buffer locks per frame\n");
    // The shader-mode row's models are drawn in mode 2, as the demo does. The
    // shadow and outline rows set every model's EffectMode or Outline; the
    // curved row draws every material of the models in draw mode 5 at level 4.
    const struct {
        int Mode, ShaderMode, EffectMode, Outline, Curved;
        const char* Label;
    } rows[] = {{0, 0, 0, 0, 0, "0"},           {1, 0, 0, 0, 0, "1"},           {2, 0, 0, 0, 0, "2"},
                {3, 0, 0, 0, 0, "3"},           {4, 0, 0, 0, 0, "4"},           {7, 0, 0, 0, 0, "7"},
                {2, 1, 0, 0, 0, "shader"},      {2, 0, 1, 0, 0, "2 blob"},      {2, 0, 2, 0, 0, "2 planar"},
                {2, 0, 3, 0, 0, "2 volume"},    {2, 0, 0, 1, 0, "2 outline"},   {0, 0, 0, 0, 1, "0 curved L4"},
                {5, 0, 0, 0, 0, "5 bump"},      {6, 0, 0, 0, 0, "6 ground"}};
    int savedDrawModes[QKL::ModelSlots][QKL::MaterialMax] = {};
    for (int slot = 0; slot < QKL::ModelSlots; ++slot)
        if (QK.Models[slot])
            for (int i = 0; i < QKL::MaterialMax; ++i) savedDrawModes[slot][i] = QK.Models[slot]->Materials[i].DrawMode;
    for (const auto& row : rows) {
        QK.Setting.ShaderMode = static_cast<QKL::uint8>(row.ShaderMode);
        if (row.Mode == 7) DisplacementGive();
        for (int slot = 0; slot < QKL::ModelSlots; ++slot) {
            QKL::MODEL3* model = QK.Models[slot].get();
            QK.Model3_RenderModeSet(model, row.Mode);
            if (!model) continue;
            model->EffectMode = row.EffectMode;
            model->Outline = row.Outline;
            model->SubdivisionLevel = 4;
            for (int i = 0; i < QKL::MaterialMax; ++i)
                model->Materials[i].DrawMode =
                    row.Curved && savedDrawModes[slot][i] != QKL::DrawHidden ? QKL::DrawCurved : savedDrawModes[slot][i];
        }
        // The buffer build and the bump modes' loading belong to the first frame, not to the loop.
        UserDrawMostBytes = 0;
        const double firstStart = Seconds();
        QK.AnimationUpdate();
        QK.FrameRender();
        const double firstFrame = (Seconds() - firstStart) * 1000.0;
        const MEMORY built = MemoryRead();
        const double buildUserDrawMost = UserDrawMostBytes;
        UserDrawMostBytes = 0;
        Triangles = 0;
        LockSeconds = 0;
        // Each frame is presented, outside the timing: without a present the
        // device's queue of frames grows without end (hundreds of MiB over a
        // row of 600 frames), which would starve the 32-bit process.
        double busy = 0;
        const double rowStart = Seconds();
        for (int i = 0; i < Frames; ++i) {
            const double start = Seconds();
            QK.AnimationUpdate();
            QK.FrameRender();
            busy += Seconds() - start;
            QK.Device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        // Wait for the device to finish before the next row starts.
        IDirect3DQuery9* query = nullptr;
        if (SUCCEEDED(QK.Device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) {
            query->Issue(D3DISSUE_END);
            while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {}
            query->Release();
        }
        const double perFrame = busy * 1000.0 / Frames;
        const double wholeFrame = (Seconds() - rowStart) * 1000.0 / Frames;
        const auto mode = [](int slot) { return QK.Models[slot] ? QK.Models[slot]->RenderMode : -1; };
        const MEMORY now = MemoryRead();
        const unix_memory::FIGURES unix = UnixRead(row.Label);
        std::printf("%11s | %8.3f | %8.3f | %lld | %d | %d, %d | %.3f | commit %.0f MiB (%.0f after the build), largest "
                    "free %.0f MiB, private committed %.0f MiB, library records %.1f MiB, its device buffers %.1f MiB\n",
                    row.Label, perFrame, wholeFrame, Triangles / Frames, QK.PolygonCountLast, mode(0), mode(1),
                    LockSeconds * 1000.0 / Frames, now.CommitMiB, built.CommitMiB, now.LargestFreeMiB, now.PrivateMiB, LibraryMiB(),
                    DeviceBuffersMiB());
        Figure(row.Label, "ms", perFrame);
        Figure(row.Label, "whole_ms", wholeFrame);
        Figure(row.Label, "triangles", static_cast<double>(Triangles / Frames));
        Figure(row.Label, "mode_slot0", mode(0));
        Figure(row.Label, "mode_slot1", mode(1));
        Figure(row.Label, "commit_mib", now.CommitMiB);
        Figure(row.Label, "private_committed_mib", now.PrivateMiB);
        Figure(row.Label, "largest_free_mib", now.LargestFreeMiB);
        Figure(row.Label, "library_mib", LibraryMiB());
        Figure(row.Label, "library_device_buffers_mib", DeviceBuffersMiB());
        Figure(row.Label, "commit_after_build_mib", built.CommitMiB);
        UnixFigures(row.Label, "unix.", unix);
        Figure(row.Label, "user_draw_most_kib", UserDrawMostBytes / 1024);
        Figure(row.Label, "first_frame_ms", firstFrame);
        Figure(row.Label, "user_draw_most_build_kib", buildUserDrawMost / 1024);
        if (unix.Read)
            std::printf("%11s | unix: anon %.0f MiB (windows %.0f, heap %.0f, mmap %.0f, code %.0f, file %.0f; below 2 GiB "
                        "%.0f), rss %.0f, data %.0f\n",
                        "", unix.RssAnon, unix.Windows, unix.UnixHeap, unix.UnixAnon, unix.UnixCode, unix.UnixFile,
                        unix.UnixLow, unix.VmRss, unix.VmData);
        std::printf("%11s | first frame %.1f ms (the row's builds); largest draw from user memory %.0f KiB (%.0f KiB "
                    "in the first frame)\n",
                    "", firstFrame, UserDrawMostBytes / 1024, buildUserDrawMost / 1024);
        std::fflush(stdout);
    }
    const MEMORY after = MemoryRead();
    const unix_memory::FIGURES unixAfter = UnixRead("after");
    std::printf("frame rate seen before measuring: %d FPS\n", fps);
    std::printf("memory (MiB): commit at start %.1f, with the scene loaded %.1f, after the rows %.1f; largest free "
                "block %.1f / %.1f / %.1f; the library's records %.1f\n",
                AtStart.CommitMiB, loaded.CommitMiB, after.CommitMiB, AtStart.LargestFreeMiB, loaded.LargestFreeMiB,
                after.LargestFreeMiB, LibraryMiB());
    Figure(nullptr, "memory.commit_start_mib", AtStart.CommitMiB);
    Figure(nullptr, "memory.commit_loaded_mib", loaded.CommitMiB);
    Figure(nullptr, "memory.commit_after_mib", after.CommitMiB);
    Figure(nullptr, "memory.private_committed_loaded_mib", loaded.PrivateMiB);
    Figure(nullptr, "memory.private_committed_after_mib", after.PrivateMiB);
    Figure(nullptr, "memory.largest_free_start_mib", AtStart.LargestFreeMiB);
    Figure(nullptr, "memory.largest_free_loaded_mib", loaded.LargestFreeMiB);
    Figure(nullptr, "memory.largest_free_after_mib", after.LargestFreeMiB);
    Figure(nullptr, "memory.library_after_mib", LibraryMiB());
    Figure(nullptr, "memory.library_loaded_mib", libraryLoaded);
    UnixFigures(nullptr, "memory.unix.start_", UnixAtStart);
    UnixFigures(nullptr, "memory.unix.loaded_", unixLoaded);
    UnixFigures(nullptr, "memory.unix.after_", unixAfter);
    if (Figures) std::fclose(Figures);
    Figures = nullptr;
    std::fflush(stdout);
}

// A fault inside the timer callback would be swallowed by the timer's
// dispatch and leave the harness waiting for ever. A fault in the program's
// own code is reported at once and ends it; faults elsewhere are first seen
// here before their own handlers (Wine's and the driver's handle some), so
// they are left alone, and a watchdog ends a harness that stops moving.
LONG WINAPI FaultReport(EXCEPTION_POINTERS* e) {
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_STACK_OVERFLOW && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
        code != EXCEPTION_INT_DIVIDE_BY_ZERO)
        return EXCEPTION_CONTINUE_SEARCH;
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(e->ExceptionRecord->ExceptionAddress), &module);
    if (module != GetModuleHandleA(nullptr)) return EXCEPTION_CONTINUE_SEARCH;
    std::printf("frame harness: fault 0x%08lx at %p\n", static_cast<unsigned long>(code),
                e->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    ExitProcess(3);
}

volatile LONG RowsStarted = 0, RowsFinished = 0;

DWORD WINAPI Watchdog(void*) {
    // The rows take well under a minute each; ten minutes without an end is a hang.
    for (int s = 0; s < 600; ++s) {
        Sleep(1000);
        if (RowsFinished) return 0;
    }
    std::printf("frame harness: no end after 600 s (rows %s), stopping\n", RowsStarted ? "started" : "not started");
    std::fflush(stdout);
    ExitProcess(4);
}

void CALLBACK Measure(HWND, UINT, UINT_PTR timer, DWORD) {
    if (Done) return;
    Done = true;
    KillTimer(nullptr, timer);
    RowsStarted = 1;
    try {
        RowsMeasure();
    } catch (const std::exception& e) {
        std::printf("frame harness: %s\n", e.what());
        std::fflush(stdout);
        ExitProcess(3);
    } catch (...) {
        std::printf("frame harness: unknown exception\n");
        std::fflush(stdout);
        ExitProcess(3);
    }
    RowsFinished = 1;
    PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) Figures = std::fopen(argv[1], "w");
    AddVectoredExceptionHandler(1, FaultReport);
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    AtStart = MemoryRead();
    UnixAtStart = UnixRead("start");
    QK.Setting.ShaderMode = 0;
    QK.Setting.StencilShadow = 1;
    SetTimer(nullptr, 0, 1500, Measure);  // after the scene has loaded and the frame rate settled
    return QKL::EntryRun(GetModuleHandleA(nullptr));
}
