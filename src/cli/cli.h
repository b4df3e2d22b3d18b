#pragma once

namespace cxeval {

// The whole front end: checks the arguments, picks the method, runs its
// pipeline. Always returns 0.
int RunCli(int argc, char** argv);

// The interval as each method takes it from `interval_size`.
double CoherenceInterval(const char* text);   // "iGO", "Huh-loc"
double SimilarityInterval(const char* text);  // "GO"

}  // namespace cxeval
