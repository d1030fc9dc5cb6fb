// Our side of the conversion benchmark as a whole process: mirvane_convert <in.wma> <out.wav>.
#include "Mirvane.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mirvane_convert <in.wma> <out.wav>\n");
        return 2;
    }
    volatile uint32_t cancel = 0;
    int32_t progress = 0;
    int32_t error = 0;
    return ConvertWmaFileIntoWave(argv[1], argv[2], &cancel, &progress, &error) == MIRVANE_OK ? 0 : 1;
}
