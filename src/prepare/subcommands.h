// The subcommands that turn GO annotations into cxeval's term and
// localization files. Each takes argv from its own name on and returns the
// exit status.
#pragma once

namespace cxeval::prepare {

int RunTerms(int argc, char** argv);
int RunLocations(int argc, char** argv);
int RunComplexes(int argc, char** argv);

}  // namespace cxeval::prepare
