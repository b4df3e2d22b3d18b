// What the command lines of every program share: the help and version texts
// with their exit status, and the one-line usage errors.
#pragma once

#include <functional>
#include <string>

namespace cxeval {

// Runs `body`, which returns an exit status. Memory that cannot be had ends
// it with "Error: out of memory" (on the message stream), and a read failure
// (the reader has reported it) ends it too: both mark the run failed and give
// status 1. The progress line is cleared afterwards.
int RunCatchingFailures(const std::function<int()>& body);

// Exit status of a usage error.
constexpr int kUsageStatus = 2;

// The package's version, "1.0.0".
const char* PackageVersion();

// Prints `text` on standard output, as -h, --help and --version do. Returns
// the exit status: 0, or 1 after "Error: cannot write standard output" on
// standard error when it could not be written (a full disk, /dev/full).
int PrintOnStdout(const std::string& text);
// "COMMAND VERSION\n" through PrintOnStdout.
int PrintVersion(const char* command);
// The help text on standard error, for a call without arguments; returns
// kUsageStatus.
int UsageOnStderr(const std::string& text);

// "Error: MESSAGE (see COMMAND --help)" on standard error; returns
// kUsageStatus. COMMAND is how the user calls it ("cxeval-prepare terms").
int UsageError(const char* command, const std::string& message);
// The usage error of getopt_long run quietly (an option string that starts
// with ':'): `code` ':' is a missing value, '?' an unknown option.
int OptionError(const char* command, int code, int argc, char** argv);

}  // namespace cxeval
