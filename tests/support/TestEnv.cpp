/*
 * Shared test helpers that locate the data and fixture folders, own a uniquely named temporary
 * folder for the life of a TempDir, and copy a distribution tree into one flat folder. Files are
 * read and written in binary mode.
 */
#include "support/TestEnv.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bw::test {

std::string TestDataDir() {
    // The environment variable, when set, overrides the compiled-in path.
    if (const char* env = std::getenv("BRACKWELL_TESTDATA")) return env;
    return BRACKWELL_TESTDATA_DIR;
}

std::string FixturesDir() { return BRACKWELL_FIXTURES_DIR; }

TempDir::TempDir() {
    std::random_device rd;
    // create_directory fails on an existing name, so a name collision retries with a new random
    // name, up to 100 times.
    for (int i = 0; i < 100; ++i) {
        fs::path p = fs::temp_directory_path() / ("bwtest-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            m_path = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are restored first so remove_all can delete anything a test made
    // read-only. The error_code overloads keep the destructor from throwing.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

void MakeFlatPolicy(const std::string& distDir, const std::string& destDir) {
    fs::create_directories(destDir);
    // The empty entry also copies the top-level files of distDir. Because existing targets are
    // skipped, a file from an earlier subfolder wins a name clash.
    for (const char* sub : {"etc", "rules", "preproc_rules", ""}) {
        fs::path d = fs::path(distDir) / sub;
        if (!fs::is_directory(d)) continue;
        for (const auto& e : fs::directory_iterator(d)) {
            if (!e.is_regular_file()) continue;
            fs::path target = fs::path(destDir) / e.path().filename();
            if (fs::exists(target)) continue;
            fs::copy_file(e.path(), target);
        }
    }
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps '\r' bytes intact, so tests can count CRLF endings.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace bw::test
