// One number for many results of the vector and matrix helpers and of the
// skin pass, so the native and the Windows builds can be shown to compute
// the same floats bit for bit.
#pragma once
#include <cstdint>

std::uint64_t MathDigest();
