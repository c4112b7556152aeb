// The output's loops in AVX-512 (F and BW); only for processors that have it.
#pragma once

#include "mixer/mix_kernels.h"

namespace qz5m::mix {

// Each frame's samples read by its own load.
const MixKernels& avx512MixKernels();

// The samples of eight or sixteen frames read as one vector and spread by
// word permutes, where the step allows; by loads elsewhere.
const MixKernels& avx512PermuteMixKernels();

}  // namespace qz5m::mix
