#pragma once

#include <string>

namespace bench {

// A new folder /tmp/kz-<name>-XXXXXX for a benchmark's files; empty when it
// cannot be made.
std::string makeScratchDir(const std::string& name);
// Removes the folder and everything in it (nothing for an empty path); says
// so on standard error when it cannot.
void removeScratchDir(const std::string& dir);

}  // namespace bench
