#pragma once

#include "kz_test_text.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Running a program of the project as a process of its own, as the tests do
// where the library's state or exit handler is per process.
namespace kztest {

struct Outcome {
    int status = -1;  // exit status; -1 when killed or not normally ended
    std::string out;  // standard output
    std::string err;  // standard error
    double seconds = 0.0;

    // The lines of standard output that start with prefix, in order.
    std::vector<std::string> lines(const std::string& prefix) const;
    // The number after the space of each line "name <number>", in order.
    std::vector<double> values(const std::string& name) const;
    // How often text occurs in standard error.
    int countErr(const std::string& text) const;
};

// Runs argv (argv[0] a path) with this process's environment, where env adds
// or replaces entries; standard input is /dev/null, standard output and error
// go to the two files. Killed after timeout seconds (status -1).
Outcome spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::filesystem::path& outPath, const std::filesystem::path& errPath, double timeout);

// A signal sent to the child at seconds after its start.
struct TimedSignal {
    double seconds;
    int signal;
};

// The same, sending signals on the way.
Outcome spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::filesystem::path& outPath, const std::filesystem::path& errPath, double timeout,
              const std::vector<TimedSignal>& signals);

}  // namespace kztest
