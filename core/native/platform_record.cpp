/*
 * Answers the platform calls from one process-wide STATE instead of real devices. A caller fills
 * the inputs first (clock values, image sizes, meshes, texels to lock), runs the library code,
 * then reads back what the calls recorded. File mapping and directory changes are the exception:
 * they go to the operating system through POSIX calls. The state has no lock, so calls that touch
 * it belong on one thread.
 */
#include "core/native/platform_record.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_bytes.h"
#include "model/mesh_prep.h"
#include "core/platform.h"

namespace PlatformRecord {

STATE& State() {
    static STATE state;
    return state;
}

// Assigns into the same object, so a STATE& taken earlier stays valid. Texture handles start again
// at 1, and texel pointers obtained from TextureLock end here.
void Reset() { State() = STATE{}; }

}  // namespace PlatformRecord

namespace QKL::Platform {

uint32 TimeGet() { return PlatformRecord::State().Milliseconds; }

bool PerformanceFrequencyGet(int64* countsPerSecond) {
    *countsPerSecond = PlatformRecord::State().CounterFrequency;
    // The frequency is written even when the answer is false.
    return PlatformRecord::State().HasCounter;
}

int64 PerformanceCounterGet() { return PlatformRecord::State().Counter; }

void LogLineAppend(const char* line) { PlatformRecord::State().Log.emplace_back(line); }

std::string LogFilePath() { return PlatformRecord::State().LogFilePath; }

// Native literals are UTF-8 already.
std::string LogTextUtf8(const char* line) { return line; }

void DebuggerLineWrite(const char* line) { PlatformRecord::State().DebuggerLines.emplace_back(line); }

void MessageOk(const char* text) { PlatformRecord::State().Messages.emplace_back(text); }

bool ModelRenderCreate(int32 slot) {
    PlatformRecord::State().RenderRecords.insert(slot);
    return true;
}

bool FileMap(const char* path, FILE_BYTES& bytes) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat info;
    // Only a regular file has a size that can be mapped whole; a directory can also be opened for
    // reading.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // mmap rejects a length of 0, so an empty file succeeds with bytes left as the caller passed
    // it.
    if (ok && info.st_size > 0) {
        void* map = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ok = map != MAP_FAILED;
        if (ok) {
            bytes.Data = static_cast<const uint8*>(map);
            bytes.Size = static_cast<std::size_t>(info.st_size);
            bytes.Mapping = map;
        }
    }
    // The mapping outlives the descriptor, so closing here is right on success and failure alike.
    close(fd);
    return ok;
}

void FileRelease(FILE_BYTES& bytes) {
    // munmap needs the mapped length, so it must run before Size is cleared. The null Mapping left
    // behind makes a second release do nothing.
    if (bytes.Mapping) munmap(bytes.Mapping, bytes.Size);
    bytes.Data = nullptr;
    bytes.Size = 0;
    bytes.Mapping = nullptr;
}

bool DirectoryChange(const char* path) { return chdir(path) == 0; }

bool ModelTextureLoad(int32 slot, int32 index, const char* path, int32* width, int32* height) {
    PlatformRecord::STATE& state = PlatformRecord::State();
    state.TexturesLoaded.push_back({slot, index, path});
    *width = *height = 0;
    // A model texture loads when ImageFiles names its file, with that size.
    auto it = path ? state.ImageFiles.find(path) : state.ImageFiles.end();
    if (it == state.ImageFiles.end()) return false;
    state.ModelTexturesHeld.insert({slot, index});
    *width = static_cast<int32>(it->second.Width);
    *height = static_cast<int32>(it->second.Height);
    return true;
}

bool ModelTextureLock(int32 slot, int32 index, TEXELS& texels) {
    // Locking looks only at Texels, not at ModelTexturesHeld: a texture that loaded still cannot
    // be locked until the caller has supplied its texels.
    const auto& heightMaps = PlatformRecord::State().Texels;
    auto it = heightMaps.find({slot, index});
    if (it == heightMaps.end()) return false;
    texels = it->second;
    return true;
}

void ModelTextureUnlock(int32, int32) {}

