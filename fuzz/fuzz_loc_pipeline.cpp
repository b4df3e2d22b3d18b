// The whole "Huh-loc" run on fuzzed files: complex file and localization
// file, separated in the input by the marker.
#include "pipeline_util.h"

using namespace cxeval;

CXEVAL_FUZZ_SCRATCH_DIR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  auto parts = fuzz::Split(text, 2);
  fuzz::WriteFile("c.txt", parts[0]);
  fuzz::WriteFile("l.txt", parts[1]);
  fuzz::RunCommand(control, {"c.txt", "Huh-loc", "l.txt", fuzz::Interval(control), "out.txt"});
  return 0;
}
