// cxeval-prepare similarity: GO semantic similarity of gene pairs.
#pragma once

namespace cxeval::prepare {

// argv[0] is "similarity"; returns the exit status.
int RunSimilarity(int argc, char** argv);

}  // namespace cxeval::prepare
