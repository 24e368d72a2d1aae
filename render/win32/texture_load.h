// The one texture loader: QKI and 8-bit RGB PSD files by the library's own
// decoders, every other image (and a PSD outside that subset) by D3DX.
#pragma once
#include <d3d9.h>

#include <cstddef>
#include <string>
#include <vector>

namespace QKL {

// A null path does nothing. Otherwise releases *texture, sets size to (0, 0), then loads path into a new
// managed A8R8G8B8 texture and writes the image's width and height into size.
// Failure leaves *texture null; a QKI or PSD file the decoder refuses is logged.
void TextureLoad(IDirect3DDevice9* device, IDirect3DTexture9** texture, const char* path, float size[2]);

// The same from an image file's bytes in memory (the platform's decoders only).
void TextureBytesLoad(IDirect3DDevice9* device, IDirect3DTexture9** texture, const void* data, std::size_t size,
                      float size2[2]);

// The absolute form of a path the loader opened, kept with a texture so a new
// device can load the same file again whatever the current directory is by then.
std::string TextureFullPath(const char* path);

struct TEXTURE_HANDLE;
// The textures by handle across a device change (texture_handles.cpp): the
// release keeps every handle taken, with its file or a copy of its texels;
// the reload makes each texture again on the new device. False when one
// could not be made (its handle then draws nothing).
void TextureHandlesRelease(std::vector<TEXTURE_HANDLE>& handles);
bool TextureHandlesReload(IDirect3DDevice9* device, std::vector<TEXTURE_HANDLE>& handles);

}  // namespace QKL
