// The one texture loader: QKI and 8-bit RGB PSD files by the library's own
// decoders, every other image (and a PSD outside that subset) by D3DX.
#pragma once
#include <d3d9.h>

namespace QKL {

// A null path does nothing. Otherwise releases *texture, sets size to (0, 0), then loads path into a new
// managed A8R8G8B8 texture and writes the image's width and height into size.
// Failure leaves *texture null; a QKI or PSD file the decoder refuses is logged.
void TextureLoad(IDirect3DDevice9* device, IDirect3DTexture9** texture, const char* path, float size[2]);

}  // namespace QKL
