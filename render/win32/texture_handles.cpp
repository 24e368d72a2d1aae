// Textures by handle: one table the portable core reaches through the
// platform contract, so 2D animations, scene images, the toon ramp and the
// bump maps share one loader and one release. Handles are table index + 1.
#include <cstring>
#include <utility>

#include "core/platform.h"
#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "render/win32/texture_load.h"
#include "core/texts.h"

namespace QKL {

namespace {

// Locks the top level of an A8R8G8B8 texture for reading.
bool TextureTexelsLock(IDirect3DTexture9* texture, TEXELS& texels) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // The format is checked before the lock because the copies made from these texels count four
    // bytes each. On true the level stays locked and the caller must call UnlockRect(0); on false
    // nothing is left locked.
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
        FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return false;
    texels = TEXELS{static_cast<const uint8*>(locked.pBits), static_cast<std::size_t>(locked.Pitch), desc.Width,
                    desc.Height};
    return true;
}

// A one-level managed A8R8G8B8 texture holding a copy of texels, or null.
IDirect3DTexture9* TextureFromTexels(IDirect3DDevice9* device, const TEXELS& texels) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(texels.Width, texels.Height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                     nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    // Rows are copied one by one since either pitch may exceed Width * 4: a row of 3 texels is 12
    // bytes even where the next row starts 16 bytes on.
    for (uint32 y = 0; y < texels.Height; ++y)
        std::memcpy(static_cast<uint8*>(locked.pBits) + y * static_cast<std::size_t>(locked.Pitch),
                    texels.Data + y * texels.Pitch, texels.Width * 4u);
    texture->UnlockRect(0);
    return texture;
}

}  // namespace

// Handle 1 is index 0. Zero, negative and past-the-end handles give null, as does an entry that
// holds no texture.
IDirect3DTexture9* LIB::TextureGet(int32 handle) const {
    return handle > 0 && static_cast<std::size_t>(handle) <= TextureHandles.size() ? TextureHandles[handle - 1].Texture
                                                                                    : nullptr;
}

// Takes over the caller's reference without adding one. A null texture becomes handle 0, so a
// failed creation can be passed straight in.
int32 LIB::TextureHandleTake(IDirect3DTexture9* texture) {
    if (!texture) return 0;
    TEXTURE_HANDLE entry;
    entry.Used = true;
    entry.Texture = texture;
    // The lowest free entry is reused: with 1 to 3 taken and 2 released, the next take returns 2.
    // The test is on Used, not Texture, because an entry waiting for a new device has no texture
    // yet is still taken.
    for (std::size_t i = 0; i < TextureHandles.size(); ++i)
        if (!TextureHandles[i].Used) {
            TextureHandles[i] = std::move(entry);
            return static_cast<int32>(i + 1);
        }
    TextureHandles.push_back(std::move(entry));
    return static_cast<int32>(TextureHandles.size());
}

namespace Platform {

int32 TextureFileLoad(const char* path, int32* width, int32* height) {
    *width = *height = 0;
    if (!QK.Device || !path) return 0;
    IDirect3DTexture9* texture = nullptr;
    float size[2] = {0, 0};
    TextureLoad(QK.Device, &texture, path, size);
    if (!texture) return 0;
    *width = static_cast<int32>(size[0]);
    *height = static_cast<int32>(size[1]);
    const int32 handle = QK.TextureHandleTake(texture);
    // Set after the take, which writes a fresh entry over the old one. The texture is not null
    // here, so the handle is at least 1 and the index is valid.
    QK.TextureHandles[static_cast<std::size_t>(handle - 1)].FullPath = TextureFullPath(path);
    return handle;
}

int32 TexturePixelsCreate(const TEXELS& texels) {
    if (!QK.Device || !texels.Data || texels.Width == 0 || texels.Height == 0) return 0;
    return QK.TextureHandleTake(TextureFromTexels(QK.Device, texels));
}

bool TextureLock(int32 handle, TEXELS& texels) { return TextureTexelsLock(QK.TextureGet(handle), texels); }

void TextureUnlock(int32 handle) {
    if (IDirect3DTexture9* texture = QK.TextureGet(handle)) texture->UnlockRect(0);
}

void TextureRelease(int32 handle) {
    if (handle <= 0 || static_cast<std::size_t>(handle) > QK.TextureHandles.size()) return;
    TEXTURE_HANDLE& entry = QK.TextureHandles[static_cast<std::size_t>(handle - 1)];
    Release(entry.Texture);
    // The entry is reset in place, which frees its number for the next take; erasing it would
    // shift the later entries and change what their handles mean.
    entry = TEXTURE_HANDLE{};
}

bool ModelTextureLock(int32 slot, int32 index, TEXELS& texels) {
    MODEL3_RENDER* render = QK.ModelRender[slot].get();
    // A slot without a render record passes null, which the lock answers with false.
    return TextureTexelsLock(render ? render->Textures[index] : nullptr, texels);
}

}  // namespace Platform

// A handle's texture goes with its device; the handle stays taken, with what
// makes its texture again: the file's path, or a copy of the texels.
void TextureHandlesRelease(std::vector<TEXTURE_HANDLE>& handles) {
    for (TEXTURE_HANDLE& entry : handles) {
        if (!entry.Texture) continue;
        TEXELS texels;
        // Only a texture without a path needs its texels saved. If the lock fails nothing is
        // saved, and the reload then returns false.
        if (entry.FullPath.empty() && TextureTexelsLock(entry.Texture, texels)) {
            entry.Width = texels.Width;
            entry.Height = texels.Height;
            // The copy is packed without row padding: 3 x 2 texels take 24 bytes, with row 1 at
            // byte 12. The reload passes Width * 4 as the pitch to match.
            entry.Texels.resize(static_cast<std::size_t>(texels.Width) * texels.Height * 4u);
            for (uint32 y = 0; y < texels.Height; ++y)
                std::memcpy(&entry.Texels[static_cast<std::size_t>(y) * texels.Width * 4u], texels.Data + y * texels.Pitch,
                            texels.Width * 4u);
            entry.Texture->UnlockRect(0);
        }
        Release(entry.Texture);
    }
}

bool TextureHandlesReload(IDirect3DDevice9* device, std::vector<TEXTURE_HANDLE>& handles) {
    bool all = true;
    for (TEXTURE_HANDLE& entry : handles) {
        // Free entries and those that still have a texture are passed over, so a repeated call
        // tries only the missing ones.
        if (!entry.Used || entry.Texture) continue;
        if (!entry.FullPath.empty()) {
            float size[2];
            TextureLoad(device, &entry.Texture, entry.FullPath.c_str(), size);
        } else if (!entry.Texels.empty()) {
            entry.Texture = TextureFromTexels(
                device, TEXELS{entry.Texels.data(), static_cast<std::size_t>(entry.Width) * 4u, entry.Width, entry.Height});
            // Swapping with an empty vector gives the memory back, which clear() need not do.
            std::vector<uint8>().swap(entry.Texels);
        }
        // One failure does not end the loop: the remaining entries are still reloaded.
        if (!entry.Texture) {
            all = false;
            if (!entry.FullPath.empty()) QK.LogPrint(TextLocal("テクスチャを読み直せません %s"), entry.FullPath.c_str());
        }
    }
    return all;
}

}  // namespace QKL
