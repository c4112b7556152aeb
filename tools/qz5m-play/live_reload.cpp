#include "live_reload.h"

#include "mixer/player.h"
#include "module/xm_loader.h"
#include "sequencer/sequencer.h"
#include "one_pass.h"
#include "song_compile.h"

namespace qz5m::play {

void continueAt(mix::Player& player, song::Module& next, int32_t order, int32_t row)
{
    player.module = &next;
    mix::resetVoices(player);
    seq::preparePlayback(player);
    next.nextOrder = order;
    next.nextRow = row;
}

LiveReload::LiveReload(const std::string& path, PositionLog& log, tools::FileWatch::Method method)
    : path_(path), log_(log), watch_(path, method)
{
    request_ = mix::PlaybackSwitch{&LiveReload::take, &handover_};
    handover_.log = &log;
}

LiveReload::~LiveReload()
{
    if (handing_)
        song::releaseModule(handover_.next);
    song::releaseModule(playing_);
}

void LiveReload::take(mix::Player& player, void* context)
{
    auto& handover = *static_cast<Handover*>(context);
    // The row log, the player's listener, goes on with the new song.
    continueAt(player, *handover.next, handover.order, handover.row);
    handover.log->recordCut(player.frame());
    handover.taken.store(true);
}

// Once playback has answered: the song it left is released (the first one
// belongs to whoever loaded it), or the new one when it was not taken.
void LiveReload::settleHandover()
{
    if (!handing_ || mix::playbackSwitchPending())
        return;
    handing_ = false;
    if (handover_.taken.load()) {
        song::releaseModule(playing_);
        playing_ = handover_.next;
        ++reloads_;
    } else {
        song::releaseModule(handover_.next);
    }
    handover_.next = nullptr;
}

bool LiveReload::poll(const std::optional<RowHeard>& heard)
{
    settleHandover();
    if (watch_.changed())
        changePending_ = true;
    // One handover at a time: a save during one is taken up after it.
    if (!changePending_ || handing_)
        return false;
    changePending_ = false;
    if (!watch_.exists()) {
        error_ = "'" + path_ + "' is gone: the song plays on as it was";
        return false;
    }

    tools::BakedSource baked;
    std::string error;
    if (!tools::bakeSongSource(path_, baked, error)) {
        error_ = error;
        ++failedSaves_;
        return false;
    }
    song::LoadReport report;
    song::Module* next = tools::loadSongImage(baked.image, &report);
    if (!next) {
        error_ = "'" + path_ + "' compiles, but its image does not load: " + report.refusal;
        ++failedSaves_;
        return false;
    }
    error_.clear();
    // Measured here, on the main thread, before playback takes the song
    // (which prepares it anew).
    lastPass_ = tools::measureOnePass(*next);
    handover_.next = next;
    handover_.order = heard ? heard->order : 0;
    handover_.row = heard ? heard->row : 0;
    handover_.taken.store(false);
    if (!mix::requestPlaybackSwitch(&request_)) {
        song::releaseModule(next);
        handover_.next = nullptr;
        return false;
    }
    handing_ = true;
    lastHandedOver_ = next;
    return true;
}

}  // namespace qz5m::play
