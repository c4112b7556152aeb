#include "mixer/offline_render.h"

#include <algorithm>

#include "mixer/output.h"
#include "mixer/output_buffers.h"
#include "mixer/virtual_wave_out.h"

namespace qz5m::mix {

bool renderOffline(song::Module* module, int64_t frames, const RenderedFrames& consumer)
{
    VirtualWaveOutDevice device;
    platform::WaveOutDevice* previousDevice = outputDevice();
    const bool previousThread = audioThreadEnabled();
    setOutputDevice(&device);
    setAudioThreadEnabled(false);

    const bool started = startPlayback(module);
    if (started) {
        // One block at a time keeps the refills a whole ring ahead of the
        // frames played, as the audio thread does.
        const int32_t blockFrames = outputGeometry.blockFrames;
        for (int64_t left = frames; left > 0;) {
            const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(left, blockFrames));
            device.play(static_cast<uint32_t>(chunk) * bytesPerFrame);
            if (consumer)
                consumer(device.recording().data(), chunk);
            device.clearRecording();
            refillPlayedBlocks();
            left -= chunk;
        }
        stopPlayback(module);
    }
    setOutputDevice(previousDevice);
    setAudioThreadEnabled(previousThread);
    return started;
}

}  // namespace qz5m::mix
