// Runs a peer tool (sox, ffprobe, ffmpeg, lame, a test helper) the way tests need it: with a split
// argument list and no shell, standard output captured byte for byte, standard error discarded.
#pragma once

#include <string>
#include <vector>

namespace krtest {

struct ProgramResult {
    int status = -1;  // the exit code; -1 when the program could not start or was killed
    std::string out;  // everything it wrote to standard output, untouched (it may be binary)
};

ProgramResult RunProgramRaw(const std::vector<std::string>& argv);

}  // namespace krtest
