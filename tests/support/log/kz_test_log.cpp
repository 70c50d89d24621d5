/*
 * Swaps a descriptor for a temporary file and later reads that file back, then picks log lines out
 * of such text with a regular expression. savedFd holds the original descriptor and doubles as the
 * sign that a capture is running, so start() and stop() must alternate.
 */
#include "kz_test_log.h"

#include "kz_test_text.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace kztest {

OutputCapture::~OutputCapture() {
    if (active()) {
        stop();
    }
}

void OutputCapture::start() {
    if (active()) {
        throw std::logic_error("OutputCapture: already capturing");
    }
    char path[] = "/tmp/kz-stderr-XXXXXX";
    fileFd = mkstemp(path);
    if (fileFd < 0) {
        throw std::runtime_error("OutputCapture: mkstemp failed");
    }
    // The open descriptor keeps the file alive without its name, so nothing is left in /tmp even
    // if the test crashes.
    unlink(path);
    // Text buffered before the capture must go to the old target, or it would turn up in the
    // captured text.
    std::fflush(stdout);
    std::fflush(stderr);
    savedFd = dup(targetFd);
    dup2(fileFd, targetFd);
}

std::string OutputCapture::stop() {
    if (!active()) {
        return std::string();
    }
    // Flushed while the redirect still stands, so that buffered text lands in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedFd, targetFd);
    ::close(savedFd);
    savedFd = -1;

    std::string text;
    char buf[4096];
    ssize_t n;
    // The duplicated descriptor shares its offset with fileFd, so the writes have left it at the
    // end.
    lseek(fileFd, 0, SEEK_SET);
    while ((n = read(fileFd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fileFd);
    fileFd = -1;
    return text;
}

std::vector<LogLine> logLines(const std::string& text, const std::string& tag) {
    std::string quoted;
    for (char c : tag) {
        // Escapes regex characters, so a tag such as "a.b" matches only itself.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            quoted += '\\';
        }
        quoted += c;
    }
    // The tag must start the line or follow a character that is no letter, digit or underscore:
    // "xOF E ..." is not taken for tag "OF". The groups are priority, pid, tid and message.
    const std::regex pattern("(?:^|[^A-Za-z0-9_])" + quoted +
                             " ([VDIWEF]) \\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +(\\d+) +(\\d+) (.*)$");
    std::vector<LogLine> lines;
    for (const std::string& line : linesOf(text)) {
        std::smatch m;
        if (std::regex_search(line, m, pattern)) {
            LogLine l;
            l.tag = tag;
            l.priority = m[1].str()[0];
            l.pid = std::strtol(m[2].str().c_str(), nullptr, 10);
            l.tid = std::strtol(m[3].str().c_str(), nullptr, 10);
            l.message = m[4].str();
            lines.push_back(l);
        }
    }
    return lines;
}

int countOfLines(const std::string& text, char priority, const std::string& message) {
    int n = 0;
    for (const LogLine& l : logLines(text, "OF")) {
        if (l.priority == priority && l.message == message) {
            ++n;
        }
    }
    return n;
}

}  // namespace kztest
