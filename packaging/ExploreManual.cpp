// A build step: writes the manual page with the option entries of its
// EXPLORE section from explore's option table (command/ExploreOptions.h), the
// table that prints `ravelin explore --help`, so the two cannot disagree.
//   ravelin_explore_manual TEMPLATE OUTPUT
// TEMPLATE is the manual page with its version filled in; its line
// kMarker alone is replaced by the entries. Exits 1, saying why, when the
// template cannot be read, holds the marker other than once, or the output
// cannot be written.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "command/ExploreOptions.h"

namespace {
constexpr char kMarker[] = ".\\\" EXPLORE OPTIONS: the entries written here by the build";
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ravelin_explore_manual TEMPLATE OUTPUT\n";
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "ravelin_explore_manual: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream page;
    int markers = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == kMarker) {
            ++markers;
            page << uExplore::ManualOptions();
        } else {
            page << line << '\n';
        }
    }
    if (markers != 1) {
        std::cerr << "ravelin_explore_manual: " << argv[1] << " has its marker line " << markers
                  << " times, not once:\n" << kMarker << '\n';
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << page.str();
    out.close();
    if (!out) {
        std::cerr << "ravelin_explore_manual: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
