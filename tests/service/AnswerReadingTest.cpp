// Reading the service's answers into their records: key order, types,
// number ranges, missing keys and the nested records.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>

#include "ServiceRecords.h"

namespace json = boost::json;

namespace {

// A missing key shows as a thrown std::out_of_range, while a wrong type or range gives an empty
// try_value_to result; Outcome keeps these two cases apart.
enum class Outcome { Read, Error, Missing };

// Lets gtest print an Outcome by name when an EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& os, Outcome o) {
    return os << (o == Outcome::Read ? "Read" : o == Outcome::Error ? "Error" : "Missing");
}

// The "out of range" text is checked, so that only the readers' own missing-key throw counts as
// Missing.
template <class Record>
Outcome outcomeOf(const json::value& answer) {
    try {
        return json::try_value_to<Record>(answer) ? Outcome::Read : Outcome::Error;
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "out of range");
        return Outcome::Missing;
    }
}

// The JSON type each key must hold; wrongValue uses it to pick a value of some other type.
enum class Kind { U32, I32, I64, Text, Bool, Object };

struct Key {
    const char* name;
    Kind kind;
};

// Keys in the order the readers look them up.
const std::vector<Key> kOperationKeys = {
    {"ErrorCode", Kind::U32},       {"ErrorDescription", Kind::Text}, {"LastResult", Kind::U32},
    {"LastStatMsgCode", Kind::U32}, {"LastStatMsgDescription", Kind::Text}, {"LostConnection", Kind::Bool},
    {"ResponseCode", Kind::U32},    {"Success", Kind::Bool},          {"Receipt", Kind::Text},
    {"Transaction", Kind::Object},
};

// The nested Transaction keys in field order, 28 in all; transactionObject and the order test both
// depend on this order.
const std::vector<Key> kTransactionKeys = {
    {"AddAmount", Kind::I32},       {"AddData", Kind::Text},          {"Adv", Kind::Text},
    {"Adv2p", Kind::Text},          {"Amount", Kind::I32},            {"AuthCode", Kind::Text},
    {"BankAcquirer", Kind::Text},   {"CaptureReference", Kind::Text}, {"CardHolder", Kind::Text},
    {"Date", Kind::Text},           {"ExpDate", Kind::Text},          {"InvoiceNumber", Kind::I64},
    {"IssuerName", Kind::Text},     {"MerchantId", Kind::Text},       {"OperationType", Kind::Text},
    {"Pan", Kind::Text},            {"PaymentSystem", Kind::Text},    {"PosConditionCode", Kind::Text},
    {"PosEntryMode", Kind::Text},   {"ProcessingCode", Kind::Text},   {"RRN", Kind::Text},
    {"SignVerif", Kind::Text},      {"SubMerchant", Kind::Text},      {"TerminalId", Kind::Text},
    {"Time", Kind::Text},           {"Track1", Kind::Text},           {"TrnStatus", Kind::I32},
    {"TxnType", Kind::I32},
};

// A string stands in for every numeric kind and for the object, and a number stands in for text
// and bool, so each key gets a type it cannot accept.
json::value wrongValue(Kind kind) {
    switch (kind) {
        case Kind::Text: return 1;
        case Kind::Bool: return 1;
        case Kind::Object: return "x";
        default: return "1";
    }
}

// Every member has a value of its own, so a member read into the wrong
// field shows.
json::object transactionObject() {
    // Text keys get "<name>-v" and the other keys count up in list order: AddAmount 1, Amount 2,
    // InvoiceNumber 3, TrnStatus 4, TxnType 5, which are the values the first test checks.
    json::object t;
    int64_t number = 1;
    for (const Key& key : kTransactionKeys) {
        if (key.kind == Kind::Text)
            t[key.name] = std::string(key.name) + "-v";
        else
            t[key.name] = number++;
    }
    return t;
}

