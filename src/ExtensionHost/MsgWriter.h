// The one writer of everything the host sends: length-prefixed frames on the
// standard output, each flushed at once so the browser sees callbacks while a
// long call still runs, and the optional log in the temporary folder.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class MsgWriter {
public:
    // Makes the writer once (later calls do nothing) and takes over the
    // standard output.
    static void create();
    // Makes the writer once on the given stream in place of the standard
    // output, for a host that runs inside another program. The writer then
    // owns the stream and closes it at the end; once a writer exists the
    // call does nothing and the stream stays the caller's.
    static void create(std::FILE* replyStream);
    // The writer, or null before create().
    static std::shared_ptr<MsgWriter> instance();

    ~MsgWriter();
    MsgWriter(const MsgWriter&) = delete;
    MsgWriter& operator=(const MsgWriter&) = delete;

    // Starts logging into an existing file, which is emptied first. The host
    // never creates its log.
    void openLog(const std::string& path);
    bool isLogging() const { return logFile_ != nullptr; }
    // One log entry: the text and a line feed, flushed. Takes no memory.
    void log(std::string_view text);

    // One frame: a 4-byte little-endian length and the text. The text is
    // logged as it is sent, or `logEntry` in its place when the text holds
    // something the log must not show.
    void send(const std::string& text);
    void send(const std::string& text, std::string_view logEntry);

private:
    explicit MsgWriter(std::FILE* replyStream);

    std::FILE* replyStream_ = nullptr;
    std::FILE* logFile_ = nullptr;
};
