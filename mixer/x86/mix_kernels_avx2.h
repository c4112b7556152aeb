// The output's loops in AVX2; only for processors that have it.
#pragma once

#include "mixer/mix_kernels.h"

namespace qz5m::mix {

const MixKernels& avx2MixKernels();

}  // namespace qz5m::mix
