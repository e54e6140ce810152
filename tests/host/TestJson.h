// Parses a JSON text for a test, failing the test when it does not parse.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

inline Json::Value json(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // A long text is shown by its start: a megabyte value would drown the
    // report.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        << errors << "\n" << text.substr(0, 200);
    return value;
}