// Every top-level member except Transaction, each given a value of its own (11 to 14 for the
// codes).
json::object operationAnswer() {
    return json::parse(R"({"ErrorCode":11,"ErrorDescription":"desc","LastResult":12,"LastStatMsgCode":13,
        "LastStatMsgDescription":"stat","LostConnection":true,"ResponseCode":14,"Success":true,
        "Receipt":"receipt text"})")
        .as_object();
}

// The complete valid answer; the other helpers start from it and change one member.
json::object fullOperationAnswer() {
    json::object answer = operationAnswer();
    answer["Transaction"] = transactionObject();
    return answer;
}

// Takes the object by value, so the caller's copy is left as it was; an existing key is replaced
// and a new key is added.
json::object withMember(json::object o, const char* key, json::value v) {
    o[key] = std::move(v);
    return o;
}

// Replaces one member inside Transaction and keeps every other member valid at both levels.
json::object withTransactionMember(const char* key, json::value v) {
    return withMember(fullOperationAnswer(), "Transaction", withMember(transactionObject(), key, std::move(v)));
}

TEST(AnswerReading, OperationResultReadsEveryMemberIntoItsField) {
    auto read = json::try_value_to<OperationResult>(fullOperationAnswer());
    ASSERT_TRUE(read);
    const OperationResult& r = *read;
    EXPECT_EQ(r.ErrorCode, 11u);
    EXPECT_EQ(r.ErrorDescription, "desc");
    EXPECT_EQ(r.LastResult, 12u);
    EXPECT_EQ(r.LastStatMsgCode, 13u);
    EXPECT_EQ(r.LastStatMsgDescription, "stat");
    EXPECT_TRUE(r.LostConnection);
    EXPECT_EQ(r.ResponseCode, 14u);
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.Receipt, "receipt text");

    const Transaction& t = r.Transaction;
    EXPECT_EQ(t.AddAmount, 1);
    EXPECT_EQ(t.AddData, "AddData-v");
    EXPECT_EQ(t.Adv, "Adv-v");
    EXPECT_EQ(t.Adv2p, "Adv2p-v");
    EXPECT_EQ(t.Amount, 2);
    EXPECT_EQ(t.AuthCode, "AuthCode-v");
    EXPECT_EQ(t.BankAcquirer, "BankAcquirer-v");
    EXPECT_EQ(t.CaptureReference, "CaptureReference-v");
    EXPECT_EQ(t.CardHolder, "CardHolder-v");
    EXPECT_EQ(t.Date, "Date-v");
    EXPECT_EQ(t.ExpDate, "ExpDate-v");
    EXPECT_EQ(t.InvoiceNumber, 3);
    EXPECT_EQ(t.IssuerName, "IssuerName-v");
    EXPECT_EQ(t.MerchantId, "MerchantId-v");
    EXPECT_EQ(t.OperationType, "OperationType-v");
    EXPECT_EQ(t.Pan, "Pan-v");
    EXPECT_EQ(t.PaymentSystem, "PaymentSystem-v");
    EXPECT_EQ(t.PosConditionCode, "PosConditionCode-v");
    EXPECT_EQ(t.PosEntryMode, "PosEntryMode-v");
    EXPECT_EQ(t.ProcessingCode, "ProcessingCode-v");
    EXPECT_EQ(t.RRN, "RRN-v");
    EXPECT_EQ(t.SignVerif, "SignVerif-v");
    EXPECT_EQ(t.SubMerchant, "SubMerchant-v");
    EXPECT_EQ(t.TerminalId, "TerminalId-v");
    EXPECT_EQ(t.Time, "Time-v");
    EXPECT_EQ(t.Track1, "Track1-v");
    EXPECT_EQ(t.TrnStatus, 4);
    EXPECT_EQ(t.TxnType, 5);
}

