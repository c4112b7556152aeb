// Writes the loader fuzzer's seed corpus: the fixture builder's seed songs
// and the cut and refused files, one file each, into the directory given as
// the only argument.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/seed_songs.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_loader_seeds DIRECTORY\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = qz5m::test::repairSeeds();
    for (const auto& [name, song] : qz5m::test::seedSongs())
        files.emplace_back(name, song.xm());
    for (const auto& [name, bytes] : files) {
        const std::string path = std::string(argv[1]) + "/" + name + ".xm";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
            std::fprintf(stderr, "make_loader_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
