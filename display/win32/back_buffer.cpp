/*
 * Copies render target 0 of a Direct3D 9 device into system memory, then hands it on as 32-bit
 * pixels or writes it as a PNG file. Both routes share one static copy step, and each releases the
 * surface it receives. A separate helper creates a folder and yields its absolute path. Failures
 * are reported as false, and no state is kept between calls.
 */
#include "display/win32/back_buffer.h"

#include <d3dx9.h>

#include <cstring>
#include <string>

namespace QKL {

// A system-memory copy of render target 0; the caller releases it.
static IDirect3DSurface9* BackBufferCopy(IDirect3DDevice9* device, D3DSURFACE_DESC& desc) {
    if (!device) return nullptr;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target))) return nullptr;
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    IDirect3DSurface9* resolved = nullptr;
    // GetRenderTargetData needs a system-memory destination with the source's exact size and
    // format, so all three come from the target's description.
    HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                     nullptr);
    if (SUCCEEDED(hr) && desc.MultiSampleType != D3DMULTISAMPLE_NONE) {
        // A multisampled target must be resolved before it can be read.
        hr = device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                        &resolved, nullptr);
        if (SUCCEEDED(hr)) hr = device->StretchRect(target, nullptr, resolved, nullptr, D3DTEXF_NONE);
    }
    if (SUCCEEDED(hr)) hr = device->GetRenderTargetData(resolved ? resolved : target, copy);
    if (resolved) resolved->Release();
    target->Release();
    // The copy can exist even though a later step failed, so it is released here and the caller
    // gets only null.
    if (FAILED(hr)) {
        if (copy) copy->Release();
        return nullptr;
    }
    return copy;
}

bool BackBufferRead(IDirect3DDevice9* device, std::vector<uint32>& pixels, uint32& width, uint32& height) {
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* copy = BackBufferCopy(device, desc);
    if (!copy) return false;
    bool ok = false;
    D3DLOCKED_RECT locked{};
    // Any other format returns false before the outputs are touched.
    if ((desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        width = desc.Width;
        height = desc.Height;
        pixels.resize(static_cast<size_t>(width) * height);
        // Row by row, because Pitch may exceed the packed row: a width of 3 needs 12 bytes, yet
        // rows may start 16 apart.
        for (uint32 y = 0; y < height; ++y)
            std::memcpy(&pixels[static_cast<size_t>(y) * width], static_cast<const char*>(locked.pBits) + y * locked.Pitch,
                        width * 4);
        copy->UnlockRect();
        ok = true;
    }
    copy->Release();
    return ok;
}

bool BackBufferSave(IDirect3DDevice9* device, const char* fileName) {
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* copy = BackBufferCopy(device, desc);
    if (!copy) return false;
    const bool ok = SUCCEEDED(D3DXSaveSurfaceToFileA(fileName, D3DXIFF_PNG, copy, nullptr, nullptr));
    copy->Release();
    return ok;
}

}  // namespace QKL

namespace QKL {

bool ShotFolderMake(const char* folder, std::string& fullPath) {
    fullPath.clear();
    if (!folder || !folder[0]) return false;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(folder, sizeof full, full, nullptr);
    // When the buffer is too small, the call returns the size it needs, so a length this large
    // means there is no usable path.
    if (length == 0 || length >= sizeof full) return false;
    std::string path(full, length);
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    // Each parent in turn; the ones that exist already refuse, which is fine.
    for (std::size_t i = 0; i < path.size(); ++i) {
        // For C:\a\b, the separator at 2 follows the colon and is skipped; the one at 4 creates
        // C:\a.
        if ((path[i] == '\\' || path[i] == '/') && i > 0 && path[i - 1] != ':')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
    // Creation also fails for an existing folder, so the attributes decide; a plain file of that
    // name gives false.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    fullPath = path;
    return true;
}

}  // namespace QKL
