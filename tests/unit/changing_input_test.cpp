// Files that change between the passes that read them: each later pass stays
// inside the tables that an earlier pass sized, and reads no unset entry
// (AddressSanitizer watches the ends of the exact-size vectors).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/complex_file.h"
#include "common/outputs.h"
#include "harness.h"
#include "loc/evaluate_loc.h"
#include "loc/location_file.h"
#include "loc/location_lists.h"

namespace cxeval {
namespace {

std::string Captured(auto&& body) {
  testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// The localization file changes between the location scan and the list
// passes; the complex file changes between the first scan and the scoring.
TEST(ChangingInput, LocalizationPassesOnDifferentContent) {
  struct Case {
    const char* what;
    std::string cmplx_first, loc_first, loc_second, cmplx_second;
    std::string lists_out, output;
  };
  const Case cases[] = {
      {"loc file grows: new locations and pairs, complex lines grow", "C1 A B\n", "A x\n",
       "A x,y\nB x\nB x,z\nQ x\n", "C1 A B A B A B Z\nC2 B A\n",
       "Error: cannot find location y in the map\nError: cannot find location z in the map\n"
       "Error: cannot find location y in the map\nError: cannot find location z in the map\n"
       "Maximal list length: 2\nMinimal list length: 2\n",
       "#Total complexes: 2\n0.500 1 2 6 7\t0.333 0.286\n1.000 2 4 8 9\t0.500 0.444\n"
       "1.000 2 4 8 9\t0.500 0.444\n"},
      {"loc file shrinks to nothing, complex file to one empty line", "C1 A B\nC2 B C\n",
       "A x\nB y\nC x,y\n", "", "\n", "Maximal list length: 0\nMinimal list length: 0\n",
       "#Total complexes: 1\n0.000 0 0 0 0\tNAN NAN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir d;
    std::string cmplx = d.Write("c.txt", c.cmplx_first);
    std::string loc = d.Write("l.txt", c.loc_first);
    NameIndex proteins, locations;
    int64_t largest = 0;
    int32_t location_count = 0;
    Captured([&] {
      ComplexScan(cmplx.c_str(), proteins, largest);
      location_count = ScanLocationFile(loc.c_str(), locations);
    });
    d.Write("l.txt", c.loc_second);
    LocationProteinLists lists;
    ProteinLocationCounts counts;
    EXPECT_EQ(Captured([&] {
                ASSERT_TRUE(BuildLocationLists(locations, lists, loc.c_str(), proteins, counts));
              }),
              c.lists_out);
    ASSERT_EQ(lists.size(), locations.Size());
    ASSERT_EQ(counts.size(), proteins.Size());
    d.Write("c.txt", c.cmplx_second);
    std::string out = d / "out.txt";
    Captured([&] {
      ScoreLocationCoherence(cmplx.c_str(), largest, proteins, lists, location_count, counts,
                             out.c_str(), 1.0);
    });
    ASSERT_TRUE(FinishOutputs(true));
    std::string nan = [] {
      volatile double z = 0.0;
      char b[32];
      std::snprintf(b, sizeof b, "%.3f", z / z);
      return std::string(b);
    }();
    std::string want = c.output;
    for (size_t at; (at = want.find("NAN")) != std::string::npos;) want.replace(at, 3, nan);
    EXPECT_EQ(d.Read("out.txt"), want);
  }
}

}  // namespace
}  // namespace cxeval
