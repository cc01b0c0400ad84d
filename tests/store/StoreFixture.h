#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Small databases for the store's tests, written by the project's own Jet writer into a temporary folder.
namespace StoreFixture {

// A folder under the system's temporary folder, removed with everything in it when destroyed.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

struct Article {
    std::int32_t id = 0;
    std::optional<std::string> title;
    std::optional<std::string> content;
};

// Writes an Article database with these rows (ascending 编号) to path.
void writeArticleDatabase(const std::string& path, const std::vector<Article>& rows);

// The bytes of a file, and a file made of given bytes.
std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A real Jet file made by Access or Jet, from tests/fixtures/jet4 (the folder named by VELMORA_JET_FIXTURES).
std::string jetFixture(const std::string& name);

// The connection string for a database file.
std::string connectionStringFor(const std::string& path);

} // namespace StoreFixture
