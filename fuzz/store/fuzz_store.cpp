// Mutation run over the article store: damaged copies of a sound database go through connect, the three
// statements the window runs and the reading of their fields, and every one must end in a result or a
// StoreError, within a time limit, with this process alive.
//
// This is a plain driver rather than a libFuzzer target: libmdb runs in the store's reader process, where a
// coverage-guided fuzzer in this process would see none of it.
//
//   fuzz_store SEED.mdb [--files N] [--seed S] [--limit-ms T] [--work DIR] [--keep DIR] [--quiet]
//
// SEED.mdb is a sound database (a built data.mdb). Each file is a copy of it with one to three mutations: bit
// flips, byte and integer overwrites, truncations, and pages spliced over, swapped with or zeroed in place of
// other pages. The copy lives in DIR (default /dev/shm) and is mended after each run rather than rewritten.
// Every file gets T milliseconds (default 10000); a file that takes longer aborts the run with its number, so
// "no hang" is the run finishing. The reader's own patience is T / 4.
#include "Connection.h"
#include "Query.h"
#include "Search.h"
#include "StoreError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Page = 4096;

volatile std::sig_atomic_t currentFile = -1;

extern "C" void onAlarm(int) {
    char text[96];
    const int n = std::snprintf(text, sizeof text, "\nfuzz_store: file %d went over its time limit\n",
                                static_cast<int>(currentFile));
    if (n > 0) [[maybe_unused]]
        ssize_t ignored = ::write(STDERR_FILENO, text, static_cast<std::size_t>(n));
    std::_Exit(3);
}

struct Options {
    std::string seedFile;
    long files = 1000;
    unsigned long seed = 1;
    long limitMs = 10000;
    std::string work = "/dev/shm";
    std::string keep;
    bool quiet = false;
};

// One region of the file changed by a mutation, with the bytes it had, so that it can be put back.
struct Change {
    std::size_t offset;
    std::vector<std::uint8_t> before;
};

class MutableCopy {
public:
    MutableCopy(const std::vector<std::uint8_t>& sound, const std::string& path)
        : m_sound(sound), m_path(path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0 || ::pwrite(m_fd, sound.data(), sound.size(), 0) != static_cast<ssize_t>(sound.size())) {
            std::perror(path.c_str());
            std::exit(2);
        }
    }
    ~MutableCopy() {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }

    void write(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        if (offset >= m_length || bytes.empty())
            return;
        const std::size_t size = std::min(bytes.size(), m_length - offset);
        Change change{offset, std::vector<std::uint8_t>(size)};
        [[maybe_unused]] ssize_t got = ::pread(m_fd, change.before.data(), size, static_cast<off_t>(offset));
        m_changes.push_back(std::move(change));
        [[maybe_unused]] ssize_t put = ::pwrite(m_fd, bytes.data(), size, static_cast<off_t>(offset));
    }
    std::vector<std::uint8_t> read(std::size_t offset, std::size_t size) const {
        std::vector<std::uint8_t> bytes(std::min(size, offset < m_length ? m_length - offset : 0));
        [[maybe_unused]] ssize_t got = ::pread(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        return bytes;
    }
    void truncate(std::size_t length) {
        if (length < m_length && ::ftruncate(m_fd, static_cast<off_t>(length)) == 0)
            m_length = length;
    }
    std::size_t length() const { return m_length; }

    // Back to the sound file.
    void mend() {
        for (auto change = m_changes.rbegin(); change != m_changes.rend(); ++change) {
            [[maybe_unused]] ssize_t put = ::pwrite(m_fd, change->before.data(), change->before.size(),
                                                    static_cast<off_t>(change->offset));
        }
        m_changes.clear();
        if (m_length < m_sound.size()) {
            [[maybe_unused]] ssize_t put = ::pwrite(m_fd, m_sound.data() + m_length,
                                                    m_sound.size() - m_length, static_cast<off_t>(m_length));
            m_length = m_sound.size();
        }
    }

    void keepAs(const std::string& path) const {
        const std::vector<std::uint8_t> bytes = read(0, m_length);
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }

private:
    const std::vector<std::uint8_t>& m_sound;
    std::string m_path;
    int m_fd = -1;
    std::size_t m_length = m_sound.size();
    std::vector<Change> m_changes;
};

// Offsets where the structures libmdb follows are dense: the header, the catalog and table definitions, the
// usage maps, and the first data pages.
std::size_t pickOffset(std::mt19937_64& random, std::size_t length) {
    const std::size_t structural = std::min<std::size_t>(length, 16 * Page);
    if (random() % 2 == 0)
        return random() % structural;
    return random() % length;
}

