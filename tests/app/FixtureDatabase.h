#pragma once

// Small Article databases for the window's tests, written by the project's own Jet 4 writer.

#include <QString>
#include <optional>
#include <string>
#include <vector>

struct FixtureEntry {
    int id = 0;
    std::optional<std::string> title; // UTF-8; nullopt stores NULL
    std::string body;                 // UTF-8 text, stored as GBK enciphered with the content key
    std::optional<std::string> rawContent =
        std::nullopt; // stored as it stands instead of the enciphered body
};

// The 内容 value stored for entry.
std::string FixtureContent(const FixtureEntry& entry);

// Writes a database of `entries` (ascending 编号) to path. Returns false, with the reason in *error, on
// failure.
bool WriteFixtureDatabase(const QString& path, const std::vector<FixtureEntry>& entries,
                          QString* error = nullptr);