// The keys are copied in reverse order, with unknown members placed before and after them, one of
// them null, to show that readers look keys up by name and ignore extras.
TEST(AnswerReading, ExtraKeysAndAnyOrderReadTheSame) {
    json::object shuffled;
    shuffled["Unknown"] = json::array{1, 2};
    json::object full = fullOperationAnswer();
    // The loop starts at end() and steps back before each use, because end() itself cannot be
    // read.
    for (auto it = full.end(); it != full.begin();) {
        --it;
        shuffled[it->key()] = it->value();
    }
    shuffled["Also"] = nullptr;
    auto a = json::try_value_to<OperationResult>(full);
    auto b = json::try_value_to<OperationResult>(shuffled);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->Receipt, b->Receipt);
    EXPECT_EQ(a->ErrorCode, b->ErrorCode);
    EXPECT_EQ(a->Transaction.Pan, b->Transaction.Pan);
    EXPECT_EQ(a->Transaction.TxnType, b->Transaction.TxnType);
}

// For every key, at both levels: a missing key throws, a member of the
// wrong type gives an error result, and the keys are looked up in field
// order, so a wrong member hides the keys missing after it but not those
// missing before it.
TEST(AnswerReading, EveryKeyIsRequiredTypedAndLookedUpInOrder) {
    const json::object full = fullOperationAnswer();
    for (std::size_t i = 0; i < kOperationKeys.size(); ++i) {
        const Key& key = kOperationKeys[i];
        SCOPED_TRACE(key.name);
        // Dropping any single key, at either level, must throw rather than give an error result.
        json::object missing = full;
        missing.erase(key.name);
        EXPECT_EQ(outcomeOf<OperationResult>(missing), Outcome::Missing);

        // This key is wrong and every later key is gone; an Error result rather than Missing shows
        // the reader stopped at the wrong key before it looked up any later one.
        json::object wrongThenNothing = withMember(full, key.name, wrongValue(key.kind));
        for (std::size_t j = i + 1; j < kOperationKeys.size(); ++j) wrongThenNothing.erase(kOperationKeys[j].name);
        EXPECT_EQ(outcomeOf<OperationResult>(wrongThenNothing), Outcome::Error);

        // The key just before is gone and this one is wrong; Missing shows the earlier key is
        // looked up first. The first key has no predecessor, so it skips this check.
        if (i > 0) {
            json::object missingBeforeWrong = withMember(full, key.name, wrongValue(key.kind));
            missingBeforeWrong.erase(kOperationKeys[i - 1].name);
            EXPECT_EQ(outcomeOf<OperationResult>(missingBeforeWrong), Outcome::Missing);
        }
    }

    // The same three checks for the nested keys, each nested object wrapped in an otherwise
    // complete answer.
    const json::object transaction = transactionObject();
    for (std::size_t i = 0; i < kTransactionKeys.size(); ++i) {
        const Key& key = kTransactionKeys[i];
        SCOPED_TRACE(key.name);
        json::object missing = transaction;
        missing.erase(key.name);
        EXPECT_EQ(outcomeOf<OperationResult>(withMember(full, "Transaction", missing)), Outcome::Missing);

        json::object wrongThenNothing = withMember(transaction, key.name, wrongValue(key.kind));
        for (std::size_t j = i + 1; j < kTransactionKeys.size(); ++j) wrongThenNothing.erase(kTransactionKeys[j].name);
        EXPECT_EQ(outcomeOf<OperationResult>(withMember(full, "Transaction", wrongThenNothing)), Outcome::Error);

        if (i > 0) {
            json::object missingBeforeWrong = withMember(transaction, key.name, wrongValue(key.kind));
            missingBeforeWrong.erase(kTransactionKeys[i - 1].name);
            EXPECT_EQ(outcomeOf<OperationResult>(withMember(full, "Transaction", missingBeforeWrong)),
                      Outcome::Missing);
        }
    }
}

