// Resources embedded by qz5m_embed_resource (embed_resource.cmake): each one
// adds its bytes to a writable data section and an entry to the section
// "qz5m_resources", whose bounds the linker provides. A program that embeds
// nothing has no such section, and the weak bounds are null.
#include "platform/resource.h"

#include <cstring>
#include <limits>

namespace qz5m::platform {

namespace {

// Laid out as the generated assembler writes it: four address-sized words.
struct EmbeddedResource {
    uint8_t* begin;
    uint8_t* end;
    const char* type;
    intptr_t identifier;
};

// Type names compare without regard to ASCII case, as resource types do.
bool sameTypeName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

}  // namespace

}  // namespace qz5m::platform

extern "C" {
extern qz5m::platform::EmbeddedResource __start_qz5m_resources[] __attribute__((weak, visibility("hidden")));
extern qz5m::platform::EmbeddedResource __stop_qz5m_resources[] __attribute__((weak, visibility("hidden")));
}

namespace qz5m::platform {

ResourceBytes findResource(const char* type, int identifier)
{
    if (type == nullptr || __start_qz5m_resources == nullptr)
        return ResourceBytes{nullptr, 0};
    for (const EmbeddedResource* entry = __start_qz5m_resources; entry < __stop_qz5m_resources; ++entry) {
        if (entry->identifier != identifier || !sameTypeName(entry->type, type))
            continue;
        const auto size = entry->end - entry->begin;
        if (size < 0 || size > std::numeric_limits<int32_t>::max())
            return ResourceBytes{nullptr, 0};
        return ResourceBytes{entry->begin, static_cast<int32_t>(size)};
    }
    return ResourceBytes{nullptr, 0};
}

}  // namespace qz5m::platform
