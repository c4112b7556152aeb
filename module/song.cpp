#include "module/song.h"

#include <algorithm>

namespace qz5m::song {

Sample emptySample{};
Instrument emptyInstrument{};

const char* formatName(SongFormat format)
{
    switch (format) {
    case SongFormat::mod: return "MOD";
    case SongFormat::s3m: return "S3M";
    case SongFormat::xm: break;
    }
    return "XM";
}

std::string formatText(const Module& module)
{
    std::string text = formatName(module.format);
    // The variant is the loader's own text; the bound keeps a record that
    // was filled otherwise from being read past its end.
    const char* end = std::find(module.variant, module.variant + variantCapacity, '\0');
    const std::string variant(module.variant, end);
    if (!variant.empty())
        text += " (" + variant + ")";
    return text;
}

}  // namespace qz5m::song
