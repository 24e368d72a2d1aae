// Control for the frame harness's memory figures: a bare Direct3D 9 program,
// without the library, that makes and releases the kinds of device resources
// the displacement and shader-mode rows use, in the sizes they use, and
// reports what the process holds after each step, on the Windows side (its
// committed private regions) and on the Unix side under Wine (unix_memory.h).
// What stays after a Release here is the driver's, whatever the library does.
//   qk_driver_memory.exe figures.txt step+step+... [effect.fxo ...]
// Steps: warm (one triangle from user memory), static_whole, static_pieces,
// static_discard, managed, dynamic, dynamic_plain (a buffer of the
// displacement row's size, filled, drawn three times, released), user (the
// same triangles drawn from user memory), targets (shader mode's targets;
// targets_flat without the cube, targets_cube the cube alone), effects (the
// effect files given), reset (a device reset), evict (EvictManagedResources). The driver keeps some memory per kind of
// use for the device's life, so the order of the steps matters.
// A step done twice that holds no more the second time shows memory kept
// for reuse rather than lost.
#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "unix_memory.h"

namespace {

IDirect3DDevice9* Device = nullptr;
std::FILE* Figures = nullptr;

template <class T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

double PrivateCommittedMiB() {
    SIZE_T committed = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) committed += info.RegionSize;
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < at) break;
    }
    return static_cast<double>(committed) / (1 << 20);
}

// The device finishes everything it was given, so a step's memory is all
// made, after one frame into the back buffer (a driver that frees a released
// target's storage when it next changes targets has done so).
void Finish() {
    if (!Device) return;
    Device->BeginScene();
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    Device->EndScene();
    IDirect3DQuery9* query = nullptr;
    if (SUCCEEDED(Device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) {
        query->Issue(D3DISSUE_END);
        while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {}
        query->Release();
    }
    Device->Present(nullptr, nullptr, nullptr, nullptr);
}

void Report(const char* step) {
    Finish();
    Sleep(50);
    const unix_memory::FIGURES u = unix_memory::Read();
    const double privateMiB = PrivateCommittedMiB();
    std::printf("%-34s anon %7.1f  windows %6.1f  unix mmap %6.1f  unix heap %5.1f  private committed %6.1f MiB\n",
                step, u.RssAnon, u.Windows, u.UnixAnon, u.UnixHeap, privateMiB);
    std::fflush(stdout);
    if (Figures) {
        std::fprintf(Figures, "driver.%s.rss_anon_mib %.4f\n", step, u.RssAnon);
        std::fprintf(Figures, "driver.%s.anon_unix_mmap_mib %.4f\n", step, u.UnixAnon);
        std::fprintf(Figures, "driver.%s.private_committed_mib %.4f\n", step, privateMiB);
    }
}

struct VERTEX {
    float X, Y, Z, Nx, Ny, Nz;
    DWORD Diffuse, Specular;
    float U, V;
};
constexpr DWORD VertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// The displacement row's buffer: 119,928 triangles of 40-byte vertices,
// filled once, drawn from, released.
constexpr UINT StaticTriangles = 119928;

void Triangles(std::vector<VERTEX>& v) {
    v.resize(3 * StaticTriangles);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const float t = static_cast<float>(i % 977) / 977.0f;
        v[i] = VERTEX{t - 0.5f, static_cast<float>(i % 3) * 0.01f - 0.5f, 0.5f, 0, 0, -1, 0xff808080u, 0, t, t};
    }
}

void Draw(IDirect3DVertexBuffer9* buffer, UINT triangles) {
    Device->BeginScene();
    Device->SetFVF(VertexFvf);
    Device->SetStreamSource(0, buffer, 0, sizeof(VERTEX));
    Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    Device->EndScene();
}

