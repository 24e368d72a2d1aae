// The whole contract between the portable core and the platform it runs on.
// The Win32 build fills it with the real thing (core/win32/platform_win32.cpp);
// native tests fill it with a recorder and a clock they drive.
#pragma once
#include "core/qk_types.h"
#include "core/texels.h"

#include <string>

namespace QKL {
class FILE_BYTES;
struct X_MESH;
}

namespace QKL::Platform {

// Milliseconds of the system's multimedia clock; wraps after 2^32 ms.
uint32 TimeGet();
// High-resolution counter. False when the machine has none; the library then
// counts milliseconds of TimeGet instead.
bool PerformanceFrequencyGet(int64* countsPerSecond);
int64 PerformanceCounterGet();
// Appends one finished line (already cut to the log's line size) to the log window.
void LogLineAppend(const char* line);
// The log's other two readers. LogFilePath: where the log file goes (qk.log
// beside the executable), empty for nowhere. LogTextUtf8: a log line, in the
// build's character set, as UTF-8. DebuggerLineWrite: one line to an attached
// debugger's output (nothing when none listens).
std::string LogFilePath();
std::string LogTextUtf8(const char* line);
void DebuggerLineWrite(const char* line);
// Modal box with one OK button, captioned with the host's title.
void MessageOk(const char* text);
// A whole file's bytes into bytes (Data, Size, Mapping); FileRelease gives
// them back and leaves bytes empty (it may be called on empty bytes).
bool FileMap(const char* path, FILE_BYTES& bytes);
void FileRelease(FILE_BYTES& bytes);
// Changes the process's current directory.
bool DirectoryChange(const char* path);
// Textures by handle, for every part of the library that draws an image
// (2D animations, scene images, the toon ramp, bump maps): 0 is no texture.
// A handle stays valid until TextureRelease, across device resets and device
// changes (a new device loads its file again, or copies its texels over).
// TextureFileLoad reads any image the library reads (QKI, PSD, and what the
// platform's loader knows); width and height get the image's size, 0 when
// it failed (handle 0).
int32 TextureFileLoad(const char* path, int32* width, int32* height);
// A texture holding a copy of 32-bit BGRA texels; 0 when it cannot be made.
int32 TexturePixelsCreate(const TEXELS& texels);
// The top level, locked for reading, and given back.
bool TextureLock(int32 handle, TEXELS& texels);
void TextureUnlock(int32 handle);
void TextureRelease(int32 handle);  // 0 and released handles are ignored

// Loads an image file into the texture of a model slot's texture reference
// (the slot's device-side record); its size goes to width and height.
bool ModelTextureLoad(int32 slot, int32 index, const char* path, int32* width, int32* height);
// Gives a model slot's texture reference `to` the texture already loaded for
// `from` (one texture, held by both); false when `from` holds none.
bool ModelTextureShare(int32 slot, int32 from, int32 to);
// The top level of a model slot's texture, locked for reading, and given back.
bool ModelTextureLock(int32 slot, int32 index, TEXELS& texels);
void ModelTextureUnlock(int32 slot, int32 index);
// The device-side record of a model slot: created with the slot, released
// (with every device resource in it) when the slot is freed.
bool ModelRenderCreate(int32 slot);
void ModelRenderRelease(int32 slot);

// The platform's .x mesh loader: the file's one mesh as plain lists (its
// vertices with position, normal and one texture coordinate). False, with
// the reason, when the loader refuses the file or there is none.
bool MeshFileLoad(const char* path, X_MESH& mesh, std::string& refusal);

}  // namespace QKL::Platform
