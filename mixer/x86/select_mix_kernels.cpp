// x86: the AVX2 loops where the processor and the system support them.
#include "mixer/mix_kernels.h"
#include "mixer/x86/mix_kernels_avx2.h"

namespace qz5m::mix {

const MixKernels& mixKernels()
{
    static const MixKernels& chosen = __builtin_cpu_supports("avx2") ? avx2MixKernels() : portableMixKernels();
    return chosen;
}

}  // namespace qz5m::mix
