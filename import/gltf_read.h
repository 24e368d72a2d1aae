// glTF 2.0 models (.gltf with its buffers and images beside it, .glb, data
// URIs): the triangles of the default scene placed by their nodes, the base
// colour of the materials, the skins as bones with two weights per vertex,
// and every animation as a motion sampled at 60 frames a second.
//
// Conversion into the library's space: glTF is right-handed with +Y up and
// +Z towards the viewer; the library is left-handed. Every point, normal and
// transform has its z negated, and every triangle's winding is reversed so
// that front faces stay front faces. One glTF unit (a metre) is one library unit.
//
// What is refused (the report says why): bytes that are neither a JSON
// document nor a GLB container of version 2, a container whose chunks run
// past its end, JSON nested deeper than 64 levels, a required extension this
// reader does not know, a node hierarchy that is not a tree, more than 127
// joints (bone 0 is the record's fixed root), an accessor that reaches past
// its buffer or view, an index past its vertices. Clamped or skipped and
// logged: primitives that are points or lines, morph targets, cameras,
// materials past 128, animations past 100, texture sets other than the
// first, optional extensions, frames past ten minutes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

// Where a texture reference's image comes from: a file beside the model
// (File, as the glTF names it) or the bytes of an embedded image.
struct GLTF_IMAGE {
    std::string File;
    std::vector<uint8> Bytes;
};

// The bytes of a file the model names beside itself (its buffers), by the
// name as written in the model (percent escapes already decoded). False when
// there is none.
using GLTF_FILE_READ = bool (*)(void* user, const std::string& name, std::vector<uint8>& bytes);

struct GLTF_FILES {
    GLTF_FILE_READ Read = nullptr;  // null: only embedded buffers are read
    void* User = nullptr;
};

// The files of a model in Folder: names inside that folder only (no
// absolute name, no way up), read by GLTF_FileBeside (user: a GLTF_BESIDE).
struct GLTF_BESIDE {
    std::string Folder;
};
bool GLTF_FileBeside(void* user, const std::string& name, std::vector<uint8>& bytes);

// The file's bytes into model (geometry, materials, bones and motions
// replaced), within vertexMax positions and polygonLimit faces. images gets
// the source of each texture reference (index 0 unused). Normals are not
// computed. False when the file is refused (report.Refusal says why).
bool GLTF_Parse(MODEL3& model, const uint8* data, std::size_t size, const GLTF_FILES& files, int32 vertexMax,
                int32 polygonLimit, MODEL_READ_REPORT& report, std::vector<GLTF_IMAGE>& images);

// The loader's reader for "gltf" and "glb": buffers are read beside path.
bool GLTF_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
               MODEL_READ_REPORT& report);

}  // namespace QKL
