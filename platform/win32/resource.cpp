// Resources of the program's own executable, made writable where they lie.
#include "platform/resource.h"

#include <windows.h>

#include <cstdint>

namespace qz5m::platform {

ResourceBytes findResource(const char* type, int identifier)
{
    constexpr ResourceBytes missing{nullptr, 0};
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(identifier), type);
    if (found == nullptr) {
        return missing;
    }
    HGLOBAL loaded = LoadResource(nullptr, found);
    void* base = LockResource(loaded);
    const DWORD size = SizeofResource(nullptr, found);
    if (base == nullptr || size > static_cast<DWORD>(INT32_MAX)) {
        return missing;
    }
    // The song is completed in place before it is read. Resource sections
    // are read-only unless the linker happened to mark them otherwise; pages
    // of the image become private copies once written.
    DWORD previousProtection = 0;
    if (size > 0 && !VirtualProtect(base, size, PAGE_READWRITE, &previousProtection)) {
        return missing;  // handing out bytes that fault on the first write helps no one
    }
    return ResourceBytes{static_cast<uint8_t*>(base), static_cast<int32_t>(size)};
}

}  // namespace qz5m::platform
