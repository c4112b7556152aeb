#include "synth/bake.h"

#include "synth/program_table.h"
#include "synth/sample_render.h"

namespace qz5m::synth {

void bakeSongImage(std::span<uint8_t> image)
{
    if (image.size() > static_cast<std::size_t>(songWorkCopySize))
        image = {};
    // Only the image's own bytes are written: a program whose sample would
    // reach past them is not written anywhere.
    renderProgramsIntoImage(image, sampleOffsetTable, synthProgramTable);
}

}  // namespace qz5m::synth
