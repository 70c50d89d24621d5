#pragma once

#include <filesystem>
#include <string>

// Folders for the files a test writes, under the system's temporary folder and
// named after the test program (kz-<program>-XXXXXX). A folder is removed when
// its tests passed; when one failed it is kept for a look, and its path is
// written to standard error.
namespace kztest {

// A folder for one test case (or fixture), made on construction and removed
// on destruction unless the current test has failed by then. Throws
// std::system_error when it cannot be made.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return dir; }
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }

private:
    std::filesystem::path dir;
};

// The test process's folder, made at the first call and shared by all its
// tests; removed at the process's end when every test passed.
const std::filesystem::path& processScratchDir();
// A path in it.
inline std::filesystem::path processScratch(const std::string& name) { return processScratchDir() / name; }

}  // namespace kztest
