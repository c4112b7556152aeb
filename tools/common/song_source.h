// The song a tool plays: the built-in one, baked exactly as the program
// bakes it at start-up, any XM file read through the file stream, or a song
// source (NAME.song) compiled and baked the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "module/load_report.h"
#include "module/song.h"
#include "song_header.h"

namespace qz5m::tools {

class LoadedSong {
public:
    LoadedSong() = default;
    LoadedSong(const LoadedSong&) = delete;
    LoadedSong& operator=(const LoadedSong&) = delete;
    // Releases the module (stopping any playback of it first).
    ~LoadedSong();

    // Without a path: the built-in song. False with a one-line message when
    // there is none, the file cannot be read, is not XM, or does not load
    // (with the loader's reason).
    // Call at most once per process for the built-in song: baking writes
    // into the program's own copy of the image.
    bool load(const std::optional<std::string>& path, std::string& error);

    song::Module* module() const { return module_; }
    bool builtIn() const { return builtIn_; }
    // The file as given, or empty for the built-in song.
    const std::string& path() const { return path_; }
    const SongHeader& header() const { return header_; }
    // The image held in memory (a complete XM file): the built-in song or a
    // source after baking, an XM file read from a pipe or a device; empty
    // for an XM file read from disk.
    std::span<const uint8_t> bakedImage() const { return image_; }
    bool fromSource() const { return !sourceImage_.empty(); }
    // What songc --report says of a source's image; empty otherwise.
    const std::string& budget() const { return budget_; }
    // What the loader mended to play the file (parts missing from it,
    // samples left out), one line each; empty for a complete file.
    const std::vector<std::string>& repairs() const { return repairs_; }
    // The song as messages name it: 'tune.xm', or the built-in song.
    std::string shownName() const;
    // The name output files take by default: the file's name without its
    // extension, or the built-in song's name.
    std::string stem() const;

private:
    bool loadFromPipe(std::string& error);
    static std::string refusal(const std::string& path, const song::LoadReport& report);
    static void takeTexts(SongHeader& header, const song::Module& module, const song::LoadReport& report);
    // Loads image_; the message for a refusal starts with refused.
    bool loadImage(const std::string& refused, std::string& error);

    song::Module* module_ = nullptr;
    bool builtIn_ = false;
    std::string path_;
    SongHeader header_;
    std::span<const uint8_t> image_;
    std::vector<uint8_t> sourceImage_;
    std::vector<uint8_t> heldImage_;  // read from a pipe or a device
    std::string budget_;
    std::vector<std::string> repairs_;
};

// The most read of a song from a pipe or a device (the largest songs in
// the wild are a few tens of megabytes).
inline constexpr std::size_t largestPipedSong = std::size_t{256} << 20;

// The built-in song's name, used when a build carries no song to ask.
inline constexpr const char* builtInSongName = "zerith";

}  // namespace qz5m::tools
