// What each stored pattern costs of the image and what is left for the
// first instrument's header: the text of songc --report, also shown by the
// players' --info for a song source.
#pragma once

#include <string>

#include "tools/songc/song_source.h"
#include "tools/songc/xm_image.h"

namespace qz5m::songc {

// After a layout failure, the report as far as the image got.
std::string budgetReport(const SongSpec& song, const ImageReport& report);

}  // namespace qz5m::songc
