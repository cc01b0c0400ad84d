/*
 * Builds a database file as a hidden temporary file beside the target and moves it into place only
 * in commit(). Pages may be written in any order before commit(). An open descriptor means cleanup
 * is still owed, so the destructor closes and deletes the temporary file. Every system failure
 * becomes a std::runtime_error carrying strerror(errno).
 */
#include "FileSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace jet4 {
namespace {

std::runtime_error systemError(const std::string& what, const std::filesystem::path& path) {
    return std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(errno));
}

} // namespace

AtomicFileSink::AtomicFileSink(std::filesystem::path target) : m_target(std::move(target)) {
    std::filesystem::path dir = m_target.parent_path();
    if (dir.empty())
        dir = ".";
    // For target "db/x.mdb" the pattern is "db/.x.mdb.XXXXXX"; keeping it in the same directory
    // keeps the later rename on one filesystem.
    std::string pattern = (dir / ("." + m_target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp rewrites the X's in place, hence the writable null-terminated copy.
    m_fd = mkstemp(name.data());
    if (m_fd < 0)
        throw systemError("create a file in", dir);
    m_temporary = name.data();
}

AtomicFileSink::~AtomicFileSink() {
    if (m_fd >= 0) {
        close(m_fd);
        unlink(m_temporary.c_str());
    }
}

void AtomicFileSink::writePage(std::uint32_t pageNumber, const Page& page) {
    // Page 3 lands at 12288; multiplying as off_t keeps large page numbers from overflowing 32
    // bits.
    off_t offset = static_cast<off_t>(pageNumber) * static_cast<off_t>(PageSize);
    std::size_t done = 0;
    while (done < PageSize) {
        // pwrite may write fewer bytes than asked, so the loop resumes at the remainder.
        ssize_t n = pwrite(m_fd, page.data() + done, PageSize - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw systemError("write", m_temporary);
        done += static_cast<std::size_t>(n);
    }
}

void AtomicFileSink::commit(std::uint32_t pageCount) {
    if (ftruncate(m_fd, static_cast<off_t>(pageCount) * static_cast<off_t>(PageSize)) != 0)
        throw systemError("size", m_temporary);
    // mkstemp creates the file readable by its owner only; a database is an ordinary file.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(m_fd, 0666 & ~mask) != 0)
        throw systemError("set the permissions of", m_temporary);
    if (fsync(m_fd) != 0)
        throw systemError("flush", m_temporary);
    if (close(m_fd) != 0) {
        // Clearing the descriptor first stops the destructor from closing it a second time.
        m_fd = -1;
        unlink(m_temporary.c_str());
        throw systemError("close", m_temporary);
    }
    m_fd = -1;
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        // unlink may overwrite errno before the message reads it.
        int saved = errno;
        unlink(m_temporary.c_str());
        errno = saved;
        throw systemError("replace", m_target);
    }
}

} // namespace jet4
