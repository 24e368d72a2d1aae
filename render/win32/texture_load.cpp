#include "render/win32/texture_load.h"

#include <d3dx9.h>

#include "core/file_bytes.h"
#include "core/file_names.h"
#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "model/image_decode.h"
#include "core/win32/wide.h"

namespace QKL {

namespace {

// A texture raised by the size rule and filled from a decoded image.
IDirect3DTexture9* TextureFromImage(IDirect3DDevice9* device, const IMAGE_DECODE& image, bool stretch) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(TextureSideRaise(image.Width), TextureSideRaise(image.Height), 1, 0,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        return nullptr;
    // The size the device made, which is what the texels are fitted to.
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    uint8* texels = static_cast<uint8*>(locked.pBits);
    if (stretch) TexelsStretch(image, desc.Width, desc.Height, texels, static_cast<std::size_t>(locked.Pitch));
    else TexelsCopy(image, desc.Width, desc.Height, texels, static_cast<std::size_t>(locked.Pitch));
    texture->UnlockRect(0);
    return texture;
}

}  // namespace

void TextureLoad(IDirect3DDevice9* device, IDirect3DTexture9** texture, const char* path, float size[2]) {
    // A null path asks for nothing: whatever texture is there stays.
    if (!path) return;
    Release(*texture);
    size[0] = size[1] = 0;
    if (!device) return;

    const uint64 limit = static_cast<uint64>(ImageSideMax) * ImageSideMax;
    const bool qki = FileExtensionIs(path, "qki");
    if (qki || FileExtensionIs(path, "psd")) {
        FILE_BYTES bytes;
        IMAGE_DECODE image;
        const bool read = FileBytesRead(path, bytes);
        const bool decoded =
            read && (qki ? QKI_Decode(bytes.Data, bytes.Size, image, limit) : PSD_Decode(bytes.Data, bytes.Size, image, limit));
        if (read && !decoded) QK.LogPrint("%s: %s", path, image.Refusal.c_str());
        // A QKI file that cannot be opened or decoded makes no texture at all.
        if (qki && !decoded) return;
        if (decoded) {
            size[0] = static_cast<float>(image.Width);
            size[1] = static_cast<float>(image.Height);
            *texture = TextureFromImage(device, image, qki);
            if (!*texture) size[0] = size[1] = 0;
            return;
        }
    }
    // Everything else goes to D3DX: full mipmap chain, point filtering, and
    // opaque black keyed out to transparent.
    D3DXIMAGE_INFO info{};
    if (SUCCEEDED(D3DXCreateTextureFromFileExW(device, WideFrom932(path).c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT,
                                               0xff000000, &info, nullptr, texture))) {
        size[0] = static_cast<float>(info.Width);
        size[1] = static_cast<float>(info.Height);
    } else {
        *texture = nullptr;
    }
}

void TextureBytesLoad(IDirect3DDevice9* device, IDirect3DTexture9** texture, const void* data, std::size_t size,
                      float got[2]) {
    Release(*texture);
    got[0] = got[1] = 0;
    if (!device || !data || !size || size > 0x7fffffffu) return;
    // As a file would load: full mipmap chain, point filtering, black keyed out.
    D3DXIMAGE_INFO info{};
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(device, data, static_cast<UINT>(size), D3DX_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                      D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xff000000, &info, nullptr,
                                                      texture))) {
        got[0] = static_cast<float>(info.Width);
        got[1] = static_cast<float>(info.Height);
    } else {
        *texture = nullptr;
    }
}

std::string TextureFullPath(const char* path) {
    if (!path || !path[0]) return "";
    wchar_t full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameW(WideFrom932(path).c_str(), MAX_PATH * 2, full, nullptr);
    std::string bytes;
    if (length > 0 && length < MAX_PATH * 2 && Cp932FromWide(full, bytes)) return bytes;
    return std::string(path);
}

}  // namespace QKL