// piece: the bytes of each lock (0: the whole buffer in one lock).
void StaticBuffer(D3DPOOL pool, DWORD usage, DWORD lockFlags, const std::vector<VERTEX>& vertices, UINT piece = 0) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(VERTEX));
    if (FAILED(Device->CreateVertexBuffer(bytes, usage, VertexFvf, pool, &buffer, nullptr))) {
        std::printf("buffer: could not be made\n");
        return;
    }
    const UINT step = piece ? piece : bytes;
    for (UINT at = 0; at < bytes; at += step) {
        const UINT size = bytes - at < step ? bytes - at : step;
        void* data = nullptr;
        if (FAILED(buffer->Lock(at, size, &data, lockFlags))) {
            std::printf("buffer: could not be locked\n");
            Release(buffer);
            return;
        }
        std::memcpy(data, reinterpret_cast<const char*>(vertices.data()) + at, size);
        buffer->Unlock();
    }
    for (int frame = 0; frame < 3; ++frame) {
        Draw(buffer, StaticTriangles);
        Finish();
    }
    Release(buffer);
}

void UserDraw(const std::vector<VERTEX>& vertices) {
    for (int frame = 0; frame < 3; ++frame) {
        Device->BeginScene();
        Device->SetFVF(VertexFvf);
        Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, StaticTriangles, vertices.data(), sizeof(VERTEX));
        Device->EndScene();
        Finish();
    }
}

// Shader mode's targets: six 1024 x 1024 colour targets, two depth
// surfaces, a float target and a cube map, each drawn into once (flat: all
// but the cube; cubeOnly: the cube and one depth surface).
void ShaderTargets(bool flat = true, bool cubeMap = true) {
    constexpr UINT edge = 1024;
    IDirect3DTexture9* colour[6] = {};
    IDirect3DSurface9* surfaces[6] = {};
    IDirect3DSurface9* depth[2] = {};
    IDirect3DTexture9* shadow = nullptr;
    IDirect3DSurface9* shadowSurface = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    IDirect3DSurface9* saved = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    Device->GetRenderTarget(0, &saved);
    Device->GetDepthStencilSurface(&savedDepth);
    for (int i = 0; i < 6 && flat; ++i) {
        Device->CreateTexture(edge, edge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &colour[i], nullptr);
        if (colour[i]) colour[i]->GetSurfaceLevel(0, &surfaces[i]);
    }
    for (auto& d : depth)
        Device->CreateDepthStencilSurface(edge, edge, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &d, nullptr);
    if (flat) Device->CreateTexture(edge, edge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &shadow, nullptr);
    if (shadow) shadow->GetSurfaceLevel(0, &shadowSurface);
    if (cubeMap)
        Device->CreateCubeTexture(edge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr);
    auto clear = [](IDirect3DSurface9* target, IDirect3DSurface9* z) {
        if (!target) return;
        Device->SetRenderTarget(0, target);
        Device->SetDepthStencilSurface(z);
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | (z ? D3DCLEAR_ZBUFFER : 0), 0xff204060, 1.0f, 0);
    };
    Device->BeginScene();
    for (int i = 0; i < 6; ++i) clear(surfaces[i], depth[0]);
    clear(shadowSurface, depth[1]);
    for (int f = 0; f < 6 && cube; ++f) {
        IDirect3DSurface9* face = nullptr;
        cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, &face);
        clear(face, depth[0]);
        Release(face);
    }
    Device->EndScene();
    Device->SetRenderTarget(0, saved);
    Device->SetDepthStencilSurface(savedDepth);
    Release(saved);
    Release(savedDepth);
    Finish();
    for (int i = 0; i < 6; ++i) Release(surfaces[i]), Release(colour[i]);
    for (auto& d : depth) Release(d);
    Release(shadowSurface);
    Release(shadow);
    Release(cube);
}

