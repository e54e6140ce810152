// The host's split of long outgoing messages into chunk frames, and the
// conversion of long strings between JSON values and platform values.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <json/value.h>

#include "JsonText.h"
#include "MsgWriter.h"
#include "ScriptableClass.h"
#include "ValueConversion.h"

namespace {

// The query identifier the sender puts on its messages; reassembles accepts only chunk frames that
// carry it.
constexpr uint32_t kQueryId = 9;

// An object that does nothing but send.
class Sender final : public ScriptableClass<Sender> {
public:
    Sender() { queryId = kQueryId; }
    using ScriptableClassBase::sendMessage;
};

// The writer's standard output goes to a file opened for appending, so the
// file can be emptied between runs while the writer keeps its stream.
class FrameSink {
public:
    // One sink per process, made on first use, so standard output is redirected around
    // MsgWriter::create only once and every benchmark reads the same file.
    static FrameSink& instance() {
        static FrameSink sink;
        return sink;
    }

    // Emptying the file is enough because the writer's descriptor appends: its next write lands at
    // the new end, offset zero, instead of past a gap. A failed truncate is ignored.
    void clear() { (void)::truncate(path_.c_str(), 0); }

    // Each frame is a 4-byte little-endian length and then that many bytes: 05 00 00 00 followed
    // by five bytes gives one 5-byte frame. A trailing frame cut short is dropped.
    std::vector<std::string> frames() const {
        std::ifstream in(path_, std::ios::binary);
        const std::string all{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::string> result;
        std::size_t at = 0;
        while (at + 4 <= all.size()) {
            uint32_t length = 0;
            for (int i = 3; i >= 0; --i)
                length = length << 8 | static_cast<unsigned char>(all[at + i]);
            if (at + 4 + length > all.size())
                break;
            result.push_back(all.substr(at + 4, length));
            at += 4 + length;
        }
        return result;
    }

    ~FrameSink() { std::remove(path_.c_str()); }

private:
    FrameSink() {
        std::string pattern = "/tmp/korvane-bench-XXXXXX";
        // mkstemp makes the file with a unique name; its descriptor is closed at once, since the
        // writer gets the file through a fresh open below.
        const int made = mkstemp(pattern.data());
        if (made >= 0)
            close(made);
        path_ = pattern;
        // Buffered output is flushed to the real standard output first, and the real descriptor is
        // saved and put back once the writer exists, so only the writer writes to the file.
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        const int file = open(path_.c_str(), O_WRONLY | O_APPEND | O_TRUNC);
        dup2(file, STDOUT_FILENO);
        close(file);
        MsgWriter::create();
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

    std::string path_;
};

// A serialised message of about `size` bytes. Serialised messages are
// ASCII: Cyrillic arrives as \u escapes, whose backslashes the split
// escapes once more.
std::string messageText(std::size_t size, bool cyrillic) {
    const std::string word = cyrillic ? "Оплата картой " : "Payment by card ";
    std::string value;
    while (value.size() < size)
        value += word;
    // The value is grown past size, serialised, then cut to exactly size bytes, so the text can
    // end inside a word or an escape; it is sent as raw text and never parsed again.
    std::string text = serializeJson(Json::Value(value));
    text.resize(size);
    return text;
}

// The frames carry the text in order, each within the limit.
bool reassembles(const std::vector<std::string>& frames, const std::string& text) {
    // Each frame must parse as an object of type 17 with this query identifier, a count equal to
    // the number of frames and numbers running 1, 2, 3 in file order; the joined chunks must equal
    // the text byte for byte.
    std::unique_ptr<Json::CharReader> reader = makeJsonReader();
    std::string joined;
    uint32_t num = 1;
    for (const std::string& frame : frames) {
        Json::Value chunk;
        if (frame.size() > kFrameTextLimit ||
            !reader->parse(frame.data(), frame.data() + frame.size(), &chunk, nullptr) ||
            !chunk.isObject() || chunk["type"].asInt() != 17 ||
            chunk["query_id"].asUInt() != kQueryId || chunk["num"].asUInt() != num++ ||
            chunk["count"].asUInt() != frames.size())
            return false;
        joined += chunk["chunk"].asString();
    }
    return joined == text;
}

void SendLongMessage(benchmark::State& state) {
    const bool cyrillic = state.range(1) != 0;
    // range(0) counts mebibytes: 2 shifted left by 20 gives a 2,097,152-byte message.
    const std::string text = messageText(static_cast<std::size_t>(state.range(0)) << 20, cyrillic);
    FrameSink& sink = FrameSink::instance();
    Sender sender;
    // One untimed send checks the frames and supplies the frame count reported below.
    sink.clear();
    sender.sendMessage(text);
    const std::vector<std::string> frames = sink.frames();
    if (!reassembles(frames, text)) {
        state.SkipWithError("the frames do not carry the text");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sender.sendMessage(text));
        // The file is emptied outside the timing so it does not grow by the whole message on every
        // iteration.
        state.PauseTiming();
        sink.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["frames"] = static_cast<double>(frames.size());
    state.SetLabel(cyrillic ? "escaped Cyrillic" : "ASCII");
}
BENCHMARK(SendLongMessage)
    ->ArgsProduct({{1, 2, 8}, {0, 1}})
    ->ArgNames({"MiB", "cyrillic"})
    ->Unit(benchmark::kMillisecond);

std::string longString(bool cyrillic) {
    const std::string word = cyrillic ? "Оплата картой " : "Payment by card ";
    std::string value;
    // Whole words are added until there is at least 1 MiB: the 16-byte ASCII word fits 65,536
    // times into 1,048,576 bytes exactly, while the Cyrillic word can overshoot by less than one
    // word.
    while (value.size() < (1u << 20))
        value += word;
    return value;
}

void JsonToValue(benchmark::State& state) {
    const bool cyrillic = state.range(0) != 0;
    const Json::Value json(longString(cyrillic));
    tVariant value{};
    Json::Value back;
    // A round trip through the platform value must give the same JSON before anything is timed;
    // the value is released whether or not it succeeded.
    const bool converted = jsonToValue(json, value) && valueToJson(value, back);
    freeValue(value);
    if (!converted || back != json) {
        state.SkipWithError("the string does not come back as it went");
        return;
    }
    for (auto _ : state) {
        tVariant out{};
        benchmark::DoNotOptimize(jsonToValue(json, out));
        // Each conversion's blocks are released inside the timed loop, so the time includes
        // freeValue.
        freeValue(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * json.asString().size());
    state.SetLabel(cyrillic ? "1 MiB Cyrillic" : "1 MiB ASCII");
}
BENCHMARK(JsonToValue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ValueToJson(benchmark::State& state) {
    const bool cyrillic = state.range(0) != 0;
    const Json::Value json(longString(cyrillic));
    tVariant value{};
    Json::Value back;
    // The platform value is made once and read on every iteration; it is released after the loop,
    // or before skipping when the round trip fails.
    if (!jsonToValue(json, value) || !valueToJson(value, back) || back != json) {
        freeValue(value);
        state.SkipWithError("the string does not come back as it went");
        return;
    }
    for (auto _ : state) {
        Json::Value out;
        benchmark::DoNotOptimize(valueToJson(value, out));
    }
    freeValue(value);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * json.asString().size());
    state.SetLabel(cyrillic ? "1 MiB Cyrillic" : "1 MiB ASCII");
}
BENCHMARK(ValueToJson)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
