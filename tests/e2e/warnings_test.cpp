// Mistakes that read without error: files in the wrong places, a bad
// interval, complexes without labels or blanks. Each is named by one
// "Warning: " line on standard error after the coverage line of the method;
// the status and what the run writes stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

// Runs the built cxeval binary on small fixture files and compares its whole standard error with
// the text a table row expects. Each row gets a fresh temporary directory holding the same
// fixtures; the command sends its standard error to a file there, which is read back after the
// run. Whatever was warned about, the run must still exit with 0 and leave its output file.
struct Case {
  const char* what;
  // args[1] must be the method, because the last check of the loop finds the output argument by
  // it.
  std::vector<std::string> args;
  std::string err;  // standard error, whole
};

// Rows wrap these two texts in std::string, since a string literal and a char array cannot be
// joined with +.
const char kTermLooks[] = "a term file (\"GO:id,name,name\" lines)";
const char kLocLooks[] = "a localization file (\"name location,location\" lines)";

TEST(Warnings, NameTheMistakeAndChangeNothingElse) {
  // Coverage counts distinct proteins and leaves labels out: c.txt has A, B, C, B, C after its
  // labels, which makes 3, and the pairs A B and B C of s.txt reach them all.
  const std::string go = "GO: 3 of 3 complex proteins have a similarity triple in file s.txt\n";
  const std::string igo = "iGO: 3 of 3 complex proteins are in a term list in file t.txt\n";
  const std::string loc = "Huh-loc: 3 of 3 complex proteins have a location in file l.txt\n";
  // Because the text is compared whole, a row also fixes where its warning stands: those on
  // arguments, the interval or the look of a similarity file come before the coverage line, those
  // on missing overlap or missing labels after it. The intervals "o", "-1" and, for GO, "2" fall
  // back to 0.02, while "0.5x" keeps its leading number.
  const std::vector<Case> cases = {
      {"well formed GO", {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "o"}, go},
      {"well formed iGO", {"c.txt", "iGO", "t.txt", "0.1", "o"}, igo},
      {"well formed Huh-loc", {"c.txt", "Huh-loc", "l.txt", "0.1", "o"}, loc},
      {"similarity file and identifier list swapped",
       {"c.txt", "GO", "ids.txt", "s.txt", "0.1", "o"},
       "Warning: file ids.txt looks like an identifier list (one name per line), not a "
       "similarity file (\"name name value\" lines) (GO takes the similarity file, then the "
       "identifier list)\n"
       "GO: 0 of 3 complex proteins have a similarity triple in file ids.txt\n"},
      // Told before the first "Error: " line its lines give on standard output.
      {"term file given to GO",
       {"c.txt", "GO", "t.txt", "ids.txt", "0.1", "o"},
       "Warning: file t.txt looks like " + std::string(kTermLooks) +
           ", not a similarity file (\"name name value\" lines) (GO takes the similarity file, "
           "then the identifier list)\n"
           "GO: 0 of 3 complex proteins have a similarity triple in file t.txt\n"},
      {"similarity file of other proteins",
       {"c.txt", "GO", "other.txt", "ids.txt", "0.1", "o"},
       "GO: 0 of 3 complex proteins have a similarity triple in file other.txt\n"
       "Warning: no complex protein occurs in similarity file other.txt\n"},
      {"interval and output swapped",
       {"c.txt", "GO", "s.txt", "ids.txt", "o", "0.1"},
       "Warning: interval_size \"o\" is not a number; 0.02 is used\n" + go},
      {"GO interval not a fraction",
       {"c.txt", "GO", "s.txt", "ids.txt", "2", "o"},
       "Warning: interval_size \"2\" is not between 0 and 1 (GO takes a fraction of all "
       "complexes); 0.02 is used\n" +
           go},
      {"interval with trailing bytes",
       {"c.txt", "iGO", "t.txt", "0.5x", "o"},
       "Warning: interval_size \"0.5x\" is not a number; read as 0.5\n" + igo},
      {"interval below zero",
       {"c.txt", "Huh-loc", "l.txt", "-1", "o"},
       "Warning: interval_size \"-1\" is not above 0; 0.02 is used\n" + loc},
      {"localization file given to iGO",
       {"c.txt", "iGO", "l.txt", "0.1", "o"},
       "iGO: 0 of 3 complex proteins are in a term list in file l.txt\n"
       "Warning: none of the complex proteins is in a term list of file l.txt, which looks like " +
           std::string(kLocLooks) + "\n"},
      {"term file given to Huh-loc",
       {"c.txt", "Huh-loc", "t.txt", "0.1", "o"},
       "Huh-loc: 0 of 3 complex proteins have a location in file t.txt\n"
       "Warning: no location was read from file t.txt, which looks like " +
           std::string(kTermLooks) + "\n"},
      {"one argument too many",
       {"c.txt", "iGO", "t.txt", "0.1", "o", "extra"},
       "Warning: argument \"extra\" ignored: iGO takes cmplx_file iGO infgo_prtnlist_file "
       "interval_size output_file\n" +
           igo},
      {"members separated by commas",
       {"comma.txt", "Huh-loc", "l.txt", "0.1", "o"},
       "Huh-loc: 0 of 0 complex proteins have a location in file l.txt\n"
       "Warning: every line of file comma.txt holds one token: a complex is a label, then its "
       "members separated by spaces or tabs\n"},
      {"a label repeated, the run as usual", {"twice.txt", "Huh-loc", "l.txt", "0.1", "o"}, loc},
      {"members without labels",
       {"bare.txt", "Huh-loc", "l.txt", "0.1", "o"},
       "Huh-loc: 2 of 2 complex proteins have a location in file l.txt\n"
       "Warning: the first tokens of the lines of file bare.txt are proteins of the evidence as "
       "often as the members are: cxeval takes the first token of a line as its label; for a "
       "file of members only, see cxeval-prepare complexes --from members\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each pass, so an output file left by an earlier row cannot satisfy the
    // existence check.
    TempDir d;
    d.Write("c.txt", "C1 A B C\nC2 B C\n");
    // Without a space or tab, "C1,A,B,C" is one token and so a label with no members, hence 0 of 0
    // proteins.
    d.Write("comma.txt", "C1,A,B,C\nC2,B,C\n");
    // A, B and C are taken as labels, which leaves B, C, C, B as members: 2 distinct proteins. The
    // labels have locations in l.txt just as the members do, and this draws the warning.
    d.Write("bare.txt", "A B C\nB C\nC B\n");
    // Any one of these lines alone would give 2 proteins; the expected 3 of 3 needs members from
    // more than one line labelled C1.
    d.Write("twice.txt", "C1 A B\nC1 B C\nC1 A C\n");
    d.Write("s.txt", "A B 0.5\nB C 0.25\n");
    d.Write("other.txt", "X Y 0.5\n");
    d.Write("ids.txt", "A\nB\n");
    d.Write("t.txt", "GO:1,A,B\nGO:2,B,C\n");
    d.Write("l.txt", "A x\nB x,y\nC y\n");
    // The redirection takes effect after the cd, so err lands in the temporary directory; exec
    // puts the binary in the shell's place, so the status is its own.
    RunResult r = RunShell(CommandLine(d.path(), "exec", CXEVAL_BINARY, c.args) + " 2>err");
    EXPECT_EQ(d.Read("err"), c.err);
    // What a run without the checks gives: the status and the output.
    EXPECT_EQ(r.status, 0) << r.out;
    // GO takes one more input file than the other methods, so its output is at index 5 instead of
    // 4. In the row with interval and output swapped, the file looked for is therefore named 0.1.
    EXPECT_TRUE(d.Exists(c.args[c.args[1] == "GO" ? 5 : 4]));
  }
}

}  // namespace
}  // namespace cxeval::test
