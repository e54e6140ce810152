// Joins the messageChunk frames of one long message back into the message,
// as a browser must. The message's JSON text is cut into chunk messages
// numbered 1 to count; a chunk message still too long for a frame is cut the
// same way again and its pieces are sent in its place, and so on down. So a
// frame continues the innermost open level when it is that level's next
// piece, a piece numbered 1 otherwise opens a level inside it, and anything
// else was not sent by a host that splits this way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

class ChunkReassembly {
public:
    // Hands over the next frame (a chunk or, once the levels are done, any
    // message). Answers the message a frame completes, or the frame itself
    // when it is no chunk; none while pieces are missing, and none for a
    // frame out of place or pieces that make up no JSON, which `fault` then
    // tells (the reassembly takes nothing more after a fault).
    std::optional<Json::Value> take(Json::Value frame) {
        if (!fault_.empty())
            return std::nullopt;
        while (frame["type"] == 17) {
            const Json::Value& count = frame["count"];
            const Json::Value& num = frame["num"];
            const bool continues = !open_.empty() && count == open_.back().count &&
                                   num.isIntegral() && num.asInt64() == open_.back().pieces + 1;
            if (!continues) {
                if (!(num == 1 && count.isIntegral() && count.asInt64() >= 1))
                    return refuse("a stray piece " + number(num) + "/" + number(count));
                open_.push_back(Level{count, 0, std::string()});
                deepest_ = std::max(deepest_, open_.size());
            }
            Level& level = open_.back();
            level.text += frame["chunk"].asString();
            if (++level.pieces < level.count.asInt64())
                return std::nullopt;
            const std::string text = std::move(level.text);
            open_.pop_back();
            const std::optional<Json::Value> made = parse(text);
            if (!made)
                return refuse("pieces that make up no JSON: " + text.substr(0, 200));
            if (!open_.empty() && (*made)["type"] != 17)
                return refuse("an inner level made up a whole message");
            if ((*made)["type"] == 17)
                madeChunks_.push_back(*made);
            else
                lastLength_ = text.size();
            frame = *made;
        }
        return frame;
    }

    const std::string& fault() const { return fault_; }
    // Whether pieces are still missing.
    bool open() const { return !open_.empty(); }
    // The most levels open at once: 1 when no chunk message was cut again.
    std::size_t deepest() const { return deepest_; }
    // The chunk messages that inner levels made up, in order.
    const std::vector<Json::Value>& madeChunks() const { return madeChunks_; }
    // The length of the text of the last message made up of pieces.
    std::size_t lastLength() const { return lastLength_; }

    // What the browser takes: one JSON object and nothing after it.
    static std::optional<Json::Value> parse(const std::string& text) {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value value;
        if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr) || !value.isObject())
            return std::nullopt;
        return value;
    }

private:
    struct Level {
        Json::Value count;
        int64_t pieces;
        std::string text;
    };

    static std::string number(const Json::Value& value) {
        return value.isIntegral() ? std::to_string(value.asInt64()) : "?";
    }

    std::optional<Json::Value> refuse(std::string fault) {
        fault_ = std::move(fault);
        return std::nullopt;
    }

    std::vector<Level> open_;
    std::size_t deepest_ = 0;
    std::vector<Json::Value> madeChunks_;
    std::size_t lastLength_ = 0;
    std::string fault_;
};
