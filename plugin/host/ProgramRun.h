#pragma once
// Running a program and collecting its standard output, for the tests that
// drive the test host program, the render server and the standalone program.

#include <string>
#include <vector>

namespace didora::testhost {

struct ProgramRun {
    int status = -1;                ///< exit status, 128 + signal, or -1 when it could not start
    std::string out;                ///< standard output
    std::vector<std::string> lines; ///< standard output split into lines
    /// Lines that start with `prefix` + " ", without it.
    std::vector<std::string> With(const std::string& prefix) const;
};

/// Runs `arguments[0]` with the arguments (no shell), this process's
/// environment plus `environment` ("NAME=value"), and waits for it; standard
/// error goes where this process's goes.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

/// Lines of `lines` that start with `prefix` + " ", without it.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& prefix);
/// The same for the lines of a text file (none when it is missing).
std::vector<std::string> FileLinesWith(const std::string& path, const std::string& prefix);

} // namespace didora::testhost
