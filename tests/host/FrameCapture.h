// Catches what the host's writer sends, inside the test process: the writer
// takes over a standard output that points at a file, and the test's own
// output is put back afterwards.
#pragma once

#include <string>
#include <vector>

class FrameCapture {
public:
    // Creates the writer on first use.
    static FrameCapture& instance();

    // The frames written since the last call, as texts.
    std::vector<std::string> take();

private:
    FrameCapture();
    std::string path_;
    std::size_t offset_ = 0;
};

// A fresh, empty file under the system's temporary folder.
std::string makeTempFile(const std::string& stem);
std::string readFile(const std::string& path);
