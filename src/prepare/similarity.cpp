#include "prepare/similarity.h"

#include <cstdio>

namespace cxeval::prepare {

int RunSimilarity(int, char**) {
  std::fprintf(stderr, "Error: similarity is not built yet\n");
  return 2;
}

}  // namespace cxeval::prepare
