/*
 * Makes uniquely named folders and, when their owner is destroyed, deletes them or prints their
 * path. The per-object and the per-process folder share both helpers and differ in the outcome
 * they ask for: the current test's or the whole run's.
 */
#include "kz_test_scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace kztest {

namespace fs = std::filesystem;

namespace {

fs::path makeFolder() {
    // mkdtemp replaces the six X in place, so this string ends up holding the real path.
    std::string templ =
        (fs::temp_directory_path() / (std::string("kz-") + program_invocation_short_name + "-XXXXXX")).string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder " + templ);
    }
    return templ;
}

void removeOrKeep(const fs::path& dir, bool keep) {
    if (keep) {
        std::fprintf(stderr, "test files kept in %s\n", dir.c_str());
    } else {
        // With an error_code, a failed removal doesn't throw out of a destructor.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

}  // namespace

ScratchDir::ScratchDir() : dir(makeFolder()) {}

ScratchDir::~ScratchDir() { removeOrKeep(dir, ::testing::Test::HasFailure()); }

const fs::path& processScratchDir() {
    static const fs::path dir = makeFolder();
    // Destroyed before dir, at the process's end, after the last test.
    struct Cleanup {
        ~Cleanup() { removeOrKeep(dir, !::testing::UnitTest::GetInstance()->Passed()); }
    };
    static Cleanup cleanup;
    return dir;
}

}  // namespace kztest
