/*
 * Keeps a process-wide list of byte blobs that generated code registers before main, looks them up
 * by type and name ignoring ASCII case, and writes one out to disk. Lookup is a linear scan in
 * registration order, so among duplicates the first registered wins. SaveResourceToFile finds the
 * blob, then creates or truncates the file and writes it with POSIX calls, turning each failure
 * into a StoreError. provisionDatabaseFile calls it only when no regular file exists at the path.
 */
#include "res.h"

#include "StoreError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

struct Entry {
    std::string type;
    std::string name;
    EmbeddedResource bytes;
};

// Filled by static initialisers of the executable's generated resource code, so it must exist before any of
// them runs: a function-local static is built on first use.
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

// Folds only A to Z, so bytes outside ASCII, such as UTF-8 sequences, must match exactly.
bool sameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Closes the descriptor when it leaves scope, so a throw while writing does not leak it; release()
// hands it over for an explicit close.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

[[noreturn]] void failWrite(const std::string& fileName, int error) {
    throw StoreError("cannot write the database file " + fileName + ": " + std::strerror(error));
}

} // namespace

bool registerEmbeddedResource(const char* name, const char* type, const unsigned char* data,
                              std::size_t size) {
    // Entry stores the type before the name, the reverse of the parameter order.
    registry().push_back(Entry{type, name, EmbeddedResource{data, size}});
    return true;
}

EmbeddedResource findEmbeddedResource(const std::string& name, const std::string& type) {
    for (const Entry& entry : registry()) {
        if (sameIgnoringAsciiCase(entry.type, type) && sameIgnoringAsciiCase(entry.name, name))
            return entry.bytes;
    }
    return {};
}

void SaveResourceToFile(const std::string& name, const std::string& type, const std::string& fileName) {
    const EmbeddedResource resource = findEmbeddedResource(name, type);
    if (resource.data == nullptr)
        throw StoreError("the executable holds no resource of type " + type + " named " + name);

    // O_TRUNC empties an existing file; the mode 0644 applies only when the file is created.
    FileDescriptor file(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0)
        failWrite(fileName, errno);
    std::size_t written = 0;
    // write may accept fewer bytes than asked, so the loop resumes after what was written and
    // retries a call interrupted by a signal.
    while (written < resource.size) {
        const ssize_t n = ::write(file.get(), resource.data + written, resource.size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWrite(fileName, errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // A full disk can show itself only when the data reaches it: close() reports that.
    if (::close(file.release()) != 0)
        failWrite(fileName, errno);
}

bool databaseFileExists(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, and any stat failure counts as no file.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void provisionDatabaseFile(const std::string& path) {
    if (!databaseFileExists(path))
        SaveResourceToFile("data", "mdb", path);
}
