// A request whose reply cannot be built for lack of memory is still
// answered. This program watches the global operator new, which the host
// code and the test component share in it, and can cap it: while a cap is
// set, every larger block is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "AddInSite.h"
#include "ComponentFixture.h"
#include "FrameCapture.h"
#include "HostLoop.h"
#include "JsonText.h"
#include "ReplacedNew.h"

namespace {

// 0: no cap.
std::atomic<std::size_t> cap{0};
std::atomic<int> refused{0};

} // namespace

void watchAllocation(std::size_t size) {
    const std::size_t limit = cap.load();
    if (limit != 0 && size > limit) {
        ++refused;
        throw std::bad_alloc();
    }
}

namespace {

class ReplyMemory : public ComponentTest {
protected:
    ~ReplyMemory() override { cap = 0; }

    // Hands one frame to the host's read loop; the frames it sent back.
    std::vector<Json::Value> frame(const std::string& text) {
        std::FILE* input = std::tmpfile();
        const uint32_t length = static_cast<uint32_t>(text.size());
        const unsigned char prefix[4] = {static_cast<unsigned char>(length),
                                         static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length >> 16),
                                         static_cast<unsigned char>(length >> 24)};
        std::fwrite(prefix, 1, sizeof prefix, input);
        std::fwrite(text.data(), 1, text.size(), input);
        std::rewind(input);
        FrameCapture::instance().take();
        EXPECT_TRUE(RequestLoop(input).handleNextFrame()) << "the host serves on";
        std::fclose(input);
        std::vector<Json::Value> messages;
        for (const std::string& sent : FrameCapture::instance().take())
            messages.push_back(json(sent));
        return messages;
    }
};

TEST_F(ReplyMemory, AReplyTooBigToBuildIsAnsweredOutOfMemory) {
    // Each control character takes six in the reply ("\u0001"), so the reply
    // needs blocks far bigger than anything the call itself needed.
    constexpr std::size_t kUnits = 4u << 20;
    FakeMethod huge = fakeMethod(u"Huge", 0, true, [this](tVariant* result, tVariant*, int32_t) {
        const std::u16string text(kUnits, u'\x01');
        result->pwstrVal = fake_->platformText(text);
        result->wstrLen = static_cast<uint32_t>(text.size());
        result->vt = VTYPE_PWSTR;
        // Room for the text in every form the call converts it to, not
        // for its escaped reply.
        cap = 3 * kUnits;
        return true;
    });
    FakeMethod small = fakeMethod(u"Small", 0, true, [](tVariant* result, tVariant*, int32_t) {
        result->vt = VTYPE_I4;
        result->lVal = 5;
        return true;
    });
    fake_->methods = {huge, small};
    AddInSite& site = attachedSite(fake_);
    const std::string id = std::to_string(site.id());

    const std::vector<Json::Value> replies =
        frame(R"({"type":2,"cls_id":)" + id + R"(,"method":"callExt","params":["Huge"],"query_id":7})");
    cap = 0;
    EXPECT_GT(refused.load(), 0) << "the cap was reached";
    ASSERT_EQ(replies.size(), 1u) << "one answer, not silence";
    EXPECT_EQ(replies[0]["type"], 11);
    EXPECT_EQ(replies[0]["cls_id"].asUInt(), site.id());
    EXPECT_EQ(replies[0]["error_num"], 1);
    EXPECT_EQ(replies[0]["error_descr"], "Out of memory");
    EXPECT_EQ(replies[0]["query_id"], 7);

    const std::vector<Json::Value> next =
        frame(R"({"type":2,"cls_id":)" + id + R"(,"method":"callExt","params":["Small"],"query_id":8})");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["type"], 3);
    EXPECT_EQ(next[0]["retVal"], 5);
}

TEST_F(ReplyMemory, AMessageThatCannotBeWrittenWholeIsNotWrittenAtAll) {
    // Each text, quoted, fits under the cap; the writer's buffer, which
    // doubles as it fills, cannot grow to hold both.
    constexpr std::size_t kLength = 600000;
    Json::Value message(Json::arrayValue);
    message.append(std::string(kLength, 'a'));
    message.append(std::string(kLength, 'b'));
    cap = 3u << 19;
    EXPECT_THROW(serializeJson(message), std::bad_alloc) << "never a text cut short";
    cap = 0;
    EXPECT_GT(refused.load(), 0) << "the cap was reached";
    EXPECT_EQ(serializeJson(message),
              "[\n\t\"" + std::string(kLength, 'a') + "\",\n\t\"" + std::string(kLength, 'b') + "\"\n]");
}

} // namespace
