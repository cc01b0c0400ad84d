#pragma once

#include "Writer.h"

#include <filesystem>

// Writes a database file whole or not at all: pages go to a temporary file beside the target, which replaces
// the target only on commit(). Destroying an uncommitted sink removes the temporary file.
// Errors: std::runtime_error naming the path and the system's reason.
namespace jet4 {

class AtomicFileSink : public PageSink {
public:
    explicit AtomicFileSink(std::filesystem::path target);
    ~AtomicFileSink() override;
    AtomicFileSink(const AtomicFileSink&) = delete;
    AtomicFileSink& operator=(const AtomicFileSink&) = delete;

    void writePage(std::uint32_t pageNumber, const Page& page) override;
    // Sets the file to `pageCount` pages, flushes it and renames it over the target.
    void commit(std::uint32_t pageCount);

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int m_fd = -1;
};

} // namespace jet4