// ErrorCode "5" alone gives Error although every other key is missing; a valid 5 moves the reader
// on to the missing keys; in ServiceStatus, -1 in ErrorCode is refused as a wrong value.
TEST(AnswerReading, WrongTypeInTheFirstKeyStopsBeforeMissingKeys) {
    EXPECT_EQ(outcomeOf<OperationResult>(json::parse(R"({"ErrorCode":"5"})")), Outcome::Error);
    EXPECT_EQ(outcomeOf<OperationResult>(json::parse(R"({"ErrorCode":5})")), Outcome::Missing);
    EXPECT_EQ(outcomeOf<ServiceStatus>(json::parse(R"({"ErrorCode":-1})")), Outcome::Error);
}

// A non-object is an error result for all four records, never Missing, even for an array that
// holds an object.
TEST(AnswerReading, AnAnswerThatIsNoObjectIsAnError) {
    for (const char* text : {"[]", "[{}]", "\"text\"", "5", "true", "null"}) {
        SCOPED_TRACE(text);
        const json::value v = json::parse(text);
        EXPECT_EQ(outcomeOf<OperationResult>(v), Outcome::Error);
        EXPECT_EQ(outcomeOf<ReceiptResult>(v), Outcome::Error);
        EXPECT_EQ(outcomeOf<CurrentReceiptResult>(v), Outcome::Error);
        EXPECT_EQ(outcomeOf<POSInfoResult>(v), Outcome::Error);
    }
}

// A refused answer (Success false, ErrorCode 5) still reads, but losing Transaction still throws:
// no key becomes optional on failure.
TEST(AnswerReading, FailureAnswerStillNeedsEveryKey) {
    json::object refused = fullOperationAnswer();
    refused["Success"] = false;
    refused["ErrorCode"] = 5;
    auto read = json::try_value_to<OperationResult>(refused);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->Success);
    EXPECT_EQ(read->ErrorCode, 5u);

    refused.erase("Transaction");
    EXPECT_EQ(outcomeOf<OperationResult>(refused), Outcome::Missing);
}

