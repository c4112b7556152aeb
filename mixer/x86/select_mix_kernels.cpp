// x86: the widest loops the processor and the system support. For measuring
// the narrower ones on the same processor, the environment variable
// QZ5M_MIX_KERNELS set to "avx2" or "portable" caps the choice; the output
// is the same whichever runs.
#include <cstdlib>
#include <cstring>

#include "mixer/mix_kernels.h"
#include "mixer/x86/mix_kernels_avx2.h"
#include "mixer/x86/mix_kernels_avx512.h"

namespace qz5m::mix {

namespace {

const MixKernels& chooseMixKernels()
{
    const char* cap = std::getenv(mixKernelsCapVariable);
    const bool portableOnly = cap && std::strcmp(cap, "portable") == 0;
    const bool avx2Only = cap && std::strcmp(cap, "avx2") == 0;
    if (!portableOnly && !avx2Only && __builtin_cpu_supports("avx512f"))
        return avx512MixKernels();
    if (!portableOnly && __builtin_cpu_supports("avx2"))
        return avx2MixKernels();
    return portableMixKernels();
}

}  // namespace

const MixKernels& mixKernels()
{
    static const MixKernels& chosen = chooseMixKernels();
    return chosen;
}

}  // namespace qz5m::mix
