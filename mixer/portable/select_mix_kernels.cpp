// Processors without a kernel variant of their own use the portable loops.
#include "mixer/mix_kernels.h"

namespace qz5m::mix {

const MixKernels& mixKernels() { return portableMixKernels(); }

}  // namespace qz5m::mix