// Only JSON true and false are accepted; 0, 1, the string "true" and null are each refused.
TEST(AnswerReading, BoolsAreOnlyTrueOrFalse) {
    for (const char* text : {"0", "1", "\"true\"", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(outcomeOf<OperationResult>(withMember(fullOperationAnswer(), "Success", json::parse(text))),
                  Outcome::Error);
    }
}

// One integer member of each width and signedness, given as JSON numbers
// of every kind.
struct NumberCase {
    // The member name; fieldValue routes it to its field.
    const char* field;
    const char* literal;
    // nullopt marks a literal that must be refused.
    std::optional<int64_t> expected;  // nullopt: an error result
};

// Widens each field to int64_t, so one comparison covers the unsigned 32-bit, signed 32-bit and
// signed 64-bit fields; an unknown name fails the test.
int64_t fieldValue(const OperationResult& r, const std::string& field) {
    if (field == "ErrorCode") return r.ErrorCode;
    if (field == "ResponseCode") return r.ResponseCode;
    if (field == "Amount") return r.Transaction.Amount;
    if (field == "TrnStatus") return r.Transaction.TrnStatus;
    if (field == "InvoiceNumber") return r.Transaction.InvoiceNumber;
    ADD_FAILURE() << "no field " << field;
    return 0;
}

class NumberRules : public testing::TestWithParam<NumberCase> {};

// ErrorCode and ResponseCode sit at the top level and every other field inside Transaction, so the
// case is placed at its own level.
TEST_P(NumberRules, ReadOrRefused) {
    const NumberCase& c = GetParam();
    const json::value number = json::parse(c.literal);
    const std::string field = c.field;
    const json::object answer = field == "ErrorCode" || field == "ResponseCode"
                                    ? withMember(fullOperationAnswer(), c.field, number)
                                    : withTransactionMember(c.field, number);
    auto read = json::try_value_to<OperationResult>(answer);
    if (c.expected) {
        ASSERT_TRUE(read);
        EXPECT_EQ(fieldValue(*read, field), *c.expected);
    } else {
        EXPECT_FALSE(read);
    }
}

// 2^32 - 1, the largest value the unsigned 32-bit fields accept.
constexpr int64_t kU32Max = 4294967295;

// Whole-valued doubles are accepted (5.0, 4294967295.0, -0.0 as 0, 7e2 as 700); fractions,
// negatives, anything past 2^32 - 1, strings, bools and null are refused.
INSTANTIATE_TEST_SUITE_P(
    Unsigned32, NumberRules,
    testing::Values(NumberCase{"ErrorCode", "0", 0}, NumberCase{"ErrorCode", "4294967295", kU32Max},
                    NumberCase{"ErrorCode", "5.0", 5}, NumberCase{"ErrorCode", "4294967295.0", kU32Max},
                    NumberCase{"ErrorCode", "-0.0", 0}, NumberCase{"ErrorCode", "5.5", std::nullopt},
                    NumberCase{"ErrorCode", "-1", std::nullopt}, NumberCase{"ErrorCode", "-1.0", std::nullopt},
                    NumberCase{"ErrorCode", "4294967296", std::nullopt},
                    NumberCase{"ErrorCode", "4294967296.0", std::nullopt},
                    NumberCase{"ErrorCode", "18446744073709551615", std::nullopt},
                    NumberCase{"ErrorCode", "\"5\"", std::nullopt}, NumberCase{"ErrorCode", "true", std::nullopt},
                    NumberCase{"ErrorCode", "null", std::nullopt}, NumberCase{"ResponseCode", "-3", std::nullopt},
                    NumberCase{"ResponseCode", "7e2", 700}));

// The range is -2^31 to 2^31 - 1; TrnStatus refuses 4294967295 even though it would fit an
// unsigned field.
INSTANTIATE_TEST_SUITE_P(
    Signed32, NumberRules,
    testing::Values(NumberCase{"Amount", "-2147483648", -2147483648LL}, NumberCase{"Amount", "2147483647", 2147483647},
                    NumberCase{"Amount", "2147483648", std::nullopt},
                    NumberCase{"Amount", "-2147483649", std::nullopt}, NumberCase{"Amount", "-7.0", -7},
                    NumberCase{"Amount", "-2147483648.0", -2147483648LL},
                    NumberCase{"Amount", "2147483648.0", std::nullopt},
                    NumberCase{"Amount", "0.5", std::nullopt}, NumberCase{"Amount", "1e3", 1000},
                    NumberCase{"Amount", "\"1\"", std::nullopt}, NumberCase{"TrnStatus", "-1", -1},
                    NumberCase{"TrnStatus", "4294967295", std::nullopt}));

// The full int64_t range is accepted; 2^63 as an integer or as a double is refused, 1e300 is
// refused, and -2^63 as a double is read as INT64_MIN.
INSTANTIATE_TEST_SUITE_P(
    Signed64, NumberRules,
    testing::Values(NumberCase{"InvoiceNumber", "123", 123}, NumberCase{"InvoiceNumber", "1e3", 1000},
                    NumberCase{"InvoiceNumber", "-5", -5},
                    NumberCase{"InvoiceNumber", "9223372036854775807", INT64_MAX},
                    NumberCase{"InvoiceNumber", "-9223372036854775808", INT64_MIN},
                    NumberCase{"InvoiceNumber", "9223372036854775808", std::nullopt},
                    NumberCase{"InvoiceNumber", "18446744073709551615", std::nullopt},
                    // 2^63 exactly, the first value past the range; its
                    // negation is the least value and fits.
                    NumberCase{"InvoiceNumber", "9.2233720368547758e18", std::nullopt},
                    NumberCase{"InvoiceNumber", "-9.2233720368547758e18", INT64_MIN},
                    NumberCase{"InvoiceNumber", "1.5", std::nullopt},
                    NumberCase{"InvoiceNumber", "1e300", std::nullopt},
                    NumberCase{"InvoiceNumber", "\"123\"", std::nullopt},
                    NumberCase{"InvoiceNumber", "false", std::nullopt}));

// Doubles at the ends of the ranges, built directly: the JSON parser does
// not promise the nearest double for long decimal literals.
TEST(AnswerReading, FloatingNumbersAtTheEndsOfTheRanges) {
    // The largest double below 2^63 is 2^63 - 1024, a whole number, so it fits; the largest double
    // below 2^32 is 2^32 - 2^-21, so it has a fraction.
    const double below63 = std::nextafter(0x1p63, 0.0);
    const double below32 = std::nextafter(0x1p32, 0.0);  // has a fraction
    struct Case {
        const char* field;
        double number;
        std::optional<int64_t> expected;
    };
    // One step past -2^63 is -2^63 - 2048 and one step past -2^31 is -2^31 - 2^-21; both fall
    // outside their ranges and are refused.
    const Case cases[] = {
        {"InvoiceNumber", below63, static_cast<int64_t>(below63)},
        {"InvoiceNumber", 0x1p63, std::nullopt},
        {"InvoiceNumber", -0x1p63, INT64_MIN},
        {"InvoiceNumber", std::nextafter(-0x1p63, -0x1p64), std::nullopt},
        {"ErrorCode", 0x1p32 - 1, kU32Max},
        {"ErrorCode", below32, std::nullopt},
        {"ErrorCode", 0x1p32, std::nullopt},
        {"Amount", 0x1p31, std::nullopt},
        {"Amount", -0x1p31, -2147483648LL},
        {"Amount", std::nextafter(-0x1p31, -0x1p32), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.number));
        const std::string field = c.field;
        // In these cases only ErrorCode is a top-level member; the other fields go inside
        // Transaction.
        const json::object answer = field == "ErrorCode" ? withMember(fullOperationAnswer(), c.field, c.number)
                                                         : withTransactionMember(c.field, c.number);
        auto read = json::try_value_to<OperationResult>(answer);
        // Checks that the result has a value exactly when the case expects one, before it reads
        // the field.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (c.expected) EXPECT_EQ(fieldValue(*read, field), *c.expected);
    }
}

