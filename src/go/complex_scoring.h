// The scoring pass of "GO" on every thread: the complex file is read a batch
// of lines at a time on the calling thread, the pair sums of the batches'
// complexes are computed on all threads, and the lines are handed back
// strictly in file order, so nothing written depends on the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/name_index.h"
#include "common/reader.h"

namespace cxeval {

// The pair sum of one complex: its member indexes, sorted, and the number of
// the thread that asks (0 .. threads - 1), for scratch memory of its own.
// Called on several threads at once: it may only read what they share.
using ComplexPairSum = std::function<double(const int32_t* members, size_t m, unsigned thread)>;
// A complex of two members or more, with its pair sum, in file order.
using ComplexScored = std::function<void(size_t m, double sum)>;

// Reads every line left in `in` as ReadScoringLine cuts it (the label read
// past) and looks its members up in `proteins`. Then, line by line in file
// order, prints "Error: cannot find protein %s in the map" for each member
// not there and gives a complex of two members or more to `scored`: the
// calls come in the order a plain loop over the lines makes them. With one
// thread no thread is started. A read failure is reported after everything
// read before it, then raised again.
//
// At most a few batches are held at once; CXEVAL_SCORE_BATCH (members plus
// lines per batch) makes them tiny for tests.
void ScoreComplexes(ByteReader& in, const NameIndex& proteins, unsigned threads,
                    const ComplexPairSum& sum, const ComplexScored& scored);

}  // namespace cxeval
