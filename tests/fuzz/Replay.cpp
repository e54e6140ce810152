// Runs every file of the given corpus folders (or the given files) through
// one fuzz target, the one KORVANE_FUZZ_ENTRY names. Each file's name is
// printed before it runs, so that a crash names its input, and each input
// has a time limit: past it the program aborts with the file's name.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargets.h"

#ifndef KORVANE_FUZZ_ENTRY
#error "KORVANE_FUZZ_ENTRY must name the fuzz target"
#endif

namespace {

constexpr unsigned kTimeLimitSeconds = 20;

// The input that runs, for the alarm's message.
char running[4096];

void onAlarm(int) {
    const char before[] = "\nreplay: time limit exceeded on ";
    const char after[] = "\n";
    // Only calls that are safe in a signal handler.
    ssize_t ignored = write(STDERR_FILENO, before, sizeof before - 1);
    ignored = write(STDERR_FILENO, running, std::strlen(running));
    ignored = write(STDERR_FILENO, after, sizeof after - 1);
    (void)ignored;
    std::abort();
}

std::vector<std::filesystem::path> inputsOf(const char* argument) {
    const std::filesystem::path path(argument);
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
    } else if (std::filesystem::is_regular_file(path)) {
        inputs.push_back(path);
    }
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::filesystem::path> found = inputsOf(argv[i]);
        if (found.empty()) {
            std::fprintf(stderr, "replay: no input in %s\n", argv[i]);
            return 1;
        }
        inputs.insert(inputs.end(), found.begin(), found.end());
    }

    signal(SIGALRM, onAlarm);
    for (const std::filesystem::path& input : inputs) {
        const std::string name = input.string();
        std::snprintf(running, sizeof running, "%s", name.c_str());
        std::printf("replay: %s\n", name.c_str());
        std::fflush(stdout);
        std::ifstream file(input, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "replay: cannot read %s\n", name.c_str());
            return 1;
        }
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
        const uint8_t none = 0;
        alarm(kTimeLimitSeconds);
        KORVANE_FUZZ_ENTRY(data.empty() ? &none : data.data(), data.size());
        alarm(0);
    }
    std::printf("replay: %zu inputs, no fault\n", inputs.size());
    return 0;
}