bool ModelTextureShare(int32 slot, int32 from, int32 to) {
    PlatformRecord::STATE& state = PlatformRecord::State();
    if (from == to || !state.ModelTexturesHeld.count({slot, from})) return false;
    state.TexturesShared.push_back({slot, from, to});
    // The target now counts as holding a texture, so shares can chain: 0 to 1, then 1 to 2.
    state.ModelTexturesHeld.insert({slot, to});
    return true;
}

int32 TextureFileLoad(const char* path, int32* width, int32* height) {
    PlatformRecord::STATE& state = PlatformRecord::State();
    state.ImageFilesAsked.emplace_back(path ? path : "");
    *width = *height = 0;
    auto it = path ? state.ImageFiles.find(path) : state.ImageFiles.end();
    if (it == state.ImageFiles.end()) return 0;
    PlatformRecord::STATE::TEXTURE texture;
    texture.Path = path;
    texture.Width = it->second.Width;
    texture.Height = it->second.Height;
    // Zeroed texels, 4 bytes each, since only the size of the image is known; 2 by 3 gives 24
    // bytes. The cast comes first so the product is not computed in 32 bits.
    texture.Texels.assign(static_cast<std::size_t>(texture.Width) * texture.Height * 4, 0);
    *width = static_cast<int32>(texture.Width);
    *height = static_cast<int32>(texture.Height);
    // Counting starts at 1, which leaves 0 to mean failure. Released numbers are not handed out
    // again before a Reset.
    const int handle = state.NextTexture++;
    state.Textures[handle] = std::move(texture);
    return handle;
}

int32 TexturePixelsCreate(const TEXELS& texels) {
    if (!texels.Data || texels.Width == 0 || texels.Height == 0) return 0;
    PlatformRecord::STATE& state = PlatformRecord::State();
    PlatformRecord::STATE::TEXTURE texture;
    texture.Width = texels.Width;
    texture.Height = texels.Height;
    // Copies row by row to drop padding: with Width 2 and Pitch 12, it takes 8 bytes at offset 0
    // and 8 at offset 12. TextureLock relies on this when it reports a pitch of Width * 4.
    for (uint32 y = 0; y < texels.Height; ++y)
        texture.Texels.insert(texture.Texels.end(), texels.Data + y * texels.Pitch,
                              texels.Data + y * texels.Pitch + texels.Width * 4);
    const int handle = state.NextTexture++;
    state.Textures[handle] = std::move(texture);
    return handle;
}

bool TextureLock(int32 handle, TEXELS& texels) {
    auto& textures = PlatformRecord::State().Textures;
    auto it = textures.find(handle);
    if (it == textures.end()) return false;
    // Points into the stored texels without copying. Map entries do not move when others are
    // added, so the pointer holds until this handle is released or the state is reset.
    texels = TEXELS{it->second.Texels.data(), it->second.Width * 4u, it->second.Width, it->second.Height};
    return true;
}

void TextureUnlock(int32) {}

void TextureRelease(int32 handle) { PlatformRecord::State().Textures.erase(handle); }

void ModelRenderRelease(int32 slot) {
    PlatformRecord::STATE& state = PlatformRecord::State();
    state.RenderRecords.erase(slot);
    // Drops only what the slot holds now; the load and share records stay for the caller to read.
    // erase returns the next iterator, so the loop must not advance again after it.
    for (auto it = state.ModelTexturesHeld.begin(); it != state.ModelTexturesHeld.end();)
        it = it->first == slot ? state.ModelTexturesHeld.erase(it) : std::next(it);
}

bool MeshFileLoad(const char* path, X_MESH& mesh, std::string& refusal) {
    const auto& state = PlatformRecord::State();
    const auto unreadable = path ? state.MeshesUnreadable.find(path) : state.MeshesUnreadable.end();
    // Checked before Meshes, so a path listed in both is refused. Loaded is true despite the false
    // result, which tells this case from an unknown path, where mesh is left untouched.
    if (unreadable != state.MeshesUnreadable.end()) {
        mesh = X_MESH{};
        mesh.Loaded = true;
        refusal = unreadable->second;
        return false;
    }
    auto it = path ? state.Meshes.find(path) : state.Meshes.end();
    if (it == state.Meshes.end()) {
        refusal = "この環境には .x のメッシュローダーがありません";
        return false;
    }
    mesh = it->second;
    mesh.Loaded = true;
    return true;
}

}  // namespace QKL::Platform
