#include "BrowserProcess.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// The flags under which Debian's chromium loads an unpacked extension with no
// display, as root too, and stays off the network: no sandbox (root), no
// GPU, no first-run, sync, update or background traffic, and every host
// name but 127.0.0.1 resolved to "not found".
std::vector<std::string> browserArguments(const BrowserLaunch& launch) {
    return {
        launch.program,
        "--headless=new",
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-breakpad",
        "--disable-dev-shm-usage",
        "--password-store=basic",
        "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
        "--user-data-dir=" + launch.profile.string(),
        "--disable-extensions-except=" + launch.extension.string(),
        "--load-extension=" + launch.extension.string(),
        "about:blank",
    };
}

std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (changes.count(text.substr(0, text.find('='))) == 0)
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

struct ProcessStat {
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
    std::string name;
};

// Every process visible in /proc, read from its stat line; processes that
// end while being read are skipped.
std::vector<ProcessStat> allProcesses() {
    std::vector<ProcessStat> result;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and
        // parentheses, so the fields after it are found from the last ')'.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
            continue;
        ProcessStat stat;
        stat.pid = std::atoi(line.c_str());
        stat.name = line.substr(open + 1, close - open - 1);
        char state = '?';
        int parent = 0;
        int group = 0;
        if (std::sscanf(line.c_str() + close + 2, "%c %d %d", &state, &parent, &group) != 3)
            continue;
        stat.state = state;
        stat.parent = parent;
        stat.group = group;
        result.push_back(stat);
    }
    return result;
}

bool runs(pid_t pid, const fs::path& executable) {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return !error && fs::equivalent(program, executable, error) && !error;
}

} // namespace

std::string enterLoopbackOnlyNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        const std::string direct = systemError("unshare(CLONE_NEWNET)");
        // Without the right to make one, a user namespace of our own grants
        // it. This user becomes root inside, as with unshare --map-root-user:
        // under an identity map Chromium refuses to start the native host.
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return direct + "; " + systemError("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            throw std::runtime_error("cannot map the user into the new user namespace");
    }
    // A new network namespace has a loopback interface that is down.
    // From here on this process is in the new namespace: a failure leaves it
    // without a usable loopback, and the test cannot go on.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(systemError("socket in the new network namespace"));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string failure;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failure = systemError("SIOCGIFFLAGS lo");
    } else {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            failure = systemError("SIOCSIFFLAGS lo");
    }
    close(fd);
    if (!failure.empty())
        throw std::runtime_error("in the new network namespace: " + failure);
    return {};
}

std::string findChromium() {
    if (const char* chosen = std::getenv("KORVANE_CHROMIUM"); chosen != nullptr && *chosen != '\0')
        return chosen;
    // Debian's /usr/bin/chromium is a shell script that adds flags and
    // extensions of its own from /etc/chromium.d; the binary behind it takes
    // exactly the flags given.
    if (access("/usr/lib/chromium/chromium", X_OK) == 0)
        return "/usr/lib/chromium/chromium";
    if (const char* path = std::getenv("PATH")) {
        std::string folders = path;
        std::size_t start = 0;
        while (start <= folders.size()) {
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const fs::path candidate = fs::path(folders.substr(start, end - start)) / "chromium";
            if (end > start && access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
            start = end + 1;
        }
    }
    return {};
}

BrowserProcess::BrowserProcess(const BrowserLaunch& launch) {
    // Helpers that the browser detaches from its group (the crash handler
    // double-forks) are handed to this process when their parent ends,
    // rather than to init, so that end() can find them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    std::vector<std::string> arguments = browserArguments(launch);
    std::vector<std::string> environment = childEnvironment(launch.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const int output = open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0)
        throw std::runtime_error(systemError("open " + launch.output.string()));
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error(systemError("fork"));
    if (pid_ == 0) {
        setpgid(0, 0);
        dup2(nothing, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Also from this side, so that the group exists before anyone signals it.
    setpgid(pid_, pid_);
    close(output);
    if (nothing >= 0)
        close(nothing);
}

BrowserProcess::~BrowserProcess() { end(); }

std::vector<pid_t> BrowserProcess::running(const fs::path& executable) const {
    std::vector<pid_t> result;
    for (const ProcessStat& process : allProcesses())
        if (process.group == pid_ && process.state != 'Z' && runs(process.pid, executable))
            result.push_back(process.pid);
    return result;
}

bool BrowserProcess::waitUntilGone(const fs::path& executable,
                                   std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
        if (running(executable).empty())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::string> BrowserProcess::end() {
    if (ended_ || pid_ <= 0)
        return {};
    ended_ = true;
    const pid_t self = getpid();
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);

    // Killing the group reparents its detached helpers to this process;
    // repeat until a round finds nothing, since a process that ends may
    // still hand over children of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        bool found = false;
        for (const ProcessStat& process : allProcesses()) {
            if (process.parent == self) {
                kill(process.pid, SIGKILL);
                waitpid(process.pid, nullptr, 0);
                found = true;
            } else if (process.group == pid_ && process.state != 'Z') {
                kill(process.pid, SIGKILL);
                found = true;
            }
        }
        if (!found || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> left;
    for (const ProcessStat& process : allProcesses())
        if ((process.parent == self || process.group == pid_) && process.state != 'Z')
            left.push_back(std::to_string(process.pid) + " " + process.name);
    return left;
}
