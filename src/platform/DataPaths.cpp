#include "platform/DataPaths.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace bw {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeDir() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// XDG says a relative value is to be ignored.
std::string XdgDir(const char* var, const char* fallbackBelowHome) {
    std::string v = Env(var);
    if (!v.empty() && v[0] == '/') return v;
    return HomeDir() + "/" + fallbackBelowHome;
}

std::string RunningProgram() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

} // namespace

std::string DataPaths::InstallDataBeside(const std::string& exePath) {
    // Lexically, so that a data folder that is a link (as in a build tree) is not left through
    // its target's parent.
    return (std::filesystem::path(exePath).parent_path() / BRACKWELL_DATA_RELATIVE)
        .lexically_normal()
        .string();
}

DataPaths DataPaths::FromEnvironment() {
    DataPaths p;
    p.configDir = Env("BRACKWELL_CONFIG_DIR");
    if (p.configDir.empty()) p.configDir = XdgDir("XDG_CONFIG_HOME", ".config") + "/Brackwell";
    p.settingsFile = p.configDir + "/Brackwell.ini";
    p.dataDir = Env("BRACKWELL_DATA_DIR");
    if (p.dataDir.empty()) p.dataDir = XdgDir("XDG_DATA_HOME", ".local/share") + "/brackwell";
    p.cacheDir = Env("BRACKWELL_CACHE_DIR");
    if (p.cacheDir.empty()) p.cacheDir = XdgDir("XDG_CACHE_HOME", ".cache") + "/brackwell";
    p.installDataDir = Env("BRACKWELL_INSTALL_DATA");
    if (p.installDataDir.empty()) p.installDataDir = InstallDataBeside(RunningProgram());
    return p;
}

bool DataPaths::PrepareDataDir(std::string* error) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
        if (error) *error = "cannot create " + dataDir + ": " + ec.message();
        return false;
    }
    fs::path target = fs::path(dataDir) / "Official";
    if (fs::exists(target, ec)) return true;
    fs::path source = fs::path(installDataDir) / "Official";
    if (!fs::is_directory(source, ec)) {
        if (error) *error = "no Official policy at " + source.string();
        return false;
    }
    // Copy into a scratch folder first so that a failed copy does not count as done next time.
    fs::path scratch = fs::path(dataDir) / "Official.partial";
    fs::remove_all(scratch, ec);
    fs::copy(source, scratch, fs::copy_options::recursive, ec);
    if (!ec) {
        // Installed files may be read-only; the copy is the user's to edit.
        std::error_code ec2;
        for (const auto& e : fs::recursive_directory_iterator(scratch, ec))
            fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                            ec2);
        ec.clear();
        fs::rename(scratch, target, ec);
    }
    if (ec) {
        if (error) *error = "cannot copy " + source.string() + " to " + target.string() + ": " + ec.message();
        fs::remove_all(scratch, ec);
        return false;
    }
    return true;
}

} // namespace bw
