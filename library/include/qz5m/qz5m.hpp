// qz5m.hpp: the C API (qz5m.h) for C++17 and later: an owning Player whose
// errors are exceptions, and spans for buffers. Header-only; link the same
// library. The thread rules of qz5m.h hold unchanged: render() allocates
// nothing and throws only for a misuse (a null buffer cannot occur here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#if __cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#include <span>
// Marks that std::span is available, which turns on the span overloads of render below.
#define QZ5M_HPP_SPAN 1
#endif

#include "qz5m/qz5m.h"

namespace qz5m {

// A failed call: its status, and for a refused song the loader's reason.
class Error : public std::runtime_error {
public:
    // The message is the status's own text, followed by ": " and detail when detail is not empty.
    Error(qz5m_status status, const std::string& detail)
        : std::runtime_error(detail.empty() ? std::string(qz5m_status_message(status))
                                            : std::string(qz5m_status_message(status)) + ": " + detail),
          status_(status)
    {
    }
    qz5m_status status() const noexcept { return status_; }

private:
    qz5m_status status_;
};

// Turns any status other than QZ5M_OK into an Error that carries detail.
inline void check(qz5m_status status, const std::string& detail = {})
{
    if (status != QZ5M_OK)
        throw Error(status, detail);
}

// What a load said: the refusal and the repairs.
struct LoadNotes {
    // The report's refusal text, copied whether or not the open succeeded.
    std::string refusal;
    std::vector<std::string> repairs;
};

// Owns one qz5m_player through a unique_ptr that calls qz5m_close, so a Player can be moved but
// not copied. Only its static factories can make one.
class Player {
public:
    // The built-in song 'zerith'.
    static Player builtin(int rate = QZ5M_DEFAULT_RATE, LoadNotes* notes = nullptr)
    {
        // Each factory wraps its C call in a lambda of the common shape that open expects.
        return open([&](qz5m_report* r, qz5m_player** p) { return qz5m_open_builtin(rate, r, p); }, notes);
    }
    static Player fromFile(const std::string& path, int rate = QZ5M_DEFAULT_RATE, LoadNotes* notes = nullptr)
    {
        return open([&](qz5m_report* r, qz5m_player** p) { return qz5m_open_file(path.c_str(), rate, r, p); },
                    notes);
    }
    static Player fromMemory(const void* bytes, std::size_t size, int rate = QZ5M_DEFAULT_RATE,
                             LoadNotes* notes = nullptr)
    {
        return open([&](qz5m_report* r, qz5m_player** p) { return qz5m_open_memory(bytes, size, rate, r, p); },
                    notes);
    }

    // The raw handle for C calls; the Player keeps ownership of it.
    qz5m_player* handle() const noexcept { return player_.get(); }

    qz5m_song_info info() const
    {
        qz5m_song_info info;
        check(qz5m_get_song_info(handle(), &info));
        return info;
    }
    // One pass's length (measured on the first call; see qz5m_get_pass_length).
    int64_t passFrames() const
    {
        int64_t frames = 0;
        // The outputs that are not wanted are passed as null, so each accessor fetches one field.
        check(qz5m_get_pass_length(handle(), &frames, nullptr, nullptr));
        return frames;
    }
    double passSeconds() const
    {
        double seconds = 0;
        check(qz5m_get_pass_length(handle(), nullptr, &seconds, nullptr));
        return seconds;
    }

    qz5m_position position() const
    {
        qz5m_position position;
        check(qz5m_get_position(handle(), &position));
        return position;
    }

    // Interleaved stereo: frames = values / 2. The frames of song written.
    int render(int16_t* interleaved, int frames)
    {
        int rendered = 0;
        check(qz5m_render_s16(handle(), interleaved, frames, &rendered));
        return rendered;
    }
    int render(float* interleaved, int frames)
    {
        int rendered = 0;
        check(qz5m_render_f32(handle(), interleaved, frames, &rendered));
        return rendered;
    }
#ifdef QZ5M_HPP_SPAN
    // frameCount halves the span's value count into frames, so an odd trailing value is left
    // untouched.
    int render(std::span<int16_t> interleaved) { return render(interleaved.data(), frameCount(interleaved.size())); }
    int render(std::span<float> interleaved) { return render(interleaved.data(), frameCount(interleaved.size())); }
#endif