const char* mutate(MutableCopy& file, std::mt19937_64& random) {
    const std::size_t length = file.length();
    const std::size_t pages = length / Page;
    switch (random() % 8) {
    case 0: { // a few bit flips
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            const std::size_t at = pickOffset(random, length);
            std::vector<std::uint8_t> byte = file.read(at, 1);
            byte[0] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            file.write(at, byte);
        }
        return "bit flips";
    }
    case 1: { // random bytes
        const std::size_t at = pickOffset(random, length);
        std::vector<std::uint8_t> bytes(1 + random() % 16);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        file.write(at, bytes);
        return "random bytes";
    }
    case 2: { // an integer field set to an edge value
        static const std::uint32_t values[] = {0,          1,          0x7F,       0x80,       0xFF,
                                               0x100,      0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                               0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x40000000, 0x0FFFFFFF};
        std::uint32_t value = values[random() % std::size(values)];
        if (random() % 4 == 0)
            value = static_cast<std::uint32_t>(pages + (random() % 3) - 1); // a page number just past the end
        const std::size_t width = std::size_t{1} << (random() % 3);
        std::vector<std::uint8_t> bytes(width);
        for (std::size_t i = 0; i < width; ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        file.write(pickOffset(random, length), bytes);
        return "integer";
    }
    case 3: { // truncation
        const std::size_t cut =
            random() % 2 == 0 ? (random() % std::max<std::size_t>(pages, 1)) * Page : random() % length;
        file.truncate(std::max<std::size_t>(cut, 1));
        return "truncation";
    }
    case 4: { // a page copied over another
        if (pages < 2)
            return "none";
        const std::size_t from = random() % pages;
        const std::size_t to =
            random() % 2 == 0 ? random() % std::min<std::size_t>(pages, 16) : random() % pages;
        file.write(to * Page, file.read(from * Page, Page));
        return "spliced page";
    }
    case 5: { // two pages swapped
        if (pages < 2)
            return "none";
        const std::size_t a = random() % std::min<std::size_t>(pages, 16);
        const std::size_t b = random() % pages;
        const std::vector<std::uint8_t> pageA = file.read(a * Page, Page);
        file.write(a * Page, file.read(b * Page, Page));
        file.write(b * Page, pageA);
        return "swapped pages";
    }
    case 6: { // a page zeroed or filled
        const std::size_t page = random() % std::max<std::size_t>(pages, 1);
        file.write(page * Page, std::vector<std::uint8_t>(Page, random() % 2 == 0 ? 0x00 : 0xFF));
        return "filled page";
    }
    default: { // part of a page moved: row offsets and lengths land on other bytes
        const std::size_t at = pickOffset(random, length);
        const std::size_t from = pickOffset(random, length);
        file.write(at, file.read(from, 16 + random() % 240));
        return "moved bytes";
    }
    }
}

struct Outcome {
    bool failed = false;
    std::string message;
};

// What the window does with a database: the first query, the refresh, a search and a search that finds
// nothing followed by the full list, reading the fields it shows and the bodies it deciphers.
Outcome exercise(const std::string& path, std::mt19937_64& random) {
    static const char* const keywords[] = {"梦见蛇", "", "水", "%", "a_b", "'--", "龙凤呈祥之梦不存在"};
    try {
        Connection connection;
        connection.setConnectionString(Connection::jetConnectionString(path));
        Query query(connection);
        const auto run = [&](std::string_view statement, const std::string* keyword) {
            query.close();
            query.setStatement(std::string(statement));
            if (keyword)
                query.bindText(RemoveStockPhrases(*keyword));
            query.open();
            const int rows = query.recordCount();
            if (rows == 0)
                return;
            // The first and last rows, and a few anywhere, with every field; then wheel moves.
            std::vector<int> sample = {0, rows - 1};
            for (int i = 0; i < 8; ++i)
                sample.push_back(static_cast<int>(random() % static_cast<std::uint64_t>(rows)));
            for (int row : sample) {
                query.setCurrentRow(row);
                for (int field = 0; field < query.fieldCount(); ++field)
                    query.field(field);
            }
            query.moveBy(1);
            query.moveBy(-1);
        };
        run(AllArticlesStatement, nullptr);
        run(RefreshStatement, nullptr);
        const std::string keyword = keywords[random() % std::size(keywords)];
        run(TitleSearchStatement, &keyword);
        if (query.eof())
            run(AllArticlesStatement, nullptr);
        connection.close();
    } catch (const StoreError& e) {
        return {true, e.what()};
    }
    return {};
}

