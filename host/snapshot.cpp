/*
 * Creates a uniquely named file beside the target, streams the PNG into it, and renames it over
 * the target as the last step. The flag pending says whether that file still needs removing;
 * write, abandon and the destructor each take it with an atomic exchange, so just one of them acts
 * on the file.
 */
#include "snapshot.h"

#include "pngwrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kzhost {

Snapshot::Snapshot(std::string path) : target(std::move(path)) {
    std::vector<char> name(target.begin(), target.end());
    const char suffix[] = ".XXXXXX";
    // sizeof counts the terminating NUL, which mkstemp needs since it edits the name in place as a
    // C string.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    fd = mkstemp(name.data());
    if (fd < 0) {
        throw std::runtime_error(target + ": cannot write a file beside it: " + std::strerror(errno));
    }
    temporary = name.data();
    pending.store(true);
    // mkstemp makes the file private (0600); a snapshot gets the mode any
    // new file of this user gets.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the old value goes straight back. A mask of 022
    // gives mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

Snapshot::~Snapshot() {
    if (fd >= 0) {
        close(fd);
    }
    abandon();
}

void Snapshot::abandon() {
    if (pending.exchange(false)) {
        unlink(temporary.c_str());
    }
}

bool Snapshot::write(int width, int height, const uint8_t* rgba, std::string& error) {
    if (fd < 0) {
        error = target + ": already written";
        return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = target + ": " + std::strerror(errno);
        return false;
    }
    fd = -1;  // the stream owns it now
    std::string why;
    // Cleared so that an older errno is not reported as the cause.
    errno = 0;
    bool ok = kzhost::writePng(file, width, height, rgba, &why);
    if (!ok && errno != 0) {
        why += std::string(": ") + std::strerror(errno);
    }
    if (ok && (std::fflush(file) != 0 || fsync(fileno(file)) != 0)) {
        ok = false;
        why = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    // Claimed before the rename: an abandon that came first makes write fail, a later one finds
    // nothing to remove.
    if (ok && !pending.exchange(false)) {
        ok = false;
        why = "abandoned";
    }
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        why = std::string("cannot replace it: ") + std::strerror(errno);
        // Hands the file back to the abandon call below.
        pending.store(true);
    }
    if (!ok) {
        abandon();
        error = target + ": " + why + " (the file there is unchanged)";
        return false;
    }
    return true;
}

}  // namespace kzhost
