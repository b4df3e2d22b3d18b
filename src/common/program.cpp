/*
 * Turns the ways a command can end into a message and an exit status: failures thrown by the work
 * give 1, a faulty command line gives kUsageStatus, and text printed on standard output gives 0 or
 * 1.
 */
#include "common/program.h"

#include <getopt.h>

#include <cstdio>
#include <new>
#include <stdexcept>

#include "common/outputs.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"

#ifndef CXEVAL_VERSION
#define CXEVAL_VERSION "unknown"
#endif

namespace cxeval {

const char* PackageVersion() { return CXEVAL_VERSION; }

int RunCatchingFailures(const std::function<int()>& body) {
  // Stays 1 when body throws, since the assignment is then never reached.
  int status = 1;
  try {
    status = body();
  } catch (const std::bad_alloc&) {
    ReportError("Error: out of memory\n");
    MarkRunFailed();
  } catch (const std::length_error&) {
    // A string or vector asked to grow past its maximum size throws length_error, not bad_alloc.
    ReportError("Error: out of memory\n");
    MarkRunFailed();
  } catch (const ReadFailure&) {
    MarkRunFailed();
  }
  ProgressDone();
  return status;
}

int PrintOnStdout(const std::string& text) {
  bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fwrite may only fill the buffer, so a full disk can first show at the flush.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !ok) {
    std::fprintf(stderr, "Error: cannot write standard output\n");
    std::clearerr(stdout);
    return 1;
  }
  return 0;
}

int PrintVersion(const char* command) {
  return PrintOnStdout(std::string(command) + " " + PackageVersion() + "\n");
}

int UsageOnStderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  return kUsageStatus;
}

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "Error: %s (see %s --help)\n", message.c_str(), command);
  return kUsageStatus;
}

int OptionError(const char* command, int code, int argc, char** argv) {
  // A value can only be missing after the last argument.
  int at = code == ':' ? argc - 1 : optind - 1;
  std::string what = at > 0 && at < argc ? argv[at] : "";
  // In a cluster such as -xyz optind may not have moved on yet, so the letter comes from optopt;
  // an unknown long option leaves that 0.
  if (code == '?' && optopt > 0 && optopt < 256)
    what = std::string("-") + static_cast<char>(optopt);
  return UsageError(command,
                    code == ':' ? "option " + what + " needs a value" : "unknown option " + what);
}

}  // namespace cxeval
