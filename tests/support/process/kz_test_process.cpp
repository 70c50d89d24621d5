/*
 * Starts a child with its output sent to files, polls it until it ends or runs out of time, and
 * then loads both files into the Outcome. Signals are sent from the same polling loop, so their
 * timing is only as fine as its 5 ms sleep. The Outcome methods search the loaded text and need no
 * process any more.
 */
#include "kz_test_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace kztest {

std::vector<std::string> Outcome::lines(const std::string& prefix) const { return linesStartingWith(out, prefix); }

std::vector<double> Outcome::values(const std::string& name) const {
    std::vector<double> v;
    // The added space keeps "rate" from matching a line that starts with "rates"; the number is
    // parsed from just after it.
    for (const std::string& line : lines(name + " ")) {
        v.push_back(std::strtod(line.c_str() + name.size() + 1, nullptr));
    }
    return v;
}

int Outcome::countErr(const std::string& text) const { return countOccurrences(err, text); }

Outcome spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::filesystem::path& outPath, const std::filesystem::path& errPath, double timeout) {
    return spawn(argv, env, outPath, errPath, timeout, {});
}

Outcome spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::filesystem::path& outPath, const std::filesystem::path& errPath, double timeout,
              const std::vector<TimedSignal>& signals) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Inherited variables that env also sets are dropped, so each override appears once: with
        // A=1 inherited and A set to 2, the child gets only A=2.
        if (env.count(entry.substr(0, entry.find('='))) == 0) {
            envStrings.push_back(entry);
        }
    }
    for (const auto& [k, v] : env) {
        envStrings.push_back(k + "=" + v);
    }
    // These pointers lead into envStrings, so they are taken only once it is complete; a later
    // push_back could move the strings.
    std::vector<char*> envp;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) {
        argp.push_back(s.data());
    }
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input the child sees end of file at once instead of waiting on the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Outcome r;
    // The program is taken as a path, with no search of PATH, and argv must hold at least that one
    // entry.
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        r.err = "cannot start " + argv[0];
        return r;
    }
    int status = 0;
    size_t sent = 0;
    for (;;) {
        // The child is signalled only after this finds it not yet reaped, so its pid cannot have
        // passed to another process.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // At most one signal goes out per pass, in list order, so the list must be sorted by time:
        // an early entry behind a later one waits for it.
        if (sent < signals.size() && now >= signals[sent].seconds) {
            kill(pid, signals[sent].signal);
            ++sent;
        }
        if (now > timeout) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie behind.
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An exit code of 3 gives 3; death by a signal and a timeout both give -1.
    r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

}  // namespace kztest
