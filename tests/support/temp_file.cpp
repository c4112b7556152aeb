/*
 * Writes the given bytes to a file in the temporary directory, named from gtest's current suite
 * and test name plus the extension, and deletes that file in the destructor. It must be
 * constructed while a test is running, because current_test_info() is dereferenced without a
 * check. Removal uses the error_code overload, so a failed delete is ignored and nothing is thrown
 * from the destructor.
 */
#include "tests/support/temp_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace qz5m::test {

TempFile::TempFile(const std::vector<uint8_t>& bytes, const char* extension)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("qz5m_") + test->test_suite_name() + "_" + test->name() + extension;
    // Test names can contain '/', and replacing it keeps the name a single file name inside the
    // temporary directory.
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = std::filesystem::temp_directory_path() / name;
    pathText_ = path_.string();
    // The unnamed stream flushes and closes at the end of this statement, so the file is complete
    // before path() is handed out.
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile()
{
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace qz5m::test
