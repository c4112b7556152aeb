// Writes the songs the peer comparison renders: the 22-channel song shaped
// like a real one that the mixer's benchmarks use, and the same with 20
// channels, as XM files any player opens. Usage: make_peer_songs DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/realistic_song.h"

namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = file && std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_peer_songs DIRECTORY\n");
        return 2;
    }
    for (const int channels : {20, 22}) {
        const std::string name = "realistic" + std::to_string(channels);
        const std::string path = std::string(argv[1]) + "/" + name + ".xm";
        if (!writeFile(path, qz5m::test::realisticSongBuilder(channels).name(name).xm())) {
            std::fprintf(stderr, "make_peer_songs: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
