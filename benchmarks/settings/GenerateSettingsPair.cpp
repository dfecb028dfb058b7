// generate_settings_pair <lines> <directory>: writes a settings file pair for trying the tool
// by hand on large files (the same pair the benchmark times).

#include <cstdio>
#include <cstdlib>

#include "SettingsPairGenerator.h"

int main(int argc, char* argv[]) {
    if (argc != 3 || std::atol(argv[1]) < 4) {
        std::fprintf(stderr, "usage: %s <lines, at least 4> <directory>\n", argv[0]);
        return 2;
    }
    if (!GenerateSettingsPair(std::atol(argv[1]), argv[2])) {
        std::fprintf(stderr, "cannot write the files into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
