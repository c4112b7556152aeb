// Plays a song built in code tick by tick, from a fresh play start, and
// records what the tests compare against their tables.
#pragma once

#include <utility>
#include <vector>

#include "mixer/player.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "tests/support/xm_builder.h"

namespace qz5m::test {

// A cell, in the order the tables read best.
inline song::NoteCell cell(uint8_t note, uint8_t instrument = 0, uint8_t volume = 0, uint8_t effect = 0,
                           uint8_t param = 0)
{
    return {note, instrument, volume, effect, param};
}

// Cell note 49 is the note that sounds at 8363 Hz with a plain sample.
inline constexpr uint8_t middleNote = 49;

// A plain looping sample: volume 64, centre panning, no finetune.
inline SampleSpec plainSample()
{
    return SampleSpec::sixteenBitFrames(std::vector<int>(256, 1000)).loop(fileLoopForward, 0, 256);
}

inline InstrumentSpec plainInstrument() { return InstrumentSpec::withSample(plainSample()); }

class SongPlayer {
public:
    explicit SongPlayer(const XmBuilder& builder) : song_(builder.module()), player_(song_.get())
    {
        seq::preparePlayback(player_);
    }

    song::Module& module() { return *song_; }
    mix::Player& player() { return player_; }
    seq::Channel& channel(int index = 0) { return player_.channels[index]; }
    mix::Voice& voice(int index = 0) { return *player_.channels[index].voice; }
    // The voice table's slot, whichever channel uses it.
    mix::Voice& voiceSlot(int index) { return player_.voices[index]; }

    void play(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            seq::sequencerTick(player_);
    }

    // Plays the ticks and records value(*this) after each.
    template <typename Value>
    std::vector<int> trace(int ticks, Value value)
    {
        std::vector<int> values;
        for (int i = 0; i < ticks; ++i) {
            seq::sequencerTick(player_);
            values.push_back(static_cast<int>(value(*this)));
        }
        return values;
    }

    // Plays the ticks and records (order, row) of each row tick among them.
    std::vector<std::pair<int, int>> rowsPlayed(int ticks)
    {
        std::vector<std::pair<int, int>> rows;
        for (int i = 0; i < ticks; ++i) {
            const bool rowTick = song_->tick == 0;
            seq::sequencerTick(player_);
            if (rowTick)
                rows.emplace_back(song_->order, song_->row);
        }
        return rows;
    }

private:
    OwnedModule song_;
    mix::Player player_;
};

// Field readers for trace().
inline int channelVolume(SongPlayer& p) { return p.channel().volume; }
inline int channelPeriod(SongPlayer& p) { return p.channel().period; }
inline int channelPeriodDelta(SongPlayer& p) { return p.channel().periodDelta; }
inline int channelPanning(SongPlayer& p) { return p.channel().panning; }
inline int channelVolumeDelta(SongPlayer& p) { return p.channel().volumeDelta; }
inline int volumeEnvelope(SongPlayer& p) { return p.channel().volumeEnvelopeValue; }
inline int triggered(SongPlayer& p) { return (p.channel().changeFlags & seq::changeTrigger) ? 1 : 0; }

}  // namespace qz5m::test
