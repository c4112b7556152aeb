// What a load says about a song: why it was refused, or what was mended so
// that it could play. The engine only collects these lines; the tools print
// them.
#pragma once

#include <string>
#include <vector>

#include "module/song_text.h"

namespace qz5m::song {

struct LoadReport {
    // One line naming why the song was refused; empty when it loaded.
    std::string refusal;
    // One line per repair in a song that loaded (parts missing from the
    // file, samples left out); empty for a song that loaded as stored.
    std::vector<std::string> repairs;
    // The song's texts, as far as the file was read.
    SongText text;
};

// The loader's side of a report, which may be absent: the program's own
// start-up asks for none.
class LoadNotes {
public:
    explicit LoadNotes(LoadReport* report) : report_(report) {}

    // Records the reason (the first one counts) and returns false, for
    // "return notes.refuse(...)".
    bool refuse(const std::string& reason)
    {
        if (report_ && report_->refusal.empty())
            report_->refusal = reason;
        return false;
    }
    bool outOfMemory() { return refuse("there is not enough memory to load the song"); }
    void repaired(std::string what)
    {
        if (report_)
            report_->repairs.push_back(std::move(what));
    }

    // Where the texts go; null when nobody asked.
    SongText* text() { return report_ ? &report_->text : nullptr; }

private:
    LoadReport* report_;
};

// "1 sample", "3 samples".
inline std::string counted(long count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace qz5m::song
