#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/KnownLocations.h"

namespace bw {

struct App;

// The maker's addresses. They lie under a domain reserved for examples until a real site exists.
struct MakerSite {
    std::string versionFile = std::string(kMakerVersionFile);
    std::string productPage = "http://www.example.com/programs/brackwell/";
    std::string website = "http://www.example.com/";
    std::string contact = "brackwell@example.com";
};

// What the version file announces.
struct VersionAnnouncement {
    std::string ver;
    std::string build;
    std::string type = "Beta";
    bool newer = false; // build is greater than this program's build
};

// Reads "key:value" items separated by ","; nullopt when the build is not a number.
std::optional<VersionAnnouncement> ParseVersionFile(const std::string& text);

class HttpClient;

// Fetches and reads the version file; nullopt on any failure. Safe to run off the GUI thread.
std::optional<VersionAnnouncement> FetchVersionFile(HttpClient& http, const std::string& url);

// Tells the user what the announcement means: a newer build is offered, otherwise (not silent)
// "no new version".
void ReportVersion(App& app, const VersionAnnouncement& a, bool silent,
                   const std::function<void(const std::string&)>& openUrl,
                   const std::string& productPage = MakerSite{}.productPage);

// Asks the maker's site, at the version file address of the settings, whether a newer build
// exists. Silent: say nothing unless there is one. Any failure ends the check without a message.
// openUrl shows a page in the web browser.
void CheckUpdate(App& app, bool silent, const std::function<void(const std::string&)>& openUrl,
                 const std::string& productPage = MakerSite{}.productPage);

} // namespace bw
