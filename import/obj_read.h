// Wavefront OBJ models with their MTL materials: positions (and the vertex
// colours some exporters write after them), texture coordinates, normals,
// faces of any size, usemtl materials (a group without one gets a material
// of its own), mtllib files beside the model with Kd, d or Tr, and map_Kd.
//
// Into the library's space as glTF is: OBJ is right-handed, so z is negated
// and every face's corners run the other way; v of the texture coordinates
// is turned over (OBJ counts it upwards, the device downwards).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

// The bytes of an MTL file the model names (as written after mtllib); false when there is none.
using OBJ_FILE_READ = bool (*)(void* user, const std::string& name, std::vector<uint8>& bytes);

struct OBJ_FILES {
    OBJ_FILE_READ Read = nullptr;  // null: no material file is read
    void* User = nullptr;
};

// The file's bytes into model, within vertexMax positions and polygonLimit
// faces; the texture references get the names map_Kd gives. Normals are not
// computed (the file's own are left in the normal list, one per corner
// index). False when the file is refused (report.Refusal says why).
bool OBJ_Parse(MODEL3& model, const uint8* data, std::size_t size, const OBJ_FILES& files, int32 vertexMax,
               int32 polygonLimit, MODEL_READ_REPORT& report);

// The loader's reader for "obj": material files and textures beside path.
bool OBJ_Load(LIB_CORE& lib, int32 slot, const uint8* data, std::size_t size, const char* path,
              MODEL_READ_REPORT& report);

}  // namespace QKL
