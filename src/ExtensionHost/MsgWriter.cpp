/*
 * Keeps one shared MsgWriter, made by the first create call, that frames outgoing text onto the
 * reply stream and mirrors messages into an optional log file. send measures the text first, logs
 * the given entry, then writes the length prefix and the bytes, flushing each stream; a writer
 * with no reply stream only logs.
 */
#include "MsgWriter.h"

#include <cstdint>

#include "CheckedSize.h"
#include "Platform.h"

namespace {

std::shared_ptr<MsgWriter>& singleton() {
    static std::shared_ptr<MsgWriter> writer;
    return writer;
}

} // namespace

void MsgWriter::create() {
    if (!singleton())
        singleton().reset(new MsgWriter(platform::takeOverStandardOutput()));
}

void MsgWriter::create(std::FILE* replyStream) {
    if (!singleton())
        singleton().reset(new MsgWriter(replyStream));
}

std::shared_ptr<MsgWriter> MsgWriter::instance() { return singleton(); }

MsgWriter::MsgWriter(std::FILE* replyStream) : replyStream_(replyStream) {}

MsgWriter::~MsgWriter() {
    if (logFile_ != nullptr)
        std::fclose(logFile_);
    if (replyStream_ != nullptr)
        std::fclose(replyStream_);
}

void MsgWriter::openLog(const std::string& path) {
    // The old log is closed before the new one is opened, so a repeated openLog keeps no stale
    // handle; if the new file cannot be opened, logging stops.
    if (logFile_ != nullptr) {
        std::fclose(logFile_);
        logFile_ = nullptr;
    }
    logFile_ = platform::openExistingFileForWriting(path);
}

void MsgWriter::log(std::string_view text) {
    if (logFile_ == nullptr)
        return;
    std::fwrite(text.data(), 1, text.size(), logFile_);
    std::fputc('\n', logFile_);
    std::fflush(logFile_);
}

void MsgWriter::send(const std::string& text) { send(text, text); }

void MsgWriter::send(const std::string& text, std::string_view logEntry) {
    // The text is measured before anything is logged or written, so a text whose size does not fit
    // 32 bits leaves neither a log entry nor a partial frame.
    const uint32_t length = checkedSize<uint32_t>(text.size());
    log(logEntry);
    if (replyStream_ == nullptr)
        return;
    // Low byte first: a length of 300 (0x12C) is sent as 2C 01 00 00.
    const unsigned char prefix[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    std::fwrite(prefix, 1, sizeof prefix, replyStream_);
    std::fwrite(text.data(), 1, text.size(), replyStream_);
    std::fflush(replyStream_);
}
