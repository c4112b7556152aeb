// Writes a patterned stand-in song image: make_song_image SIZE FILE.
#include <cstdio>
#include <cstdlib>

#include "song_image_pattern.h"

// Writes SIZE bytes of songImagePattern(0), songImagePattern(1) and so on to FILE, so tests can
// spot any byte the bake changed; exits 2 on wrong arguments, 1 when SIZE parses to zero or below
// or FILE cannot be opened or closed.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_song_image SIZE FILE\n");
        return 2;
    }
    const long size = std::strtol(argv[1], nullptr, 10);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (size <= 0 || file == nullptr) {
        std::fprintf(stderr, "make_song_image: cannot write '%s'\n", argv[2]);
        return 1;
    }
    for (long i = 0; i < size; ++i) {
        std::fputc(qz5m::synth::testing::songImagePattern(std::size_t(i)), file);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
