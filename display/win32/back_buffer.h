// Reading back what the device drew: for tests, screenshots and debugging.
#pragma once
#include <d3d9.h>

#include <string>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

// The back buffer as 32-bit pixels (A8R8G8B8 or X8R8G8B8 order), rows top to
// bottom. False when the device cannot give it back.
bool BackBufferRead(IDirect3DDevice9* device, std::vector<uint32>& pixels, uint32& width, uint32& height);

// The back buffer as a PNG file.
bool BackBufferSave(IDirect3DDevice9* device, const char* fileName);

// A folder for pictures, made with its parents when missing; fullPath gets
// it as an absolute path (LibInit changes the current directory to Data).
// False when it cannot be made: a program then says so and stops, rather
// than run its whole course saving nothing.
bool ShotFolderMake(const char* folder, std::string& fullPath);

}  // namespace QKL
