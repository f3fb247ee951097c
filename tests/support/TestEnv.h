#pragma once
#include <filesystem>
#include <string>

namespace bw::test {

// The shared Snort test data (../shared/testdata beside the checkout).
std::string TestDataDir();
// The project's own small fixtures (tests/fixtures).
std::string FixturesDir();

// A temporary folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Assembles a flat policy directory (snort.conf, rules and side files side by side) from a
// distribution laid out as etc/ beside rules/.
void MakeFlatPolicy(const std::string& distDir, const std::string& destDir);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

} // namespace bw::test
