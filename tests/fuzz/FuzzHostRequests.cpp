// Fuzz target: the frames the browser sends the host, through the host's
// own read loop and dispatch, with the add-in library beside this program
// loaded as the host loads it (the real library, or a test component in
// its place), the log open and the replies going to a file of their own.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "FuzzTargets.h"
#include "HostLoop.h"
#include "JsonText.h"
#include "MsgWriter.h"
#include "ObjectRegistry.h"
#include "PasswordOracle.h"
#include "Platform.h"
#include "ScriptableClassBase.h"
#include "StandInService.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzzHostRequests: %s\n", what.c_str());
    std::abort();
}

std::string frame(const std::string& text) {
    std::string out;
    const auto length = static_cast<uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((length >> shift) & 0xFF);
    return out + text;
}

// The identifier of the driver instance the prologue makes.
constexpr uint32_t kDriverId = 1;

// What lives for the whole run: the writer on its reply file, the log in a
// temporary folder, the library (kept loaded, so that instrumented code
// stays mapped between inputs and a fuzzing engine can keep counting it)
// and the stand-in integration service.
class Harness {
public:
    Harness() {
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        removeFoldersOfEndedRuns(temporary);
        folder_ = (temporary / (kFolderPrefix + std::to_string(getpid()))).string();
        if (mkdir(folder_.c_str(), 0700) != 0)
            fail("no temporary folder " + folder_);
        logPath_ = folder_ + "/KorvanePOSChr.txt";
        if (std::FILE* created = std::fopen(logPath_.c_str(), "wb"))
            std::fclose(created);
        logReader_ = open(logPath_.c_str(), O_RDONLY | O_CLOEXEC);
        sink_ = std::tmpfile();
        if (logReader_ < 0 || sink_ == nullptr)
            fail("no log or reply file in " + folder_);

        if (MsgWriter::instance())
            fail("the host's writer was made before the harness");
        MsgWriter::create(sink_);
        MsgWriter::instance()->openLog(logPath_);
        // What the host keeps in statics is made before the harness is
        // complete, so it is still there when the harness ends the objects
        // on the way out.
        restartHost();
        serializeJson(Json::Value());

        // The library stays loaded for the whole run, whatever the host
        // loads and frees.
        const std::optional<WideString> programFolder = platform::hostFolder();
        std::string library;
        if (programFolder)
            utf16ToUtf8(*programFolder, library);
        library += platform::kAddInLibraryName;
        if (dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
            fail("no add-in library beside the program: " + library);
        // As in the host program: a write to a connection the other side
        // closed fails, it does not end the process.
        signal(SIGPIPE, SIG_IGN);

        service_ = std::make_unique<standin::StandInService>();
        const std::string port = std::to_string(service_->port());
        for (const std::string& text : {
                 std::string(R"({"type":0,"version":"8.3.24.1342",)"
                             R"("userAgent":"Mozilla/5.0 (X11; Linux x86_64) Chrome/124.0.0.0"})"),
                 std::string(R"({"type":2,"cls_id":0,"method":"loadAddIn",)"
                             R"("params":["fuzz","KorvanePOS"],"query_id":1})"),
                 std::string(R"({"type":2,"cls_id":0,"method":"createInstance",)"
                             R"("params":["fuzz.KorvanePOS"],"query_id":2})"),
                 std::string(R"({"type":2,"cls_id":1,"method":"callExt",)"
                             R"("params":["SetParameter","Server","127.0.0.1"],"query_id":3})"),
                 R"({"type":2,"cls_id":1,"method":"callExt","params":["SetParameter","Port",)" +
                     port + R"(],"query_id":4})"})
            prologue_ += frame(text);
    }

    // The objects end while the writer and the library are still there.
    ~Harness() {
        restartHost();
        service_.reset();
        close(logReader_);
        std::filesystem::remove_all(folder_);
    }

    // A host as just started, after the prologue.
    void startSession() {
        restartHost();
        MsgWriter::instance()->openLog(logPath_);
        std::fflush(sink_);
        if (ftruncate(fileno(sink_), 0) != 0 || std::fseek(sink_, 0, SEEK_SET) != 0)
            fail("cannot empty the reply file");
        service_->clearRequests();

        std::FILE* input = fmemopen(prologue_.data(), prologue_.size(), "rb");
        if (input == nullptr)
            fail("no stream over the prologue");
        RequestLoop(input).run();
        std::fclose(input);
        checkPrologue();
    }

    std::size_t logSize() const {
        struct stat info {};
        return fstat(logReader_, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    }
    std::string logFrom(std::size_t offset) const { return readFrom(logReader_, offset, logSize()); }

    std::size_t sentSize() { return static_cast<std::size_t>(std::ftell(sink_)); }
    std::string sentFrom(std::size_t offset) {
        std::fflush(sink_);
        return readFrom(fileno(sink_), offset, sentSize());
    }

private:
    static constexpr char kFolderPrefix[] = "korvane-fuzz-";

    // A run that ended by a crash or a time limit leaves its folder, named
    // after its process, behind; the next run removes it.
    static void removeFoldersOfEndedRuns(const std::filesystem::path& temporary) {
        std::error_code error;
        const std::string prefix = kFolderPrefix;
        for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const long process = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (process > 0 && kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(entry.path(), error);
        }
    }

    static std::string readFrom(int fd, std::size_t from, std::size_t to) {
        std::string text(to > from ? to - from : 0, '\0');
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = pread(fd, text.data() + done, text.size() - done,
                                    static_cast<off_t>(from + done));
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
        return text;
    }

    // Without the driver instance under its identifier the inputs would
    // only knock at the service; say so at once rather than fuzz nothing.
    static void checkPrologue() {
        ScriptableClassBase* driver = ObjectRegistry::instance().find(kDriverId);
        const Json::Value description = driver != nullptr ? driver->describe() : Json::Value();
        if (description["cls_name"] != "AddInSite" || !(description["AddnInfo"]["nMethods"].asInt() > 0))
            fail("the prologue made no driver instance with a component as object 1");
    }

    std::string folder_;
    std::string logPath_;
    int logReader_ = -1;
    std::FILE* sink_ = nullptr; // the writer's, which closes it
    std::unique_ptr<standin::StandInService> service_;
    std::string prologue_;
};

Harness& harness() {
    static Harness made;
    return made;
}

// The text of a frame as the host reads it: the announced length, cut at
// the end of the input and at the first zero byte.
std::string frameText(const uint8_t* begin, const uint8_t* end) {
    if (end - begin <= 4)
        return std::string();
    const char* text = reinterpret_cast<const char*>(begin + 4);
    return std::string(text, std::find(text, reinterpret_cast<const char*>(end), '\0'));
}

} // namespace

int fuzzHostRequests(const uint8_t* data, std::size_t size) {
    Harness& h = harness();
    h.startSession();
    if (size == 0)
        return 0;

    static const std::unique_ptr<Json::CharReader> reader = makeJsonReader();
    std::FILE* input = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (input == nullptr)
        fail("no stream over the input");
    RequestLoop loop(input);
    bool more = true;
    for (int number = 1; more; ++number) {
        const long start = std::ftell(input);
        const std::size_t logBefore = h.logSize();
        const std::size_t sentBefore = h.sentSize();
        more = loop.handleNextFrame();
        const long end = std::ftell(input);

        const std::string text = frameText(data + start, data + end);
        Json::Value message;
        std::string errors;
        bool parsed = false;
        try {
            parsed = reader->parse(text.data(), text.data() + text.size(), &message, &errors);
        } catch (...) {
        }
        if (!parsed) {
            // Its text may hold a password, so the log tells no more of it
            // than one line with its length and why it could not be read.
            const std::string entry = h.logFrom(logBefore);
            if (more && (entry.rfind("Unreadable message of ", 0) != 0 || entry.find('\n') + 1 != entry.size()))
                fail("frame " + std::to_string(number) + " could not be read, and the log shows: " +
                     entry.substr(0, 300));
            continue;
        }
        if (const std::optional<std::string> password = passwordSetBy(message))
            checkPasswordKeptOut(number, *password, text, message, h.logFrom(logBefore),
                                 h.sentFrom(sentBefore));
    }
    std::fclose(input);
    return 0;
}