// The eight status members that the smaller records share; answerWith adds each record's own
// members after them.
const char* kStatus = R"("ErrorCode":0,"ErrorDescription":"","LastResult":0,"LastStatMsgCode":0,
    "LastStatMsgDescription":"","LostConnection":false,"ResponseCode":0,"Success":true)";

json::value answerWith(const std::string& members) {
    return json::parse("{" + std::string(kStatus) + "," + members + "}");
}

// Acquirers reads as a list of UTF-8 strings, with the Cyrillic letter kept as its u8 bytes.
TEST(AnswerReading, POSInfoResultReadsTheTerminal) {
    auto read = json::try_value_to<POSInfoResult>(answerWith(
        R"("TerminalInfo":{"Acquirers":["A","Б"],"Vendor":"V","SoftwareVersion":"S","ProfileId":"P","Model":"M"})"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Success);
    EXPECT_EQ(read->TerminalInfo.Model, "M");
    EXPECT_EQ(read->TerminalInfo.ProfileId, "P");
    EXPECT_EQ(read->TerminalInfo.SoftwareVersion, "S");
    EXPECT_EQ(read->TerminalInfo.Vendor, "V");
    EXPECT_EQ(read->TerminalInfo.Acquirers, (std::vector<std::string>{"A", u8"Б"}));
}

TEST(AnswerReading, POSInfoResultRules) {
    struct Case {
        const char* terminal;
        Outcome outcome;
    };
    // An empty Acquirers list is accepted; a wrong element, a string or null is an Error; a
    // missing Vendor or Acquirers is Missing; ProfileId 7 gives Error although the keys after it
    // are absent.
    const Case cases[] = {
        {R"({"Model":"M","ProfileId":"P","SoftwareVersion":"S","Vendor":"V","Acquirers":[]})", Outcome::Read},
        {R"({"Model":"M","ProfileId":"P","SoftwareVersion":"S","Vendor":"V","Acquirers":["A",1]})", Outcome::Error},
        {R"({"Model":"M","ProfileId":"P","SoftwareVersion":"S","Vendor":"V","Acquirers":"A"})", Outcome::Error},
        {R"({"Model":"M","ProfileId":"P","SoftwareVersion":"S","Vendor":"V","Acquirers":null})", Outcome::Error},
        {R"({"Model":"M","ProfileId":"P","SoftwareVersion":"S","Vendor":"V"})", Outcome::Missing},
        {R"({"Model":"M","ProfileId":"P","SoftwareVersion":"S","Acquirers":[]})", Outcome::Missing},
        {R"({"Model":"M","ProfileId":7})", Outcome::Error},
        {R"([])", Outcome::Error},
        {R"(null)", Outcome::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        EXPECT_EQ(outcomeOf<POSInfoResult>(answerWith(std::string(R"("TerminalInfo":)") + c.terminal)), c.outcome);
    }
    // An answer with the status members but no TerminalInfo at all throws as Missing.
    EXPECT_EQ(outcomeOf<POSInfoResult>(json::parse(std::string("{") + kStatus + "}")), Outcome::Missing);
}

// A null Receipt is refused as a wrong type, and an absent Receipt throws.
TEST(AnswerReading, ReceiptResult) {
    auto read = json::try_value_to<ReceiptResult>(answerWith(R"("Receipt":"Z report")"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Receipt, "Z report");
    EXPECT_EQ(outcomeOf<ReceiptResult>(answerWith(R"("Receipt":null)")), Outcome::Error);
    EXPECT_EQ(outcomeOf<ReceiptResult>(json::parse(std::string("{") + kStatus + "}")), Outcome::Missing);
}

// ReceiptNumber is taken from the receipt text ("00420" here); a ReceiptNumber member in the
// answer is not used, and a receipt with no number gives "0".
TEST(AnswerReading, CurrentReceiptResultFindsTheNumberInTheReceipt) {
    auto found = json::try_value_to<CurrentReceiptResult>(answerWith(u8R"("Receipt":"ОПЛАТА\nЧЕК N: 00420\nOK")"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ReceiptNumber, "00420");

    // No number in the receipt: "0", whatever else the answer carries.
    auto none = json::try_value_to<CurrentReceiptResult>(answerWith(R"("Receipt":"nothing","ReceiptNumber":"99")"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Receipt, "nothing");
    EXPECT_EQ(none->ReceiptNumber, "0");

    EXPECT_EQ(outcomeOf<CurrentReceiptResult>(answerWith(R"("Receipt":5)")), Outcome::Error);
}

// Row keys are matched by name, in any order; a non-object element or a number in ArbitraryText
// gives Error, and a row without Filter and ServiceName throws as Missing.
TEST(AnswerReading, SlipTableRows) {
    auto rows = json::try_value_to<std::vector<SlipTableRow>>(json::parse(
        R"([{"ArbitraryText":"a","FieldName":"Pan","Filter":"f","ServiceName":"s"},
            {"ServiceName":"s2","Filter":"","FieldName":"","ArbitraryText":"Дата"}])"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].ArbitraryText, "a");
    EXPECT_EQ((*rows)[0].FieldName, "Pan");
    EXPECT_EQ((*rows)[0].Filter, "f");
    EXPECT_EQ((*rows)[0].ServiceName, "s");
    EXPECT_EQ((*rows)[1].ArbitraryText, u8"Дата");
    EXPECT_EQ((*rows)[1].ServiceName, "s2");

    EXPECT_EQ(outcomeOf<std::vector<SlipTableRow>>(json::parse(R"([1])")), Outcome::Error);
    EXPECT_EQ(outcomeOf<std::vector<SlipTableRow>>(
                  json::parse(R"([{"ArbitraryText":1,"FieldName":"","Filter":"","ServiceName":""}])")),
              Outcome::Error);
    EXPECT_EQ(outcomeOf<std::vector<SlipTableRow>>(json::parse(R"([{"ArbitraryText":"","FieldName":""}])")),
              Outcome::Missing);
}

}  // namespace
