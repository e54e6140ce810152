// A successful payment whose short slip would run to gigabytes: a SlipTable
// of many rows all naming one field that the service filled up to its body
// limit. The payment stands with the terminal's receipt as its slip, and
// the driver never lays that slip out. This program watches the global
// operator new, which the add-in library loaded into it shares, for the
// largest block asked for while the payment runs.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "OperationsFixture.h"
#include "ReplacedNew.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};

}  // namespace

void watchAllocation(std::size_t size) {
    if (!watching.load(std::memory_order_relaxed)) return;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}

namespace ops {
namespace {

class SlipMemory : public Operations {
public:
    void SetUp() override { configure(); }
};

TEST_F(SlipMemory, RowsRepeatingAHugeFieldLeaveTheReceiptAndAreNeverLaidOut) {
    std::string table = "[";
    for (int row = 0; row < 262; ++row)
        table += std::string(row == 0 ? "" : ",") +
                 R"({"ArbitraryText":"","FieldName":"AddData","Filter":"","ServiceName":"AddData"})";
    setText("SlipTable", table + "]");
    const std::string device = open();
    OperationAnswer reply;
    const std::size_t fieldLength = 8300000;
    reply.text["AddData"] = std::string(fieldLength, 'D');
    script("/api/v2/Purchase", reply.json());

    auto params = values();
    params.text(device).empty().r8(1.0).empty().empty().empty().text("slot6");
    presetLastError();
    const auto before = lastError();
    largest = 0;
    watching = true;
    const bool paid = answer(u"PayByPaymentCard", params);
    watching = false;

    EXPECT_TRUE(paid);
    EXPECT_EQ(property(u"RRN"), reply.text.at("RRN")) << "the operation stands";
    ASSERT_EQ(params[6].vt, VTYPE_PWSTR);
    EXPECT_TRUE(harness::textOf(params[6]) == reply.receipt) << "the terminal's receipt is the slip";
    EXPECT_EQ(lastError().text, before.text) << "no error for the slip";
    // The answer is held a few times over while it is read (the body, the
    // parsed record, the UTF-16 response text): blocks of a few times the
    // field. A slip laid out row by row would need 262 times the field.
    EXPECT_GT(largest.load(), fieldLength) << "the answer's own body was watched arriving";
    EXPECT_LT(largest.load(), 8 * fieldLength) << "the largest block asked for";
}

}  // namespace
}  // namespace ops
