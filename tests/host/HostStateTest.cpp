/*
 * Checks two pieces of host-wide state. One is the mapping from a browser user agent to the window
 * class the host looks for, which gives either a class name or an empty optional. The other is
 * restartHost, which must remove every registered object, clear each HostState field and start
 * identifier numbering again at zero.
 */
#include <gtest/gtest.h>

#include "AddInServiceEx.h"
#include "HostLoop.h"
#include "HostState.h"
#include "ObjectRegistry.h"

TEST(HostState, BrowserWindowClassFromUserAgent) {
    // One row of the table: a user agent and the window class expected for it.
    struct Case {
        const char* userAgent;
        const char* windowClass; // null: none chosen
    };
    // Rows that mix several recognised tokens fix which one decides the class. A row with none of
    // them, one with them only in lower case, and the empty string each expect no class.
    const Case cases[] = {
        {"Mozilla/5.0 (Windows NT 10.0; rv:121.0) Gecko/20100101 Firefox/121.0", "MozillaWindowClass"},
        {"Mozilla/5.0 AppleWebKit/537.36 Chrome/120.0 YaBrowser/24.1 Safari/537.36",
         "YandexBrowser_WidgetWin_1"},
        {"Mozilla/5.0 AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0", "Chrome_WidgetWin_1"},
        {"Mozilla/5.0 Chromium/119.0", "Chrome_WidgetWin_1"},
        {"Mozilla/5.0 AppleWebKit/537.36 Chrome/120.0 Safari/537.36", "Chrome_WidgetWin_1"},
        {"Mozilla/5.0 Firefox YaBrowser Chrome", "MozillaWindowClass"},
        {"Mozilla/5.0 (Macintosh) Safari/605.1.15", nullptr},
        {"firefox chrome", nullptr}, // the tests are case-sensitive
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> chosen = windowClassForUserAgent(c.userAgent);
        // An empty optional means no class was chosen; value_or turns an unexpected empty result
        // into a failed comparison instead of a std::bad_optional_access.
        if (c.windowClass == nullptr)
            EXPECT_FALSE(chosen) << c.userAgent;
        else
            EXPECT_EQ(chosen.value_or("(none)"), c.windowClass) << c.userAgent;
    }
}

// A host run inside another program (the fuzz targets) starts afresh
// between inputs, so that the identifiers an input names are always the
// same objects.
TEST(HostState, RestartEndsTheObjectsAndStartsAgainFromNothing) {
    // Two objects give the restart more than one registry entry to remove, and their identifiers
    // are kept so they can be looked up afterwards.
    const uint32_t first = makeObject<AddInServiceEx>().id();
    const uint32_t second = makeObject<AddInServiceEx>().id();
    HostState& state = hostState();
    state.browserVersion = "8.3.24";
    state.browserUserAgent = "Firefox";
    state.browserWindowClass = "MozillaWindowClass";
    // currentService names a live object before the restart, so the later check shows that the
    // restart clears it.
    state.currentService = second;

    // The checks below read through the reference taken before this call, so restartHost has to
    // clear that same HostState object.
    restartHost();

    ObjectRegistry& registry = ObjectRegistry::instance();
    EXPECT_EQ(registry.find(first), nullptr);
    EXPECT_EQ(registry.find(second), nullptr);
    EXPECT_EQ(state.browserVersion, "");
    EXPECT_EQ(state.browserUserAgent, "");
    EXPECT_FALSE(state.browserWindowClass);
    EXPECT_FALSE(state.currentService);
    // Zero for the first object made after the restart shows that numbering starts again. The
    // object is erased so that tests running later in the process do not find it.
    const uint32_t made = makeObject<AddInServiceEx>().id();
    EXPECT_EQ(made, 0u);
    registry.erase(made);
}
