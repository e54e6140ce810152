#include "ScriptableClassBase.h"

#include <cmath>
#include <new>
#include <string_view>

#include "CheckedSize.h"
#include "JsonText.h"
#include "LogRedaction.h"
#include "MsgWriter.h"

namespace {

// What the escaped text of one chunk aims at (1 MiB less 10240), leaving room
// for the members around it.
constexpr double kChunkTarget = 1038336.0;

uint32_t objectCounter = 0;

std::string serializeTrimmed(const Json::Value& message) {
    std::string text = serializeJson(message);
    trimLineEnds(text);
    return text;
}

Json::Value chunkMessage(const std::string& chunk, uint32_t count, uint32_t num, uint32_t queryId) {
    Json::Value message(Json::objectValue);
    message["chunk"] = chunk;
    message["count"] = Json::UInt(count);
    message["num"] = Json::UInt(num);
    message["query_id"] = Json::UInt(queryId);
    message["type"] = 17;
    return message;
}

} // namespace

ScriptableClassBase::ScriptableClassBase() : objectId(objectCounter++) {}

ScriptableClassBase::~ScriptableClassBase() = default;

void ScriptableClassBase::restartIdentifiers() { objectCounter = 0; }

bool ScriptableClassBase::hasMethod(const std::string& name) {
    Json::Value arguments;
    Json::Value result;
    return methodTable(TestMethod, name, arguments, result);
}

bool ScriptableClassBase::queryFlag() { return false; }

bool ScriptableClassBase::methodTable(MethodTableMode, const std::string&, Json::Value&,
                                      Json::Value&) {
    return false;
}

bool ScriptableClassBase::propertyTable(PropertyTableMode, const std::string&, Json::Value&) {
    return false;
}

void ScriptableClassBase::takeQueryId(const Json::Value& request) {
    const Json::Value& queryMember = request["query_id"];
    if (queryMember.isNumeric())
        queryId = queryMember.asUInt();
}

void ScriptableClassBase::sendError(int32_t number, const std::string& text) {
    Json::Value reply(Json::objectValue);
    reply["type"] = 11;
    reply["cls_id"] = Json::UInt(objectId);
    reply["error_num"] = Json::Int(errorKind != 0 ? errorKind : number);
    reply["error_descr"] = text;
    reply["query_id"] = Json::UInt(queryId);
    sendJson(reply);
    errorKind = 0;
}

void ScriptableClassBase::sendJson(Json::Value& message) {
    const std::string text = serializeTrimmed(message);
    const auto writer = MsgWriter::instance();
    if (writer && writer->isLogging() && carriesPassword(message)) {
        const std::function<std::string()> maskedEntry = [&message] { return maskedLogEntry(message); };
        sendFrames(text, &maskedEntry);
    } else {
        sendFrames(text, nullptr);
    }
}

uint32_t ScriptableClassBase::sendMessage(const std::string& text) {
    return sendFrames(text, nullptr);
}

uint32_t ScriptableClassBase::sendFrames(const std::string& text,
                                         const std::function<std::string()>* maskedEntry) {
    const uint32_t length = checkedSize<uint32_t>(text.size());
    if (length <= kFrameTextLimit) {
        const auto writer = MsgWriter::instance();
        if (!writer)
            return length;
        if (maskedEntry == nullptr) {
            writer->send(text);
            return length;
        }
        // The frame goes out whatever becomes of its log entry: a masked
        // entry that cannot be made is a fixed line, never the text.
        std::string masked;
        std::string_view entry = kUnloggedSentMessage;
        try {
            masked = (*maskedEntry)();
            entry = masked;
        } catch (...) {
        }
        writer->send(text, entry);
        return length;
    }

    // Raw bytes per chunk are chosen so that their escaped form comes to
    // about kChunkTarget characters, given how much this text grows when
    // escaped on average.
    const uint64_t escaped = escapedLength(text);
    const double budget = static_cast<double>(length) / static_cast<double>(escaped) * kChunkTarget;
    uint32_t count = checkedSize<uint32_t>(static_cast<uint64_t>(std::ceil(static_cast<double>(escaped) / budget)));
    const std::size_t templateLength = serializeJson(chunkMessage("", count, 0, queryId)).size();
    // No escape is shorter than its text, nor more than six times as long,
    // so the piece lies between a sixth of kChunkTarget and kChunkTarget,
    // less the template; a measure that says otherwise is refused like any
    // size that does not fit, never cut.
    const double pieceBytes = budget - static_cast<double>(templateLength);
    if (!(pieceBytes >= 1.0))
        throw std::bad_alloc();
    const uint32_t piece = checkedSize<uint32_t>(static_cast<uint64_t>(pieceBytes));
    if (static_cast<uint64_t>(count) * piece < length)
        count = checkedSize<uint32_t>((static_cast<uint64_t>(length) + piece - 1) / piece);

    uint32_t handedOn = 0;
    std::size_t offset = 0;
    for (uint32_t num = 1; num <= count; ++num) {
        const std::string chunk = offset < text.size() ? text.substr(offset, piece) : std::string();
        const Json::Value message = chunkMessage(chunk, count, num, queryId);
        if (maskedEntry != nullptr) {
            // A piece of a secret message shows nothing of it in the log.
            const Json::Value maskedPiece = chunkMessage(kMaskedValue, count, num, queryId);
            const std::function<std::string()> pieceEntry = [&maskedPiece] { return serializeTrimmed(maskedPiece); };
            handedOn += sendFrames(serializeTrimmed(message), &pieceEntry);
        } else {
            handedOn += sendFrames(serializeTrimmed(message), nullptr);
        }
        offset += piece;
    }
    return handedOn;
}
