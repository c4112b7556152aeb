// A file holding given bytes in the temporary directory, named after the
// running test (unique, since ctest runs each test in its own process) and
// removed again when the TempFile goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qz5m::test {

class TempFile {
public:
    TempFile(const std::vector<uint8_t>& bytes, const char* extension = ".bin");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const char* path() const { return pathText_.c_str(); }

private:
    std::filesystem::path path_;
    std::string pathText_;  // path_ in narrow characters (they are wide on Windows)
};

}  // namespace qz5m::test
