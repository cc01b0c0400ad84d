#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Reading a table back through mdbtools' mdb-json, for round-trip tests.
struct MdbJsonResult {
    std::vector<std::map<std::string, std::optional<std::string>>> rows; // column -> value, NULL as nullopt
    std::string errors;                                                  // what mdb-json wrote to stderr
    int exitCode = 0;
};

// Runs `mdb-json FILE TABLE`. Numbers come back as their text; a column that mdb-json leaves out is NULL.
MdbJsonResult readWithMdbJson(const std::string& file, const std::string& table);

// Runs a command through the shell; returns its exit code, stdout and stderr.
struct CommandResult {
    int exitCode = 0;
    std::string out, err;
};
CommandResult runCommand(const std::string& command);

// A fresh empty folder under the system's temporary folder, removed with its contents on destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    std::string path(const std::string& name = "") const {
        return name.empty() ? m_path : m_path + "/" + name;
    }

private:
    std::string m_path;
};
