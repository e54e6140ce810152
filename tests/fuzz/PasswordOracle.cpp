#include "PasswordOracle.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "JsonText.h"
#include "LogRedaction.h"
#include "TextConversion.h"
#include "ValueConversion.h"

namespace {

bool isUtf8(const std::string& text) {
    try {
        WideString wide;
        utf8ToUtf16(text, wide);
        return true;
    } catch (...) {
        return false;
    }
}

// How often `needle` (a JSON string with its quotes, as the host's writer
// writes it) stands in `text` as a whole string: only quotes that open and
// close a string count, so an escaped quote inside a longer string does
// not. The host writes no line end inside a string, so each line is read
// on its own and a stray quote in a line that is not JSON spoils only that
// line.
std::size_t stringsEqualTo(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '"') {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < text.size() && text[end] != '"' && text[end] != '\n')
            end += text[end] == '\\' ? 2 : 1;
        if (end >= text.size() || text[end] != '"') {
            at = end;
            continue;
        }
        if (text.compare(at, end + 1 - at, needle) == 0)
            ++count;
        at = end + 1;
    }
    return count;
}

std::unique_ptr<Json::CharReader>& reader() {
    static std::unique_ptr<Json::CharReader> made = makeJsonReader();
    return made;
}

bool parse(const std::string& text, Json::Value& message) {
    std::string errors;
    try {
        return reader()->parse(text.data(), text.data() + text.size(), &message, &errors);
    } catch (...) {
        return false;
    }
}

// A message the host sent, whole: a frame, or the text joined from the
// chunks of a longer one. `inLogInClear` when the log holds every frame it
// came in exactly as sent.
struct SentMessage {
    std::string text;
    bool inLogInClear = false;
    bool joined = false;
};

std::vector<std::string> framesOf(const std::string& stream) {
    std::vector<std::string> frames;
    std::size_t at = 0;
    while (stream.size() >= at + 4) {
        uint32_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = length << 8 | static_cast<unsigned char>(stream[at + i]);
        frames.push_back(stream.substr(at + 4, length));
        at += 4 + static_cast<std::size_t>(length);
    }
    return frames;
}

// Every message sent, the joined ones after their last chunk; a chunk that
// was itself too long for one frame is joined first.
std::vector<SentMessage> sentMessages(const std::string& sentFrames, const std::string& log) {
    struct Joining {
        uint32_t count;
        uint32_t next;
        SentMessage message;
    };
    std::vector<SentMessage> messages;
    std::vector<Joining> joining;
    for (const std::string& frame : framesOf(sentFrames)) {
        SentMessage current{frame, log.find(frame) != std::string::npos, false};
        for (;;) {
            messages.push_back(current);
            Json::Value parsed;
            const Json::Value& message = parsed;
            if (!parse(current.text, parsed) || !message.isObject() || message["type"] != 17 ||
                !message["num"].isUInt() || !message["count"].isUInt())
                break;
            const uint32_t num = message["num"].asUInt();
            const uint32_t count = message["count"].asUInt();
            if (num == 1)
                joining.push_back({count, 1, SentMessage{std::string(), true, true}});
            if (joining.empty() || joining.back().next != num || joining.back().count != count)
                break;
            Joining& open = joining.back();
            open.message.text += message["chunk"].asString();
            open.message.inLogInClear = open.message.inLogInClear && current.inLogInClear;
            ++open.next;
            if (num < count)
                break;
            current = std::move(open.message);
            joining.pop_back();
        }
    }
    return messages;
}

[[noreturn]] void leaked(int frameNumber, const char* where) {
    std::fprintf(stderr,
                 "fuzzHostRequests: the log shows the password that frame %d sets "
                 "(callExt SetParameter \"Password\") %s\n",
                 frameNumber, where);
    std::abort();
}

} // namespace

std::optional<std::string> passwordSetBy(const Json::Value& request) {
    if (!request.isObject() || !request["type"].isNumeric())
        return std::nullopt;
    try {
        if (request["type"].asInt() != 2)
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    const Json::Value& params = request["params"];
    if (request["method"] != "callExt" || !params.isArray() || params.size() < 3)
        return std::nullopt;
    const Json::Value& name = params[0];
    const Json::Value& value = params[2];
    if (!name.isString() || params[1] != "Password" || !value.isString())
        return std::nullopt;
    const std::string method = name.asString();
    const std::string resolved = method.substr(0, method.find('\0'));
    if (resolved != "SetParameter" && resolved != "УстановитьПараметр")
        return std::nullopt;
    // Texts that do not convert never reach the component; a text with the
    // blob marker reaches it as bytes, which the driver refuses as a
    // password.
    const std::string password = value.asString();
    if (!isUtf8(method) || !isUtf8(password) || password.empty() || password == kMaskedValue ||
        (password.size() > kBlobMarkerLength &&
         password.compare(0, kBlobMarkerLength, kBlobMarker) == 0))
        return std::nullopt;
    return password;
}

void checkPasswordKeptOut(int frameNumber, const std::string& password,
                          const std::string& requestText, const Json::Value& request,
                          const std::string& logGrowth, const std::string& sentFrames) {
    // The request's entry comes first; the text as received carries the
    // password wherever it stands in it.
    if (logGrowth.compare(0, requestText.size() + 1, requestText + "\n") == 0)
        leaked(frameNumber, "in the request's own entry");

    // Elsewhere the password may stand only as often as the request and
    // what was sent for it carry the same text in other places than the
    // value of the setting.
    const std::string needle = serializeJson(Json::Value(password));
    std::size_t allowed = stringsEqualTo(serializeJson(request), needle) - 1;
    std::size_t shown = stringsEqualTo(logGrowth, needle);
    for (const SentMessage& message : sentMessages(sentFrames, logGrowth)) {
        allowed += stringsEqualTo(message.text, needle);
        if (message.joined && message.inLogInClear)
            shown += stringsEqualTo(message.text, needle);
        Json::Value parsed;
        const Json::Value& sent = parsed;
        if (parse(message.text, parsed) && sent.isObject() && sent["type"] == 3 &&
            sent["params"].isArray() && sent["params"][2] == password)
            --allowed; // counted just above
    }
    if (shown > allowed)
        leaked(frameNumber, "in what was sent for it");
}
