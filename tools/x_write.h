// A writer of DirectX .x files in all five of their forms (text, binary with
// 32- or 64-bit floats, and text or binary in MSZIP blocks), for test
// fixtures, fuzz seeds and benchmarks. Written from a description in code,
// faults included when a test asks for them.
#pragma once
#include <string>
#include <vector>

#include "model/model3.h"

namespace QKL {

struct X_MATERIAL_DESC {
    std::string Name;                // empty: written without a name
    color4 Diffuse{1, 1, 1, 1};
    std::string Texture;             // empty: no TextureFilename
};

struct X_MESH_DESC {
    std::vector<vec3> Positions;
    std::vector<std::vector<uint32>> Faces;
    std::vector<vec3> Normals;                   // empty: no MeshNormals
    std::vector<std::vector<uint32>> NormalFaces;
    std::vector<vec2> Uvs;                       // empty: no MeshTextureCoords
    bool MaterialList = false;
    uint32 MaterialCount = 0;                    // as declared, whatever follows
    std::vector<uint32> Attributes;              // face indexes, as many as given
    std::vector<X_MATERIAL_DESC> Materials;      // written inside the list
    std::vector<std::string> MaterialRefs;       // then "{ name }" references
    bool InFrame = false;                        // inside a Frame with this matrix
    float Matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct X_DESC {
    std::vector<X_MATERIAL_DESC> Materials;      // at the top level, before the meshes
    std::vector<X_MESH_DESC> Meshes;
    bool Templates = false;                      // template declarations first
    bool Unknown = false;                        // an object of an unknown template, passed over by readers
};

enum class X_FORM { Text, Binary, Binary64, TextZip, BinaryZip };

std::vector<uint8> X_Write(const X_DESC& desc, X_FORM form);

// A quad of two triangles on two materials, with normals and UVs.
X_DESC X_SampleQuad();
// A grid of faces triangles (two per cell), one Mesh, two materials.
X_DESC X_SampleGrid(int32 faces);

}  // namespace QKL
