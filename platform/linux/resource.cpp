// Placeholder: no embedded resources yet.
#include "platform/resource.h"

namespace qz5m::platform {

ResourceBytes findResource(const char*, int) { return ResourceBytes{nullptr, 0}; }

}  // namespace qz5m::platform
