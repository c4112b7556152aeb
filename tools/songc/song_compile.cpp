/*
 * Runs parseSong and then writeXmImage on a source text, and turns a source, layout or allocation
 * failure into one prefixed message with a false result.
 */
#include "tools/songc/song_compile.h"

#include <new>

#include "tools/songc/song_parser.h"

namespace qz5m::songc {

bool compileSong(const std::string& text, const std::string& sourceName, CompiledSong& compiled, std::string& error)
{
    compiled.layoutFailed = false;
    compiled.report = ImageReport{};
    try {
        // The song is stored before the image is written, so after a LayoutError it still holds
        // the parsed song.
        compiled.song = parseSong(text);
        compiled.image = writeXmImage(compiled.song, compiled.report);
        return true;
    } catch (const SourceError& e) {
        error = sourceName + ":" + std::to_string(e.line()) + ": " + e.what();
    } catch (const LayoutError& e) {
        error = sourceName + ": layout: " + e.what();
        compiled.layoutFailed = true;
    } catch (const std::bad_alloc&) {
        error = sourceName + ": out of memory";
    }
    return false;
}

}  // namespace qz5m::songc
