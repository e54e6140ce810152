#include "HostLoop.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <json/value.h>

#include "AddInServiceEx.h"
#include "HostErrors.h"
#include "HostModule.h"
#include "HostState.h"
#include "JsonText.h"
#include "LogRedaction.h"
#include "MsgWriter.h"
#include "ObjectRegistry.h"
#include "Platform.h"

namespace {

constexpr uint32_t kNoIdentifier = 0xFFFFFFFFu;

enum class Outcome { Continue, Quit };

std::optional<std::string> logPath() {
    const std::optional<std::string> folder = platform::temporaryFolder();
    if (!folder)
        return std::nullopt;
    return *folder + "/" + kHostModuleName + platform::kExecutableSuffix + ".txt";
}

// Reads one frame's length; none at end of input or when fewer than four
// bytes are left.
std::optional<uint32_t> readLength(std::FILE* input) {
    unsigned char bytes[4];
    if (std::fread(bytes, sizeof bytes, 1, input) != 1)
        return std::nullopt;
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// Reads the text of one frame. It ends at the first zero byte, so a short
// read or an embedded zero shortens it. Throws when no buffer can be had.
std::string readText(std::FILE* input, uint32_t length) {
    if (length > kMaxIncomingMessage)
        throw std::length_error("Incoming message of " + std::to_string(length) +
                                " bytes is longer than the host accepts");
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    std::fread(buffer.data(), 1, length, input);
    return std::string(buffer.data());
}

AddInServiceEx& makeService() {
    AddInServiceEx& service = makeObject<AddInServiceEx>();
    hostState().currentService = service.id();
    return service;
}

std::shared_ptr<ScriptableClassBase> currentService() {
    const std::optional<uint32_t> id = hostState().currentService;
    return id ? ObjectRegistry::instance().hold(*id) : nullptr;
}

void hello(const Json::Value& message) {
    // Both texts are read before either is kept, so a malformed hello
    // changes nothing.
    std::optional<std::string> version;
    std::optional<std::string> userAgent;
    if (message.isMember("version"))
        version = message["version"].asString();
    if (message.isMember("userAgent"))
        userAgent = message["userAgent"].asString();

    HostState& state = hostState();
    if (version)
        state.browserVersion = *version;
    if (userAgent) {
        state.browserUserAgent = *userAgent;
        if (std::optional<std::string> windowClass = windowClassForUserAgent(*userAgent))
            state.browserWindowClass = std::move(windowClass);
    }
    makeService();

    Json::Value reply(Json::objectValue);
    reply["type"] = 1;
    reply["retVal"] = true;
    std::string text = serializeJson(reply);
    trimLineEnds(text);
    MsgWriter::instance()->send(text);
}

// Hands a request to the object `findTarget` answers, if any. An error the
// object's handling raises is answered with its text, and a reply (an
// error reply included) that could not be built for lack of memory with
// "Out of memory", by the object or, when none could be had, the current
// service: the browser waits for an answer to what it asked. Any other
// failure drops the message.
template <class FindTarget>
void handleOn(const Json::Value& message, int32_t type, FindTarget findTarget) {
    std::shared_ptr<ScriptableClassBase> target;
    try {
        try {
            target = findTarget();
            if (target)
                target->handleRequest(message);
        } catch (const lib_exception& e) {
            if (!target)
                throw;
            target->sendError(type, e.what());
        }
    } catch (const std::exception& e) {
        if (!isOutOfMemory(e))
            throw;
        if (!target) {
            // The request's own object could not be had (a service it was
            // to make): the current one answers it in its place.
            target = currentService();
            if (!target)
                throw;
            target->takeQueryId(message);
        }
        target->sendError(type, kOutOfMemoryText);
    }
}

// Handles one parsed message. Anything thrown out of here drops the message.
Outcome dispatch(const Json::Value& message) {
    if (!message.isObject() || !message.isMember("type") || !message["type"].isNumeric())
        return Outcome::Continue;
    const int32_t type = message["type"].asInt();

    // 4294967295 stands for no identifier.
    uint32_t id = kNoIdentifier;
    if (message.isMember("cls_id"))
        id = message["cls_id"].asUInt();
    else if (message.isMember("destroy"))
        id = message["destroy"].asUInt();
    const bool hasId = id != kNoIdentifier;

    ObjectRegistry& registry = ObjectRegistry::instance();
    switch (type) {
    case 0:
        hello(message);
        break;
    case 2:
    case 6:
    case 8:
        handleOn(message, type, [&] {
            std::shared_ptr<ScriptableClassBase> target = hasId ? registry.hold(id) : nullptr;
            return target ? target : currentService();
        });
        break;
    case 4:
        handleOn(message, type, [&] {
            if (message.isMember("create") && message["create"].asString() == "AddInServiceEx")
                makeService();
            return currentService();
        });
        break;
    case 10:
        if (hasId)
            registry.erase(id);
        break;
    case 12:
        return Outcome::Quit;
    default:
        break;
    }
    return Outcome::Continue;
}

// Why a message could not be read: what its log entry tells in place of its
// text, which may hold a password.
struct Unreadable {
    const char* why;
    int line = 0;    // where the reader stopped, when it told
    int column = 0;
};

std::optional<Unreadable> parse(Json::CharReader& reader, const std::string& text, Json::Value& message) {
    std::string errors;
    try {
        if (reader.parse(text.data(), text.data() + text.size(), &message, &errors))
            return std::nullopt;
    } catch (const std::exception& e) {
        if (isOutOfMemory(e))
            return Unreadable{"out of memory"};
        // The reader's one error of its own: nesting beyond its limit.
        return Unreadable{std::strstr(e.what(), "stackLimit") != nullptr ? "nested too deeply" : "not JSON"};
    } catch (...) {
        return Unreadable{"not JSON"};
    }
    Unreadable unreadable{"not JSON"};
    std::sscanf(errors.c_str(), "* Line %d, Column %d", &unreadable.line, &unreadable.column);
    return unreadable;
}

// The received message's log entry: its text, masked when it sets a
// password, or only its length and why it could not be read. The log
// never holds more of a message than that, and never ends the host: an
// entry that cannot be made is a fixed line.
void logReceived(MsgWriter& writer, const std::string& text, const std::optional<Unreadable>& unreadable,
                 Json::Value& message) {
    if (unreadable) {
        // Made on the stack: the entry of a message that ran out of memory
        // needs none.
        char length[24];
        *std::to_chars(length, length + sizeof length - 1, text.size()).ptr = '\0';
        char entry[160];
        if (unreadable->line > 0)
            std::snprintf(entry, sizeof entry, "Unreadable message of %s bytes: %s at line %d, column %d", length,
                          unreadable->why, unreadable->line, unreadable->column);
        else
            std::snprintf(entry, sizeof entry, "Unreadable message of %s bytes: %s", length, unreadable->why);
        writer.log(entry);
        return;
    }
    if (!carriesPassword(message)) {
        writer.log(text);
        return;
    }
    try {
        writer.log(maskedLogEntry(message));
    } catch (...) {
        writer.log(kUnloggedReceivedMessage);
    }
}

} // namespace

RequestLoop::RequestLoop(std::FILE* input) : input_(input), reader_(makeJsonReader()) {}

RequestLoop::~RequestLoop() = default;

bool RequestLoop::handleNextFrame() {
    const std::shared_ptr<MsgWriter> writerHold = MsgWriter::instance();
    MsgWriter& writer = *writerHold;
    const std::optional<uint32_t> length = readLength(input_);
    if (!length) {
        writer.log("stdin closed");
        return false;
    }
    std::string text;
    try {
        text = readText(input_, *length);
    } catch (const std::exception& e) {
        writer.log(e.what());
        return false;
    }

    Json::Value message;
    const std::optional<Unreadable> unreadable = parse(*reader_, text, message);
    if (writer.isLogging())
        logReceived(writer, text, unreadable, message);
    if (unreadable)
        return true;

    try {
        return dispatch(message) != Outcome::Quit;
    } catch (...) {
        // Bad input never ends the host: a message whose members cannot
        // be read as their kinds is dropped like any malformed one.
        return true;
    }
}

void RequestLoop::run() {
    while (handleNextFrame()) {
    }
}

void restartHost() {
    ObjectRegistry::instance().clear();
    hostState() = HostState();
    ScriptableClassBase::restartIdentifiers();
}

int runHost(int argc) {
    if (argc < 2)
        return 1;
    platform::initialiseCom();
    platform::setBinaryMode(stdout);
    platform::setBinaryMode(stdin);
    {
        boost::asio::io_context io;
        MsgWriter::create();
        const std::shared_ptr<MsgWriter> writer = MsgWriter::instance();
        const std::optional<std::string> path = logPath();
        if (path && platform::isExistingRegularFile(*path))
            writer->openLog(*path);
        writer->log("Working...");
        RequestLoop(stdin).run();
    }
    // The objects go before the writer, so whatever they send on their way
    // out still reaches the browser and the log.
    ObjectRegistry::instance().clear();
    return 0;
}
