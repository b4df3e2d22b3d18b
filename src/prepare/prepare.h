// cxeval-prepare: evidence files for cxeval made from the Gene Ontology.
// main() only sets the message stream and calls RunPrepare, so tests run the
// whole program in-process.
#pragma once

namespace cxeval::prepare {

// argv[0] is the program, argv[1] the subcommand or --help / --version.
int RunPrepare(int argc, char** argv);

}  // namespace cxeval::prepare
