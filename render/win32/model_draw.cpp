// Drawing the models of the visible objects.
#include "core/win32/qk.h"

namespace QKL {

void LIB::ObjectDrawAll() {}

}  // namespace QKL
