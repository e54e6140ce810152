// Host-wide values that hello messages set and the platform services read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct HostState {
    // "version" and "userAgent" of the last hello that carried them (UTF-8).
    std::string browserVersion;
    std::string browserUserAgent;
    // Window class of the browser's windows, owner of message boxes.
    std::optional<std::string> browserWindowClass;
    // Identifier of the service made last by a hello or a describe request
    // with "create". The registry owns the object; once it is released the
    // identifier finds nothing, and requests that would fall back to it are
    // dropped.
    std::optional<uint32_t> currentService;
};

HostState& hostState();

// The browser window class a user-agent text names, or none when it names
// no browser the host knows.
std::optional<std::string> windowClassForUserAgent(const std::string& userAgent);
