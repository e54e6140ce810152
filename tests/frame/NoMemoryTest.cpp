// The library's slots when the platform gives no block: a memory manager
// that refuses every AllocMemory, or none at all. Whatever cannot be handed
// out is answered as such; nothing is thrown across the interface.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PlatformHarness.h"

using namespace harness;

namespace {

// Every default of the driver that is handed out in a block: a text.
const std::vector<std::pair<std::u16string, int32_t>> kBlockDefaults = {
    {u"PayByPaymentCard", 7},
    {u"ReturnPaymentByPaymentCard", 7},
    {u"CancelPaymentByPaymentCard", 7},
    {u"AuthorisationByPaymentCard", 7},
    {u"AuthConfirmationByPaymentCard", 7},
    {u"CancelAuthorisationByPaymentCard", 7},
    {u"Settlement", 1},
    {u"GetCardParametrs", 6},
    {u"TerminalParameters", 1},
    {u"SlipTable", 1},
};

// How a session comes to have no block to give.
const struct Starvation {
    const char* name;
    // Applied to a session that is already set up; the tests fill any earlier out value before
    // applying it, so that value's block was still given.
    std::function<void(Session&)> apply;
} kStarvations[] = {
    {"refusing memory manager", [](Session& s) { s.memory.refuse = true; }},
    {"no memory manager", [](Session& s) { s.component->setMemManager(nullptr); }},
};

class NoMemory : public ::testing::Test {
protected:
    Library lib;
};

// Walks every parameter of every method and keeps those whose default comes back as text or blob,
// paired with the method's name at alias 0; the list must equal kBlockDefaults in order, so a new
// text default needs a row there.
TEST_F(NoMemory, TheTableListsEveryDefaultHandedOutInABlock) {
    Session session(lib);
    std::vector<std::pair<std::u16string, int32_t>> found;
    for (int32_t m = 0; m < session.ext().GetNMethods(); ++m)
        for (int32_t p = 0; p < session.ext().GetNParams(m); ++p) {
            // Zeroed so that a parameter without a default leaves nothing for releaseValue to give
            // back.
            tVariant value{};
            if (session.ext().GetParamDefValue(m, p, &value) &&
                (value.vt == VTYPE_PWSTR || value.vt == VTYPE_BLOB))
                found.emplace_back(takeText(session.memory, session.ext().GetMethodName(m, 0)), p);
            releaseValue(session.memory, value);
        }
    EXPECT_EQ(found, kBlockDefaults);
}

TEST_F(NoMemory, DefaultThatNeedsABlockAnswersFalseAndLeavesAnEmptyValue) {
    // Each starvation, each kind of earlier value and each row gives 2 × 2 × 10 = 40 sessions,
    // each fresh so that one case's blocks cannot mask another's.
    for (const Starvation& starvation : kStarvations)
        for (const bool earlierText : {true, false})
            for (const auto& [method, param] : kBlockDefaults) {
                SCOPED_TRACE(std::string(starvation.name) + (earlierText ? ", earlier text: " : ", earlier number: ") +
                             toUtf8(method) + " " + std::to_string(param));
                Session session(lib);
                const int32_t index = session.method(method);
                ASSERT_GE(index, 0);
                // What the platform's out value held before.
                Values out = session.values();
                if (earlierText)
                    out.text("earlier");
                else
                    out.i4(5);
                // Read before starvation, and used only when the earlier value is text; for an
                // integer these are just the union's bits.
                void* const earlier = out[0].pwstrVal;
                starvation.apply(session);

                EXPECT_FALSE(session.ext().GetParamDefValue(index, param, &out[0]));
                EXPECT_EQ(out[0].vt, VTYPE_EMPTY);
                // Checked only with the refusing manager; with none set, this test makes no claim
                // about the earlier block.
                if (earlierText && session.memory.refuse)
                    EXPECT_FALSE(session.memory.owns(earlier)) << "the earlier text was given back";
                EXPECT_TRUE(session.memory.badFrees.empty());
                EXPECT_TRUE(session.connection.errors.empty()) << "nothing is reported for it";
            }
}

TEST_F(NoMemory, DefaultsWithoutABlockAreStillHandedOut) {
    for (const Starvation& starvation : kStarvations) {
        SCOPED_TRACE(starvation.name);
        Session session(lib);
        starvation.apply(session);
        tVariant value{};
        // Parameter 1 of GetDescription defaults to the integer 0, which needs no block, so it is
        // handed out under both starvations.
        ASSERT_TRUE(session.ext().GetParamDefValue(session.method(u"GetDescription"), 1, &value));
        EXPECT_EQ(value.vt, VTYPE_I4);
        EXPECT_EQ(value.lVal, 0);
    }
}

TEST_F(NoMemory, NamesAreNotHandedOut) {
    for (const Starvation& starvation : kStarvations) {
        SCOPED_TRACE(starvation.name);
        Session session(lib);
        starvation.apply(session);
        for (int32_t alias : {0, 1}) {
            // A name is handed out in a block, so with none to give, both aliases come back null.
            EXPECT_EQ(session.ext().GetMethodName(0, alias), nullptr);
            EXPECT_EQ(session.ext().GetPropName(0, alias), nullptr);
        }
    }
}

}  // namespace
