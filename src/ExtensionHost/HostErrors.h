// The host's own error exceptions. Handlers throw them; the request
// dispatch turns them into error replies for the browser.
#pragma once

#include <exception>
#include <string>
#include <utility>

class lib_exception : public std::exception {
public:
    lib_exception() : message_("Unknown exception") {}
    explicit lib_exception(std::string message, int code = 0)
        : message_(std::move(message)), code_(code) {}

    const char* what() const noexcept override { return message_.c_str(); }
    int code() const noexcept { return code_; }

private:
    std::string message_;
    int code_ = 0;
};

// The error reply's text for a request that ran out of memory.
inline constexpr char kOutOfMemoryText[] = "Out of memory";

// Whether an exception is a failed allocation, whoever reports it: the
// standard std::bad_alloc, or jsoncpp's error for a string value whose block
// it could not get (jsoncpp takes those with malloc and throws an exception
// of its own when none comes).
bool isOutOfMemory(const std::exception& error) noexcept;

// A request member or method argument that is missing or of the wrong kind.
class invalid_args : public lib_exception {
public:
    invalid_args() : lib_exception("Invalid arguments", 1) {}
};
