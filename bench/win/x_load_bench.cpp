// x_load_bench FILE...: each .x file through the library's loader, through
// the platform's mesh reader (D3DX and the copy into lists) and through
// D3DXLoadMeshFromXA alone, on the same device in the same run; and the cost
// of one log line at that point (a refused file logs one). Milliseconds per
// load, the mean of 20 after one to warm the caches.
#include <d3dx9.h>
#include <direct.h>

#include <cstdio>

#include "core/platform.h"
#include "core/win32/qk.h"
#include "import/x_read.h"

const char HostTitle[] = "x_load_bench";

namespace {

int Count = 0;
char** Files = nullptr;
char Start[MAX_PATH];

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

void HostSetup() {
    _chdir(Start);
    constexpr int Runs = 20;
    std::printf("%-48s %10s %10s %10s %10s %6s\n", "file", "loader ms", "lists ms", "D3DX ms", "log ms", "faces");
    for (int i = 1; i < Count; ++i) {
        const char* path = Files[i];
        QK.Model3_Load(0, path);
        double t = Now();
        for (int r = 0; r < Runs; ++r) QK.Model3_Load(0, path);
        const double loader = (Now() - t) / Runs;
        const int faces = QK.Models[0] ? static_cast<int>(QK.Models[0]->FaceCount) : 0;
        t = Now();
        bool loaded = true;
        for (int r = 0; r < Runs; ++r) {
            ID3DXMesh* mesh = nullptr;
            ID3DXBuffer* materials = nullptr;
            DWORD count = 0;
            loaded = SUCCEEDED(D3DXLoadMeshFromXA(path, D3DXMESH_SYSTEMMEM, QK.Device, nullptr, &materials, nullptr,
                                                  &count, &mesh)) && loaded;
            if (materials) materials->Release();
            if (mesh) mesh->Release();
        }
        const double d3dx = (Now() - t) / Runs;
        t = Now();
        for (int r = 0; r < Runs; ++r) {
            QKL::X_MESH mesh;
            std::string refusal;
            QKL::Platform::MeshFileLoad(path, mesh, refusal);
        }
        const double lists = (Now() - t) / Runs;
        t = Now();
        for (int r = 0; r < Runs; ++r) QK.LogPrint("x_load_bench: log line %d", r);
        const double log = (Now() - t) / Runs;
        std::printf("%-48s %10.3f %10.3f %10.3f %10.3f %6d%s\n", path, loader, lists, d3dx, log, faces,
                    loaded ? "" : "  (D3DX refuses it)");
    }
    std::fflush(stdout);
    PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
}

void HostUpdate() {}
void HostDraw() {}
LRESULT HostMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

int main(int argc, char** argv) {
    Count = argc;
    Files = argv;
    _getcwd(Start, sizeof Start);
    return QKL::EntryRun(GetModuleHandleA(nullptr));
}
