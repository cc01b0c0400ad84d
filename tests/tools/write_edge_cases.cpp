// Writes every edge-case database into a folder, for the crosscheck test (tests/crosscheck).
#include "EdgeCases.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    // Takes exactly one argument, the output folder; any other count exits with code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_edge_cases FOLDER\n");
        return 2;
    }
    for (const EdgeCase& e : edgeCases()) {
        auto bytes = writeEdgeCase(e);
        // The folder must already exist, since nothing here creates it.
        std::string path = std::string(argv[1]) + "/" + e.name + ".mdb";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Checking the stream after write catches both a failed open and a failed write; the first
        // failure exits 1 and keeps the files already written.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
