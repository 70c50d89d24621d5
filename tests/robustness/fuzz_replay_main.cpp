// Runs the fuzz target once on each file given, or on each file in each
// folder given: the seed corpus and any saved crash become a plain test that
// needs no libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Replaces whatever out held, so main can reuse one buffer for each file. An empty file counts as
// read: out is then empty and the result true.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    std::fclose(f);
    return true;
}

void collect(const std::string& path, std::vector<std::string>& files) {
    struct stat st {};
    // A path that stat cannot look up adds nothing; main complains only if no argument gives a
    // file.
    if (stat(path.c_str(), &st) != 0) {
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return;
    }
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        // Skipping names with a leading dot leaves out "." and "..", which would make the
        // recursion go round in circles.
        if (e->d_name[0] != '.') {
            names.push_back(path + "/" + e->d_name);
        }
    }
    closedir(dir);
    // readdir promises no order, so sorting keeps the replay order the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        collect(n, files);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        collect(argv[i], files);
    }
    if (files.empty()) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    std::vector<uint8_t> data;
    for (const std::string& f : files) {
        if (!readFile(f, data)) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 1;
        }
        // A failed check in the target aborts the process, so coming back from this call means the
        // input passed. An empty file passes size 0, which the target turns into an all-zero
        // frame.
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("%zu inputs replayed, none failed\n", files.size());
    return 0;
}
