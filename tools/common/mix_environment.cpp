/*
 * Builds the warning from the mixer's own variable name and accepted values, the unknown value
 * shown through printable(); a null value shows as empty quotes.
 */
#include "mix_environment.h"

#include <cstdlib>

#include "mixer/mix_kernels.h"
#include "terminal.h"

namespace qz5m::tools {

std::string mixEnvironmentWarning()
{
    if (mix::mixKernelsCapRecognised())
        return {};
    const char* value = std::getenv(mix::mixKernelsCapVariable);
    return std::string("warning: ") + mix::mixKernelsCapVariable + " takes " + mix::mixKernelsCapValues + ", not '" +
           printable(value ? value : "") + "'; it is ignored";
}

}  // namespace qz5m::tools
