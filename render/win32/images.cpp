// The table of loaded 2D images and the handles hosts load files into.
#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "render/win32/texture_load.h"
#include "core/texts.h"

namespace QKL {

int32 LIB::ImageLoad(int32 handle, const char* path) {
    int32 taken = -1;
    return ImageEntryLoad(handle, path, taken);
}

// Every scene load fills its objects' handles anew. Entries are never given
// back to the host, so a chain of scenes that loops would take another entry,
// and keep another texture, on every pass until the table or the 32-bit
// address space ran out. What a scene took it gives back when it loads the
// same handle again; the host's own entries are left alone.
int32 LIB::SceneImageLoad(int32 handle, const char* path) {
    if (!Device || !SlotValid(handle, ImageHandles)) return -1;
    int32& earlier = SceneImageEntries[handle];
    if (SlotValid(earlier - 1, ImageTableSize)) {
        IMAGE& entry = ImageTable[earlier - 1];
        Release(entry.Texture);
        entry = IMAGE{};
    }
    int32 taken = -1;
    const int32 index = ImageEntryLoad(handle, path, taken);
    earlier = taken + 1;
    return index;
}

int32 LIB::ImageEntryLoad(int32 handle, const char* path, int32& taken) {
    if (!Device || !SlotValid(handle, ImageHandles)) return -1;
    int32 index = 0;
    while (index < ImageTableSize && ImageTable[index].Used) ++index;
    if (index == ImageTableSize) return -1;
    taken = index;
    IMAGE& entry = ImageTable[index];
    entry.Used = 1;
    Images[handle].Index = index;
    entry.FileName = path ? path : "";
    float size[2] = {0, 0};
    TextureLoad(Device, &entry.Texture, path, size);
    entry.Width = size[0];
    entry.Height = size[1];
    if (entry.Texture) {
        entry.FullPath = TextureFullPath(path);
        Images[handle].Loaded = 1;
        return index;
    }
    // The entry stays taken, with a size the 2D drawing can still use.
    entry.Width = entry.Height = 32;
    Images[handle].Index = -1;
    return -1;
}

IMAGE_SIZE LIB::ImageSize(int32 handle) const {
    if (!SlotValid(handle, ImageHandles) || !Images[handle].Loaded || Images[handle].Index < 0) return {0, 0};
    const IMAGE& entry = ImageTable[Images[handle].Index];
    return {entry.Width, entry.Height};
}

void LIB::ImageBind(int32 index) {
    if (!Device) return;
    Device->SetTexture(0, SlotValid(index, ImageTableSize) ? ImageTable[index].Texture : nullptr);
}

void LIB::TexturesRelease() {
    for (IMAGE& entry : ImageTable) Release(entry.Texture);
    TextureHandlesRelease(TextureHandles);
    for (auto& render : ModelRender)
        if (render) Release(render->Textures);
}

// The same files into the same entries, handles and texture references, so
// every number the game holds means what it meant; the images keep their sizes.
void LIB::TexturesReload() {
    if (!Device) return;
    for (IMAGE& entry : ImageTable) {
        if (!entry.Used || entry.Texture || entry.FullPath.empty()) continue;
        float size[2];
        TextureLoad(Device, &entry.Texture, entry.FullPath.c_str(), size);
        if (!entry.Texture) LogPrint(TextLocal("テクスチャを読み直せません %s"), entry.FullPath.c_str());
    }
    TextureHandlesReload(Device, TextureHandles);
    for (auto& render : ModelRender) {
        if (!render) continue;
        for (int32 t = 0; t < TextureMax; ++t) {
            const std::string& path = render->TextureFiles[t];
            if (!render->Textures[t] && !render->TextureBytes[t].empty()) {
                float size[2];
                TextureBytesLoad(Device, &render->Textures[t], render->TextureBytes[t].data(), render->TextureBytes[t].size(), size);
                if (!render->Textures[t]) LogPrint(TextLocal("テクスチャを読み直せません (埋め込み画像 %d)"), static_cast<int>(t));
                continue;
            }
            if (render->Textures[t] || path.empty()) continue;
            float size[2];
            TextureLoad(Device, &render->Textures[t], path.c_str(), size);
            if (!render->Textures[t]) LogPrint(TextLocal("テクスチャを読み直せません %s"), path.c_str());
        }
    }
}

}  // namespace QKL
