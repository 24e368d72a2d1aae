// The libFuzzer entry of one target; QKL_FUZZ_TARGET names its function.
#include <cstddef>
#include <cstdint>

extern "C" int QKL_FUZZ_TARGET(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return QKL_FUZZ_TARGET(data, size); }
