/*
 * Loads the song a tool plays, in one of four ways. With no path it is the built-in resource; a
 * .song name is compiled and baked; a path that exists but is neither a regular file nor a
 * directory is read whole into memory; any other path goes to the file loader. The in-memory cases
 * share loadImage, and image_ views the resource, sourceImage_ or heldImage_, whichever holds the
 * bytes. header_ is read from the first bytes of the file or image, and takeTexts replaces its
 * texts for formats other than XM.
 */
#include "song_source.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "module/file_stream.h"
#include "module/resource_stream.h"
#include "module/song_loader.h"
#include "module/music_resource.h"
#include "module/xm_loader.h"
#include "platform/resource.h"
#include "synth/bake.h"
#include "synth/music_bake.h"
#include "input_file.h"
#include "song_compile.h"
#include "terminal.h"

namespace qz5m::tools {

LoadedSong::~LoadedSong()
{
    // freeModule is used instead of releaseModule, so any playback of the module is stopped first.
    if (module_)
        song::freeModule(module_);
}

bool LoadedSong::load(const std::optional<std::string>& path, std::string& error)
{
    if (!path) {
        builtIn_ = true;
        // The samples are baked before the module is loaded, so the module plays the baked image.
        // Baking writes into the program's own copy of that image, which is why this path is meant
        // to run only once.
        synth::bakeSongSamples();
        const platform::ResourceBytes bytes = platform::findResource(song::musicResourceType, song::musicResourceId);
        if (!bytes.base || bytes.size <= 0) {
            error = "no built-in song in this build; give an XM file";
            return false;
        }
        image_ = std::span<const uint8_t>(bytes.base, static_cast<std::size_t>(bytes.size));
        header_ = readSongHeader(image_);
        // The built-in song skips takeTexts and keeps no repairs, so its header comes from the
        // resource bytes alone.
        module_ = song::loadMusic();
        if (!module_) {
            error = "the built-in song does not load";
            return false;
        }
        return true;
    }
    path_ = *path;
    // The extension is tested before the filesystem is asked, so a .song name is always compiled,
    // even from a pipe.
    if (isSongSource(path_)) {
        BakedSource baked;
        if (!bakeSongSource(path_, baked, error))
            return false;
        sourceImage_ = std::move(baked.image);
        budget_ = std::move(baked.budget);
        // image_ views sourceImage_, which this object keeps for as long as the span is used.
        image_ = sourceImage_;
        header_ = readSongHeader(image_);
        return loadImage("'" + path_ + "' compiles, but its image does not load: ", error);
    }
    std::error_code code;
    // If status fails, exists() is false, and the open in readSongHeaderFile reports the error
    // instead.
    const std::filesystem::file_status status = std::filesystem::status(path_, code);
    // Directories fall through to the file path, where opening or reading them gives the message.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return loadFromPipe(error);
    // The header is read in a pass of its own, then the loader opens the file again.
    if (!readSongHeaderFile(path_, header_, error))
        return false;
    song::LoadReport report;
    module_ = song::loadModuleFile(path_.c_str(), &report);
    if (!module_) {
        error = refusal(path_, report);
        return false;
    }
    takeTexts(header_, *module_, report);
    repairs_ = std::move(report.repairs);
    return true;
}

// A file in no format played here, or one that does not load.
std::string LoadedSong::refusal(const std::string& path, const song::LoadReport& report)
{
    // An unrecognised file and an empty one get the same message.
    if (report.refusal == song::unrecognisedSong || report.refusal == song::emptySong)
        return "'" + path + "' is not an XM or MOD file";
    return "'" + path + "' does not load: " + report.refusal;
}

// The header fields read from the file's first bytes are XM's; other
// formats' texts come from the loader.
void LoadedSong::takeTexts(SongHeader& header, const song::Module& module, const song::LoadReport& report)
{
    // An XM module keeps the fields read from the header bytes.
    if (module.format == song::SongFormat::xm)
        return;
    header.name = printable(report.text.name);
    header.tracker = printable(report.text.tracker);
    header.storedPatterns = module.patternSlotCount;
}

// A pipe or a device (standard input, <(...)) can be read only once and
// not sought: the song is read into memory whole, as the loader would read
// it anyway, up to a size no song comes near.
bool LoadedSong::loadFromPipe(std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readWholeInput(path_, bytes, error, largestPipedSong))
        return false;
    // A read that goes past the limit is refused rather than loaded in part.
    if (bytes.size() > largestPipedSong) {
        // Shifting by 20 gives MiB: 256 for the limit set in the header.
        error = "'" + path_ + "' holds more than " + std::to_string(largestPipedSong >> 20) +
                " MiB, the most read of a song from a pipe or a device";
        return false;
    }
    header_ = readSongHeader(bytes);
    heldImage_ = std::move(bytes);
    // image_ views heldImage_, which keeps the piped bytes alive.
    image_ = heldImage_;
    return loadImage("'" + path_ + "' does not load: ", error);
}

bool LoadedSong::loadImage(const std::string& refused, std::string& error)
{
    song::LoadReport report;
    module_ = loadSongImage(image_, &report);
    if (!module_) {
        // Uses the same test as refusal, so pipes and sources give the same "not an XM or MOD
        // file" message as files on disk.
        const bool unrecognised = report.refusal == song::unrecognisedSong || report.refusal == song::emptySong;
        error = unrecognised ? refusal(path_, report) : refused + report.refusal;
        return false;
    }
    takeTexts(header_, *module_, report);
    repairs_ = std::move(report.repairs);
    return true;
}

std::string LoadedSong::shownName() const { return builtIn_ ? std::string("the built-in song") : "'" + path_ + "'"; }

std::string LoadedSong::stem() const
{
    if (builtIn_)
        return builtInSongName;
    // std::filesystem gives the last name without its extension: "music/tune.xm" becomes "tune". A
    // path with no file name falls back to "song".
    const std::string stem = std::filesystem::path(path_).stem().string();
    return stem.empty() ? std::string("song") : stem;
}

}  // namespace qz5m::tools
