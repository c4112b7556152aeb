// x86: the widest loops the processor and the system support.
#include "mixer/mix_kernels.h"
#include "mixer/x86/mix_kernels_avx2.h"
#include "mixer/x86/mix_kernels_avx512.h"

namespace qz5m::mix {

const MixKernels& mixKernels()
{
    static const MixKernels& chosen = __builtin_cpu_supports("avx512f") ? avx512MixKernels()
                                      : __builtin_cpu_supports("avx2")  ? avx2MixKernels()
                                                                        : portableMixKernels();
    return chosen;
}

}  // namespace qz5m::mix
