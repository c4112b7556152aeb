// Placeholder: no outline font yet.
#include "platform/font.h"

namespace qz5m::platform {

FontHandle createFont(const FontRequest&) { return nullptr; }
void selectFont(DeviceContext, FontHandle) {}
bool buildOutlineGlyphs(DeviceContext, uint32_t, uint32_t, uint32_t, float, float, GlyphFormat, GlyphMetrics*)
{
    return false;
}

}  // namespace qz5m::platform
