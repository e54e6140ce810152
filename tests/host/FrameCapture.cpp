/*
 * Collects the frames the host's message writer emits, inside the test process. The constructor
 * points standard output at a fresh temporary file only while MsgWriter::create() runs, then puts
 * both standard streams back. take() rereads that file from offset_ on each call, so each frame is
 * returned once.
 */
#include "FrameCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "MsgWriter.h"

std::string makeTempFile(const std::string& stem) {
    std::string pattern = "/tmp/" + stem + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    return pattern;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

FrameCapture& FrameCapture::instance() {
    static FrameCapture capture;
    return capture;
}

FrameCapture::FrameCapture() : path_(makeTempFile("korvane-frames")) {
    // Flushed first so that test output already buffered lands on the real streams, not in the
    // capture file.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int file = open(path_.c_str(), O_WRONLY | O_TRUNC);
    dup2(file, STDOUT_FILENO);
    close(file);
    MsgWriter::create();
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
}

std::vector<std::string> FrameCapture::take() {
    const std::string all = readFile(path_);
    std::vector<std::string> frames;
    std::size_t at = offset_;
    // A frame is a four-byte little-endian length and then its text; bytes 05 00 00 00 "hello"
    // give length 5 and move at on by 9. Fewer than four bytes left wait for the next call.
    while (all.size() >= at + 4) {
        uint32_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = length << 8 | static_cast<unsigned char>(all[at + i]);
        if (all.size() < at + 4 + length)
            throw std::runtime_error("a frame was cut short");
        frames.push_back(all.substr(at + 4, length));
        at += 4 + length;
    }
    offset_ = at;
    return frames;
}
