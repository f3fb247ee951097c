/*
 * Reads a version announcement of comma-separated "key:value" items, fetches it over HTTP, and
 * tells the user whether a newer build exists. FetchVersionFile joins the fetch to the parse so
 * that it can run on a worker, and ReportVersion shows the result on the caller's thread.
 * CheckUpdate does both in one synchronous call.
 */
#include "app/VersionCheck.h"

#include <charconv>

#include "app/App.h"
#include "app/Text.h"
#include "app/Version.h"
#include "platform/HttpClient.h"
#include "platform/Prompter.h"

namespace bw {

// Example: "ver:1.7.0, build:62, type:Release" gives build "62", and newer is true because 62 >
// 61. Items without a colon are skipped, and a later item with the same key overrides an earlier
// one.
std::optional<VersionAnnouncement> ParseVersionFile(const std::string& text) {
    VersionAnnouncement a;
    bool haveBuild = false;
    size_t start = 0;
    // The last item has no comma after it; it ends at the text's end, and start then passes size()
    // to stop the loop. An empty text makes one empty item.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        // The key and the value are both trimmed, so "build : 62" is read like "build:62".
        const std::string key = std::string(TrimView(std::string_view(item).substr(0, colon), kWhite));
        const std::string value = std::string(TrimView(std::string_view(item).substr(colon + 1), kWhite));
        if (key == "ver") {
            a.ver = value;
        } else if (key == "build") {
            long long n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // Trailing characters, an empty value or a number that overflows long long all make
            // the whole announcement unreadable, not only this item.
            if (ec != std::errc() || end != value.data() + value.size() || value.empty()) return std::nullopt;
            a.build = value;
            a.newer = n > kBuildNumber;
            haveBuild = true;
        } else if (key == "type") {
            a.type = value;
        }
    }
    // An answer without a build (an error page, say) is unreadable too.
    if (!haveBuild) return std::nullopt;
    return a;
}

// A failed request gives nullopt, just as an unreadable body does, so callers cannot tell the two
// apart.
std::optional<VersionAnnouncement> FetchVersionFile(HttpClient& http, const std::string& url) {
    const HttpResult r = http.get(url);
    if (!r.ok) return std::nullopt;
    return ParseVersionFile(r.body);
}

// Answering No or Cancel, or having no openUrl, ends with nothing opened.
void ReportVersion(App& app, const VersionAnnouncement& a, bool silent,
                   const std::function<void(const std::string&)>& openUrl, const std::string& productPage) {
    Prompter* p = &app.prompter();
    if (a.newer) {
        const MsgAnswer answer =
            p->message("Found a new Build:\n\nBrackwell version " + a.ver + " Build (" + a.build +
                           ")\n\nWould you like to open the webpage now?",
                       "Found a new Version", MsgIcon::Information, MsgButtons::YesNoCancel);
        if (answer == MsgAnswer::Yes && openUrl) openUrl(productPage);
    } else if (!silent) {
        p->message("No new version of Brackwell Found", "No new Version Found", MsgIcon::Information,
                   MsgButtons::OK);
    }
}

// Without an HTTP client, or when the fetch or the parse fails, it returns quietly even when
// silent is false.
void CheckUpdate(App& app, bool silent, const std::function<void(const std::string&)>& openUrl,
                 const std::string& productPage) {
    if (!app.platform.http) return;
    if (const auto a = FetchVersionFile(*app.platform.http, app.settings.VersionFile))
        ReportVersion(app, *a, silent, openUrl, productPage);
}

} // namespace bw
