#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kzhost {

// The PNG of the last frame, written so that a failure never costs the file
// that was there: a temporary file beside the target, made when the object is
// (so a folder that cannot be written is found before the first frame), is
// renamed over the target only once it is completely written and synced.
class Snapshot {
public:
    // Creates the temporary file; throws std::runtime_error with the reason.
    explicit Snapshot(std::string target);
    // Removes the temporary file unless write succeeded.
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Writes the image and renames it over the target. Once only. False
    // with the reason in error; the target is then as it was.
    bool write(int width, int height, const uint8_t* rgba, std::string& error);

    // Removes the temporary file if it is still there. For a process that
    // ends without running destructors (exit from another thread, _exit);
    // callable from any thread.
    void abandon();

    const std::string& path() const { return target; }

private:
    std::string target;
    std::string temporary;  // set once, by the constructor
    std::atomic<bool> pending{false};
    int fd = -1;
};

}  // namespace kzhost
