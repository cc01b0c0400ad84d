#pragma once

#include <jet4/ArticleDatabase.h>

#include <string>
#include <vector>

// Databases at the edges of the Jet 4 format, each with the rows it was written from.
struct EdgeCase {
    std::string name;
    std::vector<jet4::ArticleRow> rows;
};

const std::vector<EdgeCase>& edgeCases();

// Writes the case's database into `bytes` (the whole file).
std::vector<std::uint8_t> writeEdgeCase(const EdgeCase& edge);