    // Each setter passes its status through check, so a refusal throws Error.
    void setRepeats(int repeats) { check(qz5m_set_repeats(handle(), repeats)); }
    void seekFrame(int64_t frame) { check(qz5m_seek_frame(handle(), frame)); }
    void seekSeconds(double seconds) { check(qz5m_seek_seconds(handle(), seconds)); }
    void setPosition(int order, int row) { check(qz5m_set_position(handle(), order, row)); }
    void setMuted(uint32_t channels) { check(qz5m_set_muted(handle(), channels)); }
    void mute(int channel, bool muted = true) { check(qz5m_mute_channel(handle(), channel, muted ? 1 : 0)); }
    void solo(int channel) { check(qz5m_solo_channel(handle(), channel)); }

    // A null name becomes an Error with QZ5M_ERROR_ARGUMENT that names the index, such as "no
    // instrument 7".
    std::string instrumentName(int index) const
    {
        const char* name = qz5m_instrument_name(handle(), index);
        if (!name)
            throw Error(QZ5M_ERROR_ARGUMENT, "no instrument " + std::to_string(index));
        return name;
    }

private:
    // Deleters for the two C handles, so each is released on every path out, including a throw.
    struct Close {
        void operator()(qz5m_player* player) const noexcept { qz5m_close(player); }
    };
    struct ReportDeleter {
        void operator()(qz5m_report* report) const noexcept { qz5m_report_destroy(report); }
    };

    explicit Player(qz5m_player* player) : player_(player) {}

    // Halves a value count into frames and clamps the result to INT32_MAX to fit the int
    // parameter: 9 values give 4 frames.
    static int frameCount(std::size_t values)
    {
        const std::size_t frames = values / 2;
        return frames > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(frames);
    }

    template <typename Open>
    static Player open(Open&& opener, LoadNotes* notes)
    {
        // Held in a unique_ptr so the report is destroyed whether open returns or throws. A null
        // report is treated as out of memory.
        std::unique_ptr<qz5m_report, ReportDeleter> report(qz5m_report_create());
        if (!report)
            throw std::bad_alloc();
        qz5m_player* player = nullptr;
        const qz5m_status status = opener(report.get(), &player);
        // notes are filled before check can throw, so a caller that catches the Error still reads
        // the refusal and the repairs. Clearing repairs first keeps a reused LoadNotes from piling
        // up old lines.
        if (notes) {
            notes->refusal = qz5m_report_refusal(report.get());
            notes->repairs.clear();
            for (int i = 0; i < qz5m_report_repair_count(report.get()); ++i)
                notes->repairs.emplace_back(qz5m_report_repair(report.get(), i));
        }
        // The refusal becomes the Error's detail, appended to the status message.
        check(status, qz5m_report_refusal(report.get()));
        return Player(player);
    }

    std::unique_ptr<qz5m_player, Close> player_;
};

// A built-in synthesizer program's sample (index 0..14), as the bake makes it.
inline std::vector<int16_t> synthBuiltin(int index, int* instrument = nullptr)
{
    int16_t* samples = nullptr;
    std::size_t length = 0;
    check(qz5m_synth_builtin(index, &samples, &length, instrument));
    // Owns the C-allocated buffer until the copy into the vector is made, so qz5m_free runs even
    // if that copy throws.
    const std::unique_ptr<int16_t, void (*)(void*)> owned(samples, qz5m_free);
    return std::vector<int16_t>(samples, samples + length);
}

// Any program's sample, from its bytes.
inline std::vector<int16_t> synthProgram(const void* bytes, std::size_t size)
{
    int16_t* samples = nullptr;
    std::size_t length = 0;
    check(qz5m_synth_program(bytes, size, &samples, &length));
    // As in synthBuiltin, the library's buffer is freed by qz5m_free once it has been copied.
    const std::unique_ptr<int16_t, void (*)(void*)> owned(samples, qz5m_free);
    return std::vector<int16_t>(samples, samples + length);
}

}  // namespace qz5m
