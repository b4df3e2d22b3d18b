// The whole "GO" run on fuzzed files: complex file, similarity file and
// identifier list, separated in the input by the marker.
#include "pipeline_util.h"

using namespace cxeval;

CXEVAL_FUZZ_SCRATCH_DIR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  auto parts = fuzz::Split(text, 3);
  fuzz::WriteFile("c.txt", parts[0]);
  fuzz::WriteFile("s.txt", parts[1]);
  fuzz::WriteFile("ids.txt", parts[2]);
  fuzz::RunCommand(control,
                   {"c.txt", "GO", "s.txt", "ids.txt", fuzz::Interval(control), "out.txt"});
  return 0;
}
