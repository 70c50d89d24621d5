/*
 * Pairs making a temporary folder with deleting it, an empty path meaning there is none.
 */
#include "scratch.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace bench {

std::string makeScratchDir(const std::string& name) {
    std::string templ = "/tmp/kz-" + name + "-XXXXXX";
    // mkdtemp overwrites the six X's inside templ, so templ then holds the real name.
    return mkdtemp(templ.data()) != nullptr ? templ : std::string();
}

void removeScratchDir(const std::string& dir) {
    if (dir.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) {
        std::fprintf(stderr, "could not remove %s: %s\n", dir.c_str(), ec.message().c_str());
    }
}

}  // namespace bench
