// Replays saved inputs through a fuzz target's entry point, without
// libFuzzer: for compilers and targets that have no libFuzzer (the 32-bit
// x86 build). Each argument is a file or a folder of files; every input is
// handed over in a buffer of exactly its size, so that a sanitizer sees a
// read past its end. A finding aborts, as it does under libFuzzer.
//
//   loader_replay fuzz/corpus/loader more-inputs/
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "%s: cannot read\n", file.string().c_str());
        return false;
    }
    // A heap block of the input's size alone (an empty input gets none).
    const std::unique_ptr<uint8_t[]> data(bytes.empty() ? nullptr : new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    size_t replayed = 0;
    bool readAll = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                readAll = replay(file) && readAll;
                ++replayed;
            }
        } else if (std::filesystem::is_regular_file(path, error)) {
            readAll = replay(path) && readAll;
            ++replayed;
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            readAll = false;
        }
        if (error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
            readAll = false;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    return readAll ? 0 : 1;
}
