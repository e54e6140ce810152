/*
 * Runs the host as a child process on two non-blocking pipes. All waiting on the pipes happens in
 * pump(), which polls the output together with the input while a write is pending and appends what
 * arrives to buffer_. readFrame() cuts length-prefixed frames off buffer_, readToEnd() drains it
 * to the end of the output, and waitExit() reaps the child while it keeps draining. The destructor
 * closes the input and expects a clean exit within the timeout. It kills a host that stays too
 * long and checks the sanitizer report file when one was set up.
 */
#include "HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <json/json.h>

extern char** environ;

namespace {

// Generous: the sanitizer build is slow, but no wait may hang the suite.
constexpr std::chrono::seconds kTimeout(60);

// Keeps each inherited variable whose name is not in changes, then appends the changed ones that
// have a value, so a nullopt entry removes the variable. With TMP inherited and changes {TMP:
// "/x"}, the old TMP is dropped and "TMP=/x" is added at the end. An entry without '=' takes its
// whole text as its name.
std::vector<std::string> buildEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (changes.count(name) == 0)
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

// The pointers point into texts, so texts must stay alive and unresized until execve; the trailing
// null ends the list, as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

HostProcess::HostProcess(const Options& options) {
    // Ignored so that a write to a host that has gone fails with EPIPE, which pump() handles,
    // instead of ending the test process.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the parent's pipe ends out of the program; an inherited write end of its
    // own input would keep that input from ever reaching end of file. The copies dup2 makes at 0
    // and 1 do not carry the flag.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // argv[0] is the launcher's first word when there is one, otherwise the program; execve does
    // not search PATH, so it must be a path.
    std::vector<std::string> arguments = options.launcher;
    arguments.push_back(options.program);
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::map<std::string, std::optional<std::string>> changes = options.environment;
#ifdef KORVANE_SANITIZED
    char reportFile[] = "/tmp/korvane-host-report-XXXXXX";
    const int reportDescriptor = mkstemp(reportFile);
    if (reportDescriptor < 0)
        throw std::runtime_error("no file for the host's sanitizer reports");
    close(reportDescriptor);
    reportFile_ = reportFile;
    changes.emplace("KORVANE_SANITIZER_LOG", reportFile_);
#endif
    std::vector<std::string> environment = buildEnvironment(changes);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        // The ignored SIGPIPE above would carry over into the program; a
        // browser starts its hosts with the default action.
        signal(SIGPIPE, SIG_DFL);
        // Exit code 126 here, and 127 after a failed execve, reach waitExit() as ordinary exit
        // codes.
        if (options.addressSpaceLimit) {
            const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Closing the child's ends here lets end of output arrive once the host exits.
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    // Non-blocking, so read and write in pump() return EAGAIN instead of stalling; poll is the
    // only wait.
    fcntl(input_, F_SETFL, O_NONBLOCK);
    fcntl(output_, F_SETFL, O_NONBLOCK);
}

HostProcess::~HostProcess() {
    closeInput();
    if (!exitCode_ && pid_ > 0) {
        // End of input ends the host; one that does not end in time is
        // killed. Either way it must have ended cleanly (a sanitizer report
        // in the child shows here as a failed exit).
        EXPECT_EQ(waitExit(), 0) << "the host did not end cleanly";
        // Still unset means waitExit() timed out; SIGKILL and a blocking waitpid reap the child so
        // it cannot outlive the test.
        if (!exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (output_ >= 0)
        close(output_);
    if (!reportFile_.empty()) {
        std::ifstream in(reportFile_, std::ios::binary);
        const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(report, "") << "the host wrote a sanitizer report";
        std::remove(reportFile_.c_str());
    }
}

void HostProcess::pump(std::chrono::steady_clock::time_point deadline, const std::string* pending,
                       std::size_t* written) {
    // Reads whatever the host writes while we write, so that neither side
    // can block the other on a full pipe.
    pollfd fds[2] = {{output_, POLLIN, 0}, {input_, POLLOUT, 0}};
    const bool writing = pending != nullptr && input_ >= 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Once output has ended, fds[0] is left out by polling from fds[1]; the descriptor count is
    // then 1 while writing, else 0.
    const int count = outputEnded_ ? 0 : 1;
    pollfd* first = outputEnded_ ? &fds[1] : &fds[0];
    // A deadline already past gives a zero timeout, that is, a single check.
    const int ready = poll(first, count + (writing ? 1 : 0), std::max<int>(0, left.count()));
    if (ready <= 0)
        return;
    if (!outputEnded_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char chunk[65536];
        // A read of 0 bytes is end of file; any error but EAGAIN or EINTR also counts as the end,
        // so later calls stop polling the output.
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n > 0)
            buffer_.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            outputEnded_ = true;
    }
    if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
        const ssize_t n = write(input_, pending->data() + *written, pending->size() - *written);
        if (n > 0)
            *written += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            *written = pending->size(); // the host has gone; the rest cannot be sent
    }
}

void HostProcess::writeRaw(const std::string& bytes) {
    ASSERT_GE(input_, 0) << "input already closed";
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    std::size_t written = 0;
    // The ASSERT returns only from writeRaw, not from the test, when the deadline passes. Each
    // pump() also reads the host's output, so a host blocked writing its replies can go on
    // reading.
    while (written < bytes.size()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the host stopped reading";
        pump(deadline, &bytes, &written);
    }
}

void HostProcess::send(const std::string& text) {
    const uint32_t length = static_cast<uint32_t>(text.size());
    std::string frame;
    // Length in little-endian order: a 300-byte text gets the prefix 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        frame += static_cast<char>((length >> shift) & 0xFF);
    writeRaw(frame + text);
}

void HostProcess::sendJson(const Json::Value& message) { send(compactJson(message)); }

void HostProcess::closeInput() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

void HostProcess::closeOutput() {
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
    outputEnded_ = true;
}

bool HostProcess::fill(std::chrono::steady_clock::time_point deadline) {
    if (outputEnded_)
        return false;
    pump(deadline, nullptr, nullptr);
    return true;
}

std::optional<std::string> HostProcess::readFrame() {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    for (;;) {
        // The same little-endian decoding as send(); a frame is taken only once all 4 + length
        // bytes are buffered, and the bytes after it stay for the next call.
        if (buffer_.size() >= 4) {
            uint32_t length = 0;
            for (int i = 3; i >= 0; --i)
                length = length << 8 | static_cast<unsigned char>(buffer_[i]);
            if (buffer_.size() >= 4 + static_cast<std::size_t>(length)) {
                std::string text = buffer_.substr(4, length);
                buffer_.erase(0, 4 + static_cast<std::size_t>(length));
                return text;
            }
        }
        // fill() returns false once output has ended; bytes left then belong to an unfinished
        // frame.
        if (!fill(deadline)) {
            EXPECT_TRUE(buffer_.empty()) << "output ended inside a frame";
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "no frame from the host in time";
            return std::nullopt;
        }
    }
}

Json::Value HostProcess::readMessage() {
    const std::optional<std::string> text = readFrame();
    if (!text) {
        ADD_FAILURE() << "expected a message, the output ended";
        return Json::Value();
    }
    return json(*text);
}

std::string HostProcess::readToEnd() {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (fill(deadline)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the host's output did not end in time";
            break;
        }
    }
    std::string all;
    // Raw bytes, length prefixes included, of any frames not yet taken by readFrame().
    all.swap(buffer_);
    return all;
}

int HostProcess::waitExit() {
    // Cached because a reaped child cannot be waited for again; the destructor and later calls
    // rely on it.
    if (exitCode_)
        return *exitCode_;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A child ended by a signal is recorded as -1.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return *exitCode_;
        }
        // Keep draining, so a host blocked on a full output pipe can end.
        if (!outputEnded_)
            pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(20), nullptr, nullptr);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the host did not end in time";
    return -1;
}

std::string compactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // Empty indentation gives a single-line text; emitUTF8 writes characters outside ASCII as
    // UTF-8 rather than as escapes.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
