#include "recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kzhost {

namespace {

struct FrameFormat {
    const char* header;  // the one header line the callbacks' copy sizes assume
    long long dataBytes;
};

const FrameFormat depthFormat{"P5 640 480 65535", 640LL * 480 * 2};
const FrameFormat videoFormat{"P6 640 480 255", 640LL * 480 * 3};

// 614400 -> "614,400": the sizes in messages are easier to read grouped.
std::string grouped(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<size_t>(i), ",");
    }
    return n < 0 ? "-" + digits : digits;
}

// The start of a file as it may be shown in a message: its printable bytes.
std::string shown(const char* bytes, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && s.size() < 24 && bytes[i] >= 0x20 && bytes[i] < 0x7f; ++i) {
        s += bytes[i];
    }
    return s;
}

// Empty when the file at path can be read by the replay library: a regular
// file, with bytes unless it may be empty, holding exactly one frame of
// format f when f is given.
std::string checkFrameFile(const std::string& path, const FrameFormat* f, bool mayBeEmpty) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::strerror(errno);
    }
    struct stat st{};
    std::string why;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (st.st_size == 0 && !mayBeEmpty) {
        // The replay library fails that event call for it.
        why = "empty file";
    } else if (f != nullptr) {
        const size_t headerLength = std::strlen(f->header);
        char head[32] = {};
        const ssize_t got = pread(fd, head, headerLength + 1, 0);
        if (got < 0) {
            why = std::strerror(errno);
        } else if (static_cast<size_t>(got) < headerLength + 1 || std::memcmp(head, f->header, headerLength) != 0 ||
                   head[headerLength] != '\n') {
            // The replay library takes the header line up to an LF, and
            // nothing else between it and the data.
            why = "header '" + shown(head, static_cast<size_t>(got)) + "', expected '" + f->header +
                  "' and a line end (LF)";
        } else {
            const long long data = static_cast<long long>(st.st_size) - static_cast<long long>(headerLength + 1);
            if (data < f->dataBytes) {
                why = grouped(data) + " of " + grouped(f->dataBytes) + " data bytes";
            } else if (data > f->dataBytes) {
                why = grouped(data) + " data bytes, more than a frame's " + grouped(f->dataBytes);
            }
        }
    }
    close(fd);
    return why;
}

// The time in an entry name "P-TIME-...", as the replay library reads it.
bool entryTime(const std::string& name, double& t) {
    if (name.size() < 3 || name[1] != '-') {
        return false;
    }
    const char* start = name.c_str() + 2;
    char* end = nullptr;
    errno = 0;
    t = std::strtod(start, &end);
    return end != start && *end == '-' && errno == 0;
}

}  // namespace

RecordingCheck checkRecording(const std::string& dir) {
    RecordingCheck r;
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0) {
        r.problem = dir + ": " + std::strerror(errno);
        return r;
    }
    if (!S_ISDIR(st.st_mode)) {
        r.problem = dir + ": not a folder";
        return r;
    }
    const std::string indexPath = dir + "/INDEX.txt";
    const std::string why = checkFrameFile(indexPath, nullptr, true);
    if (!why.empty()) {
        r.problem = indexPath + ": " + why + " (not a fakenect recording?)";
        return r;
    }
    std::ifstream index(indexPath, std::ios::binary);
    if (!index) {
        r.problem = indexPath + ": cannot read";
        return r;
    }
    std::string name;
    long line = 0;
    bool havePrevious = false;
    double previous = 0.0;
    while (std::getline(index, name)) {
        ++line;
        if (name.empty()) {
            continue;
        }
        const std::string where = indexPath + ":" + std::to_string(line);
        if (name.back() == '\r') {
            r.problem = where + ": CRLF line end; the replay library reads the CR as part of the file name "
                                "(convert INDEX.txt to LF line ends)";
            return r;
        }
        double t = 0.0;
        if (!entryTime(name, t)) {
            r.problem = where + ": '" + name + "' has no entry time (expected names like d-TIME-N.pgm)";
            return r;
        }
        const FrameFormat* format = name[0] == 'd' ? &depthFormat : name[0] == 'r' ? &videoFormat : nullptr;
        const std::string problem = checkFrameFile(dir + "/" + name, format, false);
        if (!problem.empty()) {
            r.problem = dir + "/" + name + ": " + problem;
            return r;
        }
        if (name[0] == 'd') {
            ++r.depthFrames;
        }
        if (havePrevious && t - previous > longGapSeconds) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "%.1f s", t - previous);
            r.warnings.push_back(where + ": " + name + " comes " + msg +
                                 " after the entry before it; the replay pauses there, and a stop waits for it");
        }
        havePrevious = true;
        previous = t;
    }
    if (index.bad()) {
        r.problem = indexPath + ": read error";
        return r;
    }
    if (r.depthFrames == 0) {
        r.problem = indexPath + " lists no depth frames";
    }
    return r;
}

}  // namespace kzhost
