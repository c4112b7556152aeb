// x86: the widest loops the processor and the system support. Of the two
// AVX-512 variants, AMD's processors run the permutes (on an EPYC with
// AVX-512 they mix about 1.4 times as fast as the loads, whose eight scalar
// loads and inserts a step cost more there than the two word permutes);
// other makers' keep the loads, measured faster on a Xeon than the
// permute-based fetch tried then (no Intel processor was at hand to measure
// these permutes). The environment variable QZ5M_MIX_KERNELS picks another:
// "avx512-permute", "avx512-loads", "avx2" or "portable" (each where the
// processor has it, else the widest below it); the output is the same
// whichever runs.
#include <cstdlib>
#include <cstring>

#include "mixer/mix_kernels.h"
#include "mixer/x86/mix_kernels_avx2.h"
#include "mixer/x86/mix_kernels_avx512.h"

namespace qz5m::mix {

namespace {

bool asked(const char* value, const char* name) { return value && std::strcmp(value, name) == 0; }

const MixKernels& chooseMixKernels()
{
    const char* asks = std::getenv(mixKernelsCapVariable);
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512dq");
    if (avx512 && !asked(asks, "avx2") && !asked(asks, "portable")) {
        if (asked(asks, "avx512-permute"))
            return avx512PermuteMixKernels();
        if (asked(asks, "avx512-loads"))
            return avx512MixKernels();
        return __builtin_cpu_is("amd") ? avx512PermuteMixKernels() : avx512MixKernels();
    }
    if (__builtin_cpu_supports("avx2") && !asked(asks, "portable"))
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