std::string kindOf(const Outcome& outcome) {
    if (!outcome.failed)
        return "read";
    const std::string& m = outcome.message;
    if (m.find("the reader crashed") != std::string::npos)
        return "failed: libmdb crashed in the reader";
    if (m.find("gave no answer") != std::string::npos)
        return "failed: libmdb stalled in the reader";
    if (m.find("truncated") != std::string::npos)
        return "failed: truncated";
    if (m.find("not a Jet") != std::string::npos || m.find("libmdb cannot open") != std::string::npos)
        return "failed: not a Jet file";
    if (m.find("should hold") != std::string::npos)
        return "failed: rows missing";
    if (m.find("memo value is damaged") != std::string::npos ||
        m.find("no longer where") != std::string::npos)
        return "failed: body damaged";
    if (m.find("no such table") != std::string::npos || m.find("no such column") != std::string::npos)
        return "failed: table missing";
    if (m.find("catalog") != std::string::npos || m.find("definition of table") != std::string::npos ||
        m.find("cannot be used in SQL") != std::string::npos)
        return "failed: catalog damaged";
    return "failed: other";
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--files" || arg == "--seed" || arg == "--limit-ms" || arg == "--work" ||
            arg == "--keep") {
            const char* v = value();
            if (!v)
                return false;
            if (arg == "--files")
                options.files = std::atol(v);
            else if (arg == "--seed")
                options.seed = std::strtoul(v, nullptr, 10);
            else if (arg == "--limit-ms")
                options.limitMs = std::atol(v);
            else if (arg == "--work")
                options.work = v;
            else
                options.keep = v;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (options.seedFile.empty()) {
            options.seedFile = arg;
        } else {
            return false;
        }
    }
    return !options.seedFile.empty() && options.files > 0 && options.limitMs >= 100;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: fuzz_store SEED.mdb [--files N] [--seed S] [--limit-ms T] [--work DIR] "
                             "[--keep DIR] [--quiet]\n");
        return 2;
    }
    std::vector<std::uint8_t> sound;
    if (FILE* in = std::fopen(options.seedFile.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            sound.insert(sound.end(), buffer, buffer + n);
        std::fclose(in);
    }
    if (sound.size() < 2 * Page) {
        std::fprintf(stderr, "fuzz_store: %s is no database to start from\n", options.seedFile.c_str());
        return 2;
    }
    // Copies left behind by runs that were killed (a time limit, ^C) are removed: their process is gone.
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(options.work, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("fuzz-store-", 0) != 0 || name.size() < 16 ||
                name.substr(name.size() - 4) != ".mdb")
                continue;
            const std::string pid = name.substr(11, name.size() - 15);
            if (pid.find_first_not_of("0123456789") == std::string::npos && ::kill(std::stoi(pid), 0) != 0 &&
                errno == ESRCH)
                std::filesystem::remove(entry.path(), ignored);
        }
    }
    const std::string path = options.work + "/fuzz-store-" + std::to_string(::getpid()) + ".mdb";
    MutableCopy file(sound, path);
    {
        std::mt19937_64 random(options.seed);
        const Outcome sane = exercise(path, random);
        if (sane.failed) {
            std::fprintf(stderr, "fuzz_store: the seed file itself fails: %s\n", sane.message.c_str());
            return 2;
        }
    }

    Connection::setReaderPatience(std::chrono::milliseconds(options.limitMs / 4));
    std::signal(SIGALRM, onAlarm);
    std::map<std::string, long> counts;
    std::map<std::string, long> mutations;
    double slowest = 0;
    long slowestFile = -1;
    const auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < options.files; ++i) {
        std::mt19937_64 random(options.seed * 1000003u + static_cast<unsigned long>(i));
        const int count = 1 + static_cast<int>(random() % 3);
        std::string applied;
        for (int m = 0; m < count; ++m) {
            const char* kind = mutate(file, random);
            ++mutations[kind];
            applied += (m ? ", " : "") + std::string(kind);
        }
        currentFile = static_cast<std::sig_atomic_t>(i);
        ::alarm(static_cast<unsigned>((options.limitMs + 999) / 1000));
        const auto begin = std::chrono::steady_clock::now();
        const Outcome outcome = exercise(path, random);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        ::alarm(0);
        if (ms > static_cast<double>(options.limitMs)) {
            std::fprintf(stderr, "fuzz_store: file %ld took %.0f ms, over its limit\n", i, ms);
            return 3;
        }
        if (ms > slowest) {
            slowest = ms;
            slowestFile = i;
        }
        const std::string kind = kindOf(outcome);
        ++counts[kind];
        if (kind == "failed: libmdb crashed in the reader" ||
            kind == "failed: libmdb stalled in the reader" || kind == "failed: other") {
            if (!options.quiet)
                std::printf("file %ld (%s): %s\n", i, applied.c_str(), outcome.message.c_str());
            if (!options.keep.empty())
                file.keepAs(options.keep + "/file-" + std::to_string(options.seed) + "-" + std::to_string(i) +
                            ".mdb");
        }
        file.mend();
        if (!options.quiet && (i + 1) % 1000 == 0) {
            std::printf("%ld files\n", i + 1);
            std::fflush(stdout);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("\n%ld mutated copies of %s (seed %lu, %ld ms per file), %.0f s:\n", options.files,
                options.seedFile.c_str(), options.seed, options.limitMs, seconds);
    for (const auto& [kind, n] : counts)
        std::printf("  %-40s %ld\n", kind.c_str(), n);
    std::printf("mutations applied:\n");
    for (const auto& [kind, n] : mutations)
        std::printf("  %-40s %ld\n", kind.c_str(), n);
    std::printf("slowest file: %ld, %.0f ms\nno crash, no hang\n", slowestFile, slowest);
    return 0;
}
