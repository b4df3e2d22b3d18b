#pragma once

namespace cxeval {

// The whole front end: checks the arguments, picks the method, refuses
// outputs that are inputs, runs its pipeline and keeps its outputs when it
// succeeded. Returns the exit status: 0 done; 1 a file could not be opened,
// read or written, damaged input, no memory, or a clash of outputs; 2 the
// usage text or an unknown method. May be called repeatedly in one process.
int RunCli(int argc, char** argv);

// The interval as each method takes it from `interval_size`.
double CoherenceInterval(const char* text);   // "iGO", "Huh-loc"
double SimilarityInterval(const char* text);  // "GO"

}  // namespace cxeval
