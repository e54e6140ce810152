#include "Platform.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "CheckedSize.h"
#include "HostModule.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <share.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MsgWriter.h"
#endif

namespace platform {

#if defined(_WIN32)

const char kExecutableSuffix[] = ".exe";

void initialiseCom() { CoInitialize(nullptr); }

void setBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

std::FILE* takeOverStandardOutput() {
    std::fflush(stdout);
    const int fd = _dup(_fileno(stdout));
    if (fd < 0)
        return nullptr;
    std::FILE* reply = _fdopen(fd, "a");
    std::fclose(stdout);
    std::fclose(stderr);
    if (reply != nullptr)
        setBinaryMode(reply);
    return reply;
}

bool isExistingRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

std::FILE* openExistingFileForWriting(const std::string& path) {
    if (!isExistingRegularFile(path))
        return nullptr;
    return _fsopen(path.c_str(), "wb", _SH_DENYNO);
}

WideString ansiToUtf16(const char* text, std::size_t length) {
    if (length == 0)
        return WideString();
    const int size = checkedSize<int>(length);
    const int units = MultiByteToWideChar(CP_ACP, 0, text, size, nullptr, 0);
    WideString out(static_cast<std::size_t>(units), 0);
    if (units > 0)
        MultiByteToWideChar(CP_ACP, 0, text, size, out.data(), units);
    return out;
}

const char kAddInLibraryName[] = "KorvanePOS-6.0.7.6-win-x86-64.dll";

std::optional<WideString> hostFolder() {
    WideString moduleName;
    utf8ToUtf16(std::string(kHostModuleName) + kExecutableSuffix, moduleName);
    constexpr DWORD kCapacity = 2048;
    wchar_t buffer[kCapacity];
    const DWORD length =
        GetModuleFileNameW(GetModuleHandleW(moduleName.c_str()), buffer, kCapacity);
    if (length == 0 || length >= kCapacity)
        return std::nullopt;
    const WideString path(buffer, length);
    // Drive and folder: everything up to the last separator.
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == WideString::npos)
        return std::nullopt;
    return path.substr(0, separator + 1);
}

ModuleHandle loadModule(const WideString& path) { return LoadLibraryW(path.c_str()); }

void* moduleSymbol(ModuleHandle module, const char* name) {
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void freeModule(ModuleHandle module) {
    if (module != nullptr)
        FreeLibrary(static_cast<HMODULE>(module));
}

namespace {

// The browser's window when one of its class is open (any top-level window
// when the class is not known), else whatever has the focus.
HWND ownerWindow(const std::optional<std::string>& ownerClass) {
    HWND owner = FindWindowExA(nullptr, nullptr, ownerClass ? ownerClass->c_str() : nullptr, nullptr);
    return owner != nullptr ? owner : GetForegroundWindow();
}

} // namespace

bool confirmBox(const WideString& text, const std::optional<std::string>& ownerClass) {
    return MessageBoxW(ownerWindow(ownerClass), text.c_str(), nullptr, MB_YESNO) == IDYES;
}

void alertBox(const WideString& text, const std::optional<std::string>& ownerClass) {
    MessageBoxW(ownerWindow(ownerClass), text.c_str(), nullptr, MB_OK);
}

#else

const char kExecutableSuffix[] = "";

void initialiseCom() {}

void setBinaryMode(std::FILE*) {}

std::FILE* takeOverStandardOutput() {
    // Nothing else ignores SIGPIPE for this process: once the browser stops
    // reading, the first frame would end the host by the signal, and its
    // components would never be let go. A failed write is only a failed
    // write.
    signal(SIGPIPE, SIG_IGN);
    std::fflush(stdout);
    const int fd = dup(fileno(stdout));
    if (fd < 0)
        return nullptr;
    std::FILE* reply = fdopen(fd, "a");
    if (reply == nullptr)
        close(fd);
    // Closing descriptors 1 and 2 outright would let the next file the
    // process opens take their numbers; /dev/null keeps them taken and
    // swallows whatever a library still prints.
    std::fflush(stderr);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        close(devNull);
    }
#ifdef KORVANE_SANITIZED
    // The sanitizers report on descriptor 2 (GCC's UBSan runtime ignores
    // log_path when it runs beside ASan): a sanitizer build sends it to the
    // file its tests name, so that a report is read instead of lost.
    if (const char* reports = std::getenv("KORVANE_SANITIZER_LOG")) {
        const int file = open(reports, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (file >= 0) {
            dup2(file, STDERR_FILENO);
            close(file);
        }
    }
#endif
    return reply;
}

bool isExistingRegularFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::FILE* openExistingFileForWriting(const std::string& path) {
    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open;
    // the type is checked on the opened descriptor, so nothing can be
    // swapped in between the check and the use.
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
        close(fd);
    return file;
}

// The narrow text of this system is UTF-8.
WideString ansiToUtf16(const char* text, std::size_t length) {
    WideString out;
    utf8ToUtf16(std::string(text, length), out);
    return out;
}

const char kAddInLibraryName[] = "KorvanePOS-6.0.7.6-lin-x86-64.so";

std::optional<WideString> hostFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !self.is_absolute())
        return std::nullopt;
    std::string folder = self.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    WideString wide;
    utf8ToUtf16(folder, wide);
    return wide;
}

ModuleHandle loadModule(const WideString& path) {
    std::string narrow;
    utf16ToUtf8(path, narrow);
    return dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* moduleSymbol(ModuleHandle module, const char* name) {
    return module == nullptr ? nullptr : dlsym(module, name);
}

void freeModule(ModuleHandle module) {
    if (module != nullptr)
        dlclose(module);
}

namespace {

// The log entry that stands for a box: its kind, the browser window class
// that would own it, what it answered, and its text.
void logBox(const char* kind, const std::optional<std::string>& ownerClass, const char* answer,
            const WideString& text) {
    std::string entry = std::string(kind) + " (no screen";
    if (ownerClass)
        entry += ", owner " + *ownerClass;
    if (answer != nullptr)
        entry += std::string(", ") + answer;
    std::string utf8;
    utf16ToUtf8(text, utf8);
    entry += "): " + utf8;
    if (const auto writer = MsgWriter::instance())
        writer->log(entry);
}

} // namespace

// The host runs without a screen here: a box would wait for a click that
// can never come. The question is answered No, the note counts as read,
// and both are kept in the log.
bool confirmBox(const WideString& text, const std::optional<std::string>& ownerClass) {
    logBox("Confirm", ownerClass, "answered No", text);
    return false;
}

void alertBox(const WideString& text, const std::optional<std::string>& ownerClass) {
    logBox("Alert", ownerClass, nullptr, text);
}

#endif

std::optional<std::string> temporaryFolder() {
    if (const char* tmp = std::getenv("TMP"))
        return std::string(tmp);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || folder.empty())
        return std::nullopt;
    return folder.string();
}

} // namespace platform
