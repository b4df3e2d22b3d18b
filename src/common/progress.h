// Progress line on standard error for long runs. It is drawn only when standard
// error is a terminal, so it never reaches any output of a run.
#pragma once

namespace cxeval {

class ByteReader;

// Names the step that is running ("scoring complexes", ...).
void ProgressStep(const char* step);
void ProgressStartFile(const ByteReader* reader);
void ProgressUpdate(const ByteReader* reader);
void ProgressEndFile(const ByteReader* reader);
// Clears the line for a message; the next update draws it again.
void ProgressClear();
// Clears the line; called when a run ends.
void ProgressDone();

}  // namespace cxeval
