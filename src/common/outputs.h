// Output files that appear whole or not at all, and the outcome of a run.
//
// Every output of a run is written to a temporary file beside its target,
// "<dir>/.<name>.XXXXXX" (OutFile does this through OpenOutput), and the
// temporaries are renamed into place together by FinishOutputs at the end of a
// run that succeeded, all or none: when one cannot be put in place, the files
// already replaced get their old contents back, so that a directory of outputs
// never holds new files beside old ones (each old file is kept, swapped out or
// linked, until every new one is in place). A run that failed, or a SIGINT,
// SIGTERM, SIGHUP or SIGPIPE, removes them instead, so an existing file is
// never left emptied or cut short, and two runs writing one file each leave it
// whole (the last rename wins). A target that exists and is not a regular file
// (/dev/null, a terminal, a FIFO) is written directly: there is nothing there
// to keep. A path that names one of the process's open descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link to one) is written
// through that descriptor, never renamed over: "-o /dev/stdout >> log" appends
// to log. Symbolic links are followed to the file they name, which is replaced
// (or created, for a dangling link) while the link stays; a replaced file
// keeps its mode, and its owner and group as far as the user may set them.
//
// The signal handlers are installed on the first temporary, only for signals
// whose disposition is still the default (an ignored SIGHUP under nohup stays
// ignored); they remove the temporaries and then end the process as the
// signal would have. SIGXFSZ is ignored, so that a write beyond the file-size
// limit fails like a full disk.
//
// A program calls CheckOutputs (cxeval: OutputClash) before it opens
// anything for writing or starts a long computation, writes
// every output through OutFile (common/writer.h), marks every file it could
// not open, read or write with MarkRunFailed (the shared readers and OutFile
// already do), and ends with FinishOutputs:
//
//   std::string clash = CheckOutputs({in_path}, {out_path});
//   if (!clash.empty()) { ReportError("%s", clash.c_str()); return 1; }
//   int status = Work(in_path, out_path);  // 0, or 1 after a reported failure
//   return FinishOutputs(status == 0) ? 0 : 1;
//
// Single threaded; a process may do any number of runs one after another.
#pragma once

#include <string>
#include <vector>

namespace cxeval {

// Opens the output `path` for writing: returns the descriptor to write to (a
// temporary file; the target itself when it exists and is not a regular
// file; a duplicate of the descriptor the path names), or -1 when it cannot
// be written: a directory, a file without write permission, a directory in
// which no file can be created, a descriptor not open for writing. Sets `id`
// to the output's number for CloseOutput (-1 for a target written directly,
// whose bytes land as they are written).
int OpenOutput(const char* path, int& id);
// Closes the descriptor of output `id` (its bytes are complete). False when
// close reports an error.
bool CloseOutput(int fd, int id);

// A file could not be opened, read or written, or memory ran out: the run
// will end with status 1 and its outputs will not be kept.
void MarkRunFailed();
bool RunFailed();

// A directory this run made for its outputs: removed, when empty, with the
// temporaries when the run fails or a handled signal ends it, so that a
// failed run leaves nothing behind. Forgotten by FinishOutputs.
void RemoveDirectoryIfFailed(const char* dir);

// Ends the run: when `success`, no failure was marked and no binding's caller
// pressed Ctrl-C (common/stop.h: an interrupted call leaves no new outputs
// behind), renames every temporary into place (a rename that fails is
// reported as "Error: cannot write file %s", the files renamed before it are
// put back as they were, and the run fails); otherwise removes them. Clears
// the failure mark. Returns whether the outputs were kept. FinishOutputs(false)
// at the start of a run forgets whatever an earlier, unfinished use left.
bool FinishOutputs(bool success);

// Whether an output names the same file as an input or as another output:
// the same device and inode when both exist (character devices excepted), the
// same resolved path otherwise. Returns the message line for the first clash,
// "Error: output file OUT and input file IN are the same file\n" or
// "Error: output files A and B are the same file\n", or "" when there is none.
std::string OutputClash(const std::vector<const char*>& inputs,
                        const std::vector<const char*>& outputs);

// OutputClash, then whether OpenOutput will be able to open every output
// (its directory exists and may be written, an existing file may be
// written), so that a run finds a mistyped output before its long work:
// "Error: cannot open file OUT for write\n". "" when all is well.
std::string CheckOutputs(const std::vector<const char*>& inputs,
                         const std::vector<const char*>& outputs);

}  // namespace cxeval
