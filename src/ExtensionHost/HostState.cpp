/*
 * Holds the one host-wide HostState, made on first use, and maps a user-agent text to the window
 * class of the browser that sent it.
 */
#include "HostState.h"

HostState& hostState() {
    static HostState state;
    return state;
}

std::optional<std::string> windowClassForUserAgent(const std::string& userAgent) {
    // Chromium-based browsers name themselves "Chrome" too, so the more
    // specific names are tested first.
    static const struct {
        const char* token;
        const char* windowClass;
    } kBrowsers[] = {
        {"Firefox", "MozillaWindowClass"},
        {"YaBrowser", "YandexBrowser_WidgetWin_1"},
        {"Edg", "Chrome_WidgetWin_1"},
        {"Chromium", "Chrome_WidgetWin_1"},
        {"Chrome", "Chrome_WidgetWin_1"},
    };
    // The first substring match in table order wins: an agent with both "YaBrowser" and "Chrome"
    // gets YandexBrowser_WidgetWin_1.
    for (const auto& browser : kBrowsers)
        if (userAgent.find(browser.token) != std::string::npos)
            return std::string(browser.windowClass);
    return std::nullopt;
}
