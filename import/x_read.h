// DirectX .x meshes. The library's own reader parses the file (text, binary
// with 32- or 64-bit floats, and both compressed) into one mesh of plain
// lists, on every platform; this side turns them into the model record. The
// platform's mesh loader is asked only for a file the reader refuses.
//
// What the reader takes: Mesh with its MeshNormals, MeshTextureCoords and
// MeshMaterialList; Material with TextureFilename, declared inside the list,
// in the Mesh or at the top level and named by references ("{ name }");
// Frame and FrameTransformMatrix, whose transforms move the meshes inside
// them. Every Mesh of the file joins one mesh, its materials after those of
// the meshes before it. template declarations and every other data object
// are passed over by their braces (MeshVertexColors too: the record's
// vertices have no colour of their own). A material list with fewer face
// indices than faces gives the rest its last index (one index: all faces).
//
// What is refused: a header other than "xof " with txt, bin, tzip or bzip
// and 0032 or 0064; a count or value missing where a known object needs it;
// a brace left open at the end; a compressed file whose blocks do not
// inflate to the size it states; a file with no Mesh.
// Kept but made valid: vertex, normal and material indices outside their
// Mesh's lists (the face is dropped, the normal and material become 0).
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
    // The file's normal list and each corner's index into it (three per
    // face, beside Indices); empty when the vertices carry their normals.
    std::vector<vec3> Normals;
    std::vector<uint32> NormalIndices;
    bool NormalsGiven = true;        // false: the file has none (the record's list is then made from the faces)
    int32 FaceCount = 0;
    bool Indices32 = false;          // the mesh kept 32-bit indices
    bool Loaded = false;             // the loader made a mesh (reading its lists may still have failed)
    double LoadMilliseconds = 0;     // the platform loader's own time for the file
};

inline constexpr int32 X_MaterialMax = 127;
// An index the reader found outside its list.
inline constexpr uint32 X_IndexNone = 0xffffffffu;

// Whether a face's material index names one of count materials: the one
// rule the reader and the record both apply.
bool X_MaterialValid(uint32 material, uint32 count);

// The file's bytes into one mesh. False with the reason when refused (the
// mesh is then empty).
bool X_Parse(const uint8* data, std::size_t size, X_MESH& mesh, std::string& reason);
// The blocks of a compressed file (header "xof 0303tzip" or "bzip") inflated
// into out, without the 16-byte header. False with the reason.
bool X_Inflate(const uint8* data, std::size_t size, std::vector<uint8>& out, std::string& reason);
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
// (refused by the reader and by the platform's loader, or out of memory);
// -1 when the platform's loader made a mesh but its lists (vertices,
// indices, face materials) could not be read. The slot then holds a new
// record. 0 for a slot outside the table.
inline constexpr int32 X_LoadFailed = static_cast<int32>(0x80004005u);  // E_FAIL
int32 X_LoadResult(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
                   MODEL_READ_REPORT& report);

// The loader's reader for "x".
bool X_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
            MODEL_READ_REPORT& report);

}  // namespace QKL
