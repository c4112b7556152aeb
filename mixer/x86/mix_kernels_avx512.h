// The output's loops in AVX-512; only for processors that have it.
#pragma once

#include "mixer/mix_kernels.h"

namespace qz5m::mix {

const MixKernels& avx512MixKernels();

}  // namespace qz5m::mix
