// Arbitrary bytes into the loader, twice. Through the stream contract: a
// song that loads must meet every Module invariant, then play a few hundred
// ticks through the sequencer and the mixer, and is released again. Through
// the library's public API: refused with a reason, or opened, described,
// rendered in both formats, sought and moved about, and closed. A sanitizer
// report, a leak, a stream left open, a broken invariant or a mixed value
// that is not a number is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/load_and_play.h"
#include "qz5m/qz5m.h"

namespace {

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void renderSome(qz5m_player* player, int frames)
{
    static int16_t s16[2 * 1500];
    static float f32[2 * 1500];
    if (qz5m_render_s16(player, s16, frames, nullptr) != QZ5M_OK ||
        qz5m_render_f32(player, f32, frames / 2, nullptr) != QZ5M_OK)
        finding("the API refuses to render an open song");
    for (int i = 0; i < frames; ++i)
        if (!std::isfinite(f32[i]))
            finding("the API renders a value that is not a number");
}

void throughTheApi(const uint8_t* data, size_t size)
{
    qz5m_report* report = qz5m_report_create();
    qz5m_player* player = nullptr;
    if (qz5m_open_memory(data, size, QZ5M_DEFAULT_RATE, report, &player) != QZ5M_OK) {
        if (player || !*qz5m_report_refusal(report))
            finding("the API refuses a song without a reason");
        qz5m_report_destroy(report);
        return;
    }
    qz5m_song_info info;
    if (qz5m_get_song_info(player, &info) != QZ5M_OK || !info.name || !info.tracker)
        finding("the API describes an open song without its texts");
    for (int i = 0; i < info.instruments; ++i) {
        if (!qz5m_instrument_name(player, i))
            finding("an instrument of the song has no name");
        for (int s = 0; s < qz5m_instrument_samples(player, i); ++s)
            if (!qz5m_sample_name(player, i, s))
                finding("a sample of the song has no name");
    }
    renderSome(player, 1500);
    qz5m_seek_frame(player, 20000);
    renderSome(player, 700);
    qz5m_set_position(player, info.song_length - 1, 0);
    renderSome(player, 1500);
    qz5m_seek_frame(player, 100);
    qz5m_solo_channel(player, 1);
    renderSome(player, 900);
    qz5m_close(player);
    qz5m_report_destroy(report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qz5m::fuzz::loadAndPlay(data, size);
    throughTheApi(data, size);
    return 0;
}
