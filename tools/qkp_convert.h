// A loaded model record as a QKP description, so any file the loader reads
// can be written in the native format; and the check that the written file
// reads back as the same model.
#pragma once
#include <string>

#include "model/model3.h"
#include "tools/qkp_write.h"

namespace QKL {

// Everything a QKP 2006000 file holds, taken from the record.
QKP_DESC QKP_FromModel(const MODEL3& model);

// Empty when read holds the same counts, positions (bit for bit), faces,
// materials and texture names as original; else the first difference.
std::string QKP_ModelDifference(const MODEL3& original, const MODEL3& read);

}  // namespace QKL
