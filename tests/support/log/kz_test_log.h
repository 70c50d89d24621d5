#pragma once

#include <string>
#include <vector>

// Captures what the process writes to its standard error stream, where
// Debian's liblog writes each Android log message as one line:
//   "OF E 12-30 03:28:08  2676  2676 message"
// (tag, priority letter V/D/I/W/E/F, date, time, pid, tid, text).
namespace kztest {

// Redirects a file descriptor (standard error by default) into a temporary
// file from start() to stop(). Writes from every thread are caught, including
// those of C libraries that bypass the C++ streams; the redirect also keeps a
// chatty library from being slowed by a pipe. Not reentrant: one capture per
// descriptor at a time.
class OutputCapture {
public:
    explicit OutputCapture(int fd) : targetFd(fd) {}
    ~OutputCapture();  // stops a capture still running, dropping its text
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    void start();
    // Restores the descriptor and returns everything written since start().
    std::string stop();
    bool active() const { return savedFd >= 0; }

private:
    int targetFd;
    int savedFd = -1;
    int fileFd = -1;
};

// Standard error, where liblog writes.
class StderrCapture : public OutputCapture {
public:
    StderrCapture() : OutputCapture(2) {}
};

// Standard output, where e.g. Debian's fakenect prints its warnings.
class StdoutCapture : public OutputCapture {
public:
    StdoutCapture() : OutputCapture(1) {}
};

struct LogLine {
    std::string tag;
    char priority = '?';  // V, D, I, W, E or F
    long pid = 0;
    long tid = 0;
    std::string message;
};

// The log lines with the given tag in captured text, in order. A line may
// follow other output on the same text line (libraries that print without a
// newline); a message that itself spans lines is cut at its first newline.
std::vector<LogLine> logLines(const std::string& text, const std::string& tag = "OF");

// Number of "OF" lines with this priority letter and exactly this message.
int countOfLines(const std::string& text, char priority, const std::string& message);
inline bool hasOfLine(const std::string& text, char priority, const std::string& message) {
    return countOfLines(text, priority, message) > 0;
}

}  // namespace kztest