void Effects(int count, char** files) {
    std::vector<ID3DXEffect*> effects;
    for (int i = 0; i < count; ++i) {
        ID3DXEffect* effect = nullptr;
        if (SUCCEEDED(D3DXCreateEffectFromFileA(Device, files[i], nullptr, nullptr, 0, nullptr, &effect, nullptr)))
            effects.push_back(effect);
        else
            std::printf("effect %s: not loaded\n", files[i]);
    }
    // Each effect's first technique draws one triangle, so its shaders are made.
    VERTEX tri[3] = {{-0.5f, -0.5f, 0.5f, 0, 0, -1, ~0u, 0, 0, 0},
                     {0.5f, -0.5f, 0.5f, 0, 0, -1, ~0u, 0, 1, 0},
                     {0, 0.5f, 0.5f, 0, 0, -1, ~0u, 0, 0, 1}};
    Device->BeginScene();
    for (ID3DXEffect* effect : effects) {
        D3DXHANDLE technique = nullptr;
        effect->FindNextValidTechnique(nullptr, &technique);
        if (!technique) continue;
        effect->SetTechnique(technique);
        UINT passes = 0;
        effect->Begin(&passes, 0);
        for (UINT p = 0; p < passes; ++p) {
            effect->BeginPass(p);
            Device->SetFVF(VertexFvf);
            Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(VERTEX));
            effect->EndPass();
        }
        effect->End();
    }
    Device->EndScene();
    Finish();
    for (ID3DXEffect*& effect : effects) Release(effect);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) Figures = std::fopen(argv[1], "w");
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "driver_memory";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("driver_memory", "driver_memory", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1280, 720,
                                nullptr, nullptr, wc.hInstance, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(31);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = 1280;
    pp.BackBufferHeight = 720;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (!d3d || FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &Device))) {
        std::printf("driver_memory: no device\n");
        return 1;
    }
    std::vector<VERTEX> vertices;
    Triangles(vertices);
    // The steps, joined by '+', each reported after it is done.
    char steps[512];
    std::snprintf(steps, sizeof steps, "%s", argc > 2 ? argv[2] : "static_whole");
    Report("device");
    int done = 0;
    for (char* step = std::strtok(steps, "+"); step; step = std::strtok(nullptr, "+")) {
        if (!std::strcmp(step, "warm")) {
            // One triangle from user memory, as a game's first frame draws.
            Device->BeginScene();
            Device->SetFVF(VertexFvf);
            Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices.data(), sizeof(VERTEX));
            Device->EndScene();
        } else if (!std::strcmp(step, "static_whole")) StaticBuffer(D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, 0, vertices);
        else if (!std::strcmp(step, "static_pieces"))
            StaticBuffer(D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, 0, vertices, 256 * 1024);
        else if (!std::strcmp(step, "static_discard"))
            StaticBuffer(D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, D3DLOCK_DISCARD, vertices);
        else if (!std::strcmp(step, "managed")) StaticBuffer(D3DPOOL_MANAGED, D3DUSAGE_WRITEONLY, 0, vertices);
        else if (!std::strcmp(step, "dynamic"))
            StaticBuffer(D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DLOCK_DISCARD, vertices);
        else if (!std::strcmp(step, "dynamic_plain"))
            StaticBuffer(D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, vertices);
        else if (!std::strcmp(step, "user")) UserDraw(vertices);
        else if (!std::strcmp(step, "targets")) ShaderTargets();
        else if (!std::strcmp(step, "targets_flat")) ShaderTargets(true, false);
        else if (!std::strcmp(step, "targets_cube")) ShaderTargets(false, true);
        else if (!std::strcmp(step, "effects")) Effects(argc - 3, argv + 3);
        else if (!std::strcmp(step, "reset")) {
            D3DPRESENT_PARAMETERS again = pp;
            if (FAILED(Device->Reset(&again))) std::printf("driver_memory: reset failed\n");
        } else if (!std::strcmp(step, "evict")) Device->EvictManagedResources();
        else {
            std::printf("driver_memory: no step %s\n", step);
            continue;
        }
        char name[96];
        std::snprintf(name, sizeof name, "%d_%s", ++done, step);
        Report(name);
    }
    Release(Device);
    Report("device_released");
    d3d->Release();
    if (Figures) std::fclose(Figures);
    DestroyWindow(window);
    return 0;
}
