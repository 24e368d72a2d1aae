// DirectX .x meshes. The platform's mesh loader parses the file (text,
// binary or compressed) and hands back one mesh as plain lists; this side
// turns them into the model record, the same on every platform.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

// What the platform's loader gives for one mesh.
struct X_MESH {
    struct MATERIAL {
        color4 Diffuse{1, 1, 1, 1};  // 0 to 1
        std::string TextureFile;     // as the file names it; empty for none
    };
    struct VERTEX {
        vec3 Position, Normal;
        vec2 Uv;
    };
    std::vector<MATERIAL> Materials;
    std::vector<VERTEX> Vertices;
    std::vector<uint32> Indices;     // three per face
    std::vector<uint32> Attributes;  // the material of each face
    int32 FaceCount = 0;
    bool Indices32 = false;          // the mesh kept 32-bit indices
    bool Loaded = false;             // the loader made a mesh (reading its lists may still have failed)
    double LoadMilliseconds = 0;     // the platform loader's own time for the file
};

inline constexpr int32 X_MaterialMax = 127;
inline constexpr float X_PositionScale = 5.0f;

// The mesh into the record: materials and their texture references (not
// loaded), positions, normals and faces, within vertexMax and polygonLimit.
// Normals of the faces are not computed.
void X_Build(MODEL3& model, const X_MESH& mesh, int32 vertexMax, int32 polygonLimit, const char* path,
             MODEL_READ_REPORT& report);

// Where a texture named in a .x file is: the name as given, its base name in
// the current folder, then the name and its base name in the .x file's folder.
std::string X_TextureFind(const std::string& name, const char* path);

// A compressed .x file ("bzip" or "tzip" after "xof 0303") is whole: its
// blocks, each a 16-bit unpacked and packed size and the packed bytes, end
// exactly at the file's end and unpack to the size it states. Wine's loader
// reads past a cut block and crashes, so cut files never reach it. Other
// kinds are true here. False with the reason.
bool X_CompressedCheck(const uint8* data, std::size_t size, std::string& reason);

// What Model3_XLoad returns: 1 read; E_FAIL when the file gave no mesh
// (refused before the loader or by it); -1 when a mesh was made but its
// lists (vertices, indices, face materials) could not be read. The slot then
// holds a new record. 0 for a slot outside the table.
inline constexpr int32 X_LoadFailed = static_cast<int32>(0x80004005u);  // E_FAIL
int32 X_LoadResult(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
                   MODEL_READ_REPORT& report);

// The loader's reader for "x".
bool X_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
            MODEL_READ_REPORT& report);

}  // namespace QKL
