// cxeval-match -r: one table for many predictions, end to end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gzip.h"
#include "harness.h"
#include "match_run.h"

namespace cxeval::test {
namespace {

// "name<TAB>value" lines to the header and the row of a table.
std::pair<std::string, std::string> Transpose(const std::string& report, const std::string& name) {
  // Each report line becomes one column: its name goes to the header and its value to the row,
  // each after a tab. A line "x<TAB>0.5" for p0.txt gives "prediction<TAB>x" and "p0.txt<TAB>0.5".
  std::string header = "prediction", row = name;
  size_t at = 0;
  while (at < report.size()) {
    // Every line must hold a tab and end in a newline. Without the last newline, end would be npos
    // and end + 1 would wrap to 0, so the loop would start over.
    size_t tab = report.find('\t', at), end = report.find('\n', at);
    header.append(1, '\t').append(report, at, tab - at);
    row.append(1, '\t').append(report, tab + 1, end - tab - 1);
    at = end + 1;
  }
  return {header + "\n", row + "\n"};
}

// Random complexes over a small protein set, so that they overlap.
std::string RandomComplexes(std::mt19937& rng, int count, const char* prefix) {
  // The generator comes in by reference, so each call goes on from where the last one stopped and
  // successive files differ.
  std::string s;
  for (int k = 0; k < count; ++k) {
    s.append(prefix).append(std::to_string(k));
    // One to eight draws from g0 to g59 with replacement, so a line can name the same member
    // twice.
    for (int m = 1 + static_cast<int>(rng() % 8); m > 0; --m)
      s.append(" g").append(std::to_string(rng() % 60));
    s += "\n";
  }
  return s;
}

// Every row is the two-file report of its prediction, whatever the number
// of threads; an empty prediction is a row of zeros and a warning.
TEST(MatchTable, RowsAreTheReportsInTheOrderGiven) {
  TempDir d;
  std::mt19937 rng(11);
  d.Write("ref.txt", RandomComplexes(rng, 40, "R"));
  std::vector<std::string> names;
  // The files grow from 5 complexes to 85, so the work per file is uneven when threads share it.
  for (int k = 0; k < 9; ++k) {
    names.push_back("p" + std::to_string(k) + ".txt");
    d.Write(names.back(), RandomComplexes(rng, 5 + 10 * k, "C"));
  }
  d.Write("empty.txt", "");
  // The empty file goes fourth, between p2.txt and p3.txt, so a row of zeros has to keep its place
  // among ordinary rows.
  names.insert(names.begin() + 3, "empty.txt");
  d.Write("packed.gz", Gzip(d.Read("p1.txt")));
  names.push_back("packed.gz");

  std::string expected;
  for (const std::string& n : names) {
    // The expected table is built from separate two-file runs with the same preset. An empty
    // prediction must exit with 0 here as well.
    MatchRun one = RunMatch(d, {"--preset", "covered", n, "ref.txt"});
    ASSERT_EQ(one.status, 0) << one.err;
    auto [header, row] = Transpose(one.out, n);
    // The table has one header line, so only the first report supplies it.
    if (expected.empty()) expected = header;
    expected += row;
  }
  // Eleven files over 1, 2 and 5 threads must give the same bytes, so row order cannot depend on
  // which file is finished first.
  for (const char* threads : {"1", "2", "5"}) {
    std::vector<std::string> args = {"-t", threads, "--preset", "covered", "-r", "ref.txt"};
    args.insert(args.end(), names.begin(), names.end());
    MatchRun all = RunMatch(d, args);
    EXPECT_EQ(all.status, 0) << threads;
    EXPECT_EQ(all.out, expected) << threads;
    // The preset line comes once for the whole run, not once per prediction, and only the empty
    // file adds a warning.
    EXPECT_EQ(all.err,
              "Preset covered: --min-overlap 0.2 --mmr-overlap 0.2 --inclusive --ppv covered "
              "--duplicates keep-first\n"
              "Warning: no predicted complexes to compare in file empty.txt\n")
        << threads;
  }
  // The leading newline ties the name to the start of a row. This looks at the expected text
  // itself, since the comparisons above would also pass if both ways gave the same wrong values.
  EXPECT_NE(expected.find("\nempty.txt\t0.0000\t0.0000\t"), std::string::npos) << expected;

  // -o: the table in a file, compressed by its name.
  std::vector<std::string> args = {"--preset",     "covered",     "-o",
                                   "table.tsv.gz", "--reference", "ref.txt"};
  args.insert(args.end(), names.begin(), names.end());
  MatchRun to_file = RunMatch(d, args);
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  // The gzip command unpacks the table, so the shell running the test needs it on its path.
  EXPECT_EQ(RunShell("gzip -dc " + ShellQuote(d / "table.tsv.gz")).out, expected);
}

// The three layouts of the same complexes give the same numbers; a line
// that breaks its layout names the file and the line.
TEST(MatchTable, LayoutsReadAlike) {
  TempDir d;
  d.Write("ref.txt", "R1 a b c\nR2 c d\nR3 e f g h\n");
  // Blank lines, a tab as separator, a CRLF ending and extra spaces are spread over these files;
  // none of them may change the numbers.
  d.Write("ref.counted", "R1 3 a b c\n\nR2 2 c d\nR3\t4 e f g h\n");
  d.Write("pred.txt", "P1 a b\nP2 d c x\nP3 e f g\n");
  d.Write("pred.members", "a b\n\nd c x\r\n e  f g\n");
  d.Write("pred.members.gz", Gzip(d.Read("pred.members")));
  d.Write("bad.counted", "R1 3 a b c\nR2 3 c d\n");
  MatchRun plain = RunMatch(d, {"pred.txt", "ref.txt"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  MatchRun mixed = RunMatch(
      d, {"--format", "members", "--reference-format", "counted", "pred.members", "ref.counted"});
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  // The blank lines of those layouts are counted as empty lines.
  std::string expected = plain.out;
  const std::string none = "empty_references\t0\nempty_predictions\t0";
  // Each of the two files has one blank line, so both counters go from 0 to 1 and nothing else may
  // differ. If the text were not found, replace would throw on npos.
  expected.replace(expected.find(none), none.size(), "empty_references\t1\nempty_predictions\t1");
  EXPECT_EQ(mixed.out, expected);
  MatchRun table = RunMatch(d, {"-t", "2", "--format", "members", "--reference-format", "counted",
                                "-r", "ref.counted", "pred.members", "pred.members.gz"});
  EXPECT_EQ(table.status, 0) << table.err;
  size_t first = table.out.find('\n') + 1, second = table.out.find('\n', first) + 1;
  // The names are 12 and 15 characters long, "pred.members" and "pred.members.gz"; what follows,
  // from the first tab to the newline, must match.
  EXPECT_EQ(table.out.substr(first + 12, second - first - 12),
            table.out.substr(second + 15));  // both rows alike after their names
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--format", "counted", "pred.txt", "ref.counted"},
       "Warning: file pred.txt looks like the cxeval layout (a label, then the members): its "
       "first fields do not look like its members, but is read as counted (an id, the member "
       "count, then the members): give --format cxeval\n"
       "Error: the count of members \"a\" is not a whole number in file pred.txt line 1\n"},
      {{"--reference-format", "counted", "pred.txt", "bad.counted"},
       "Error: a count of 3 members but 2 after it in file bad.counted line 2\n"},
      {{"--format", "counted", "-r", "ref.counted", "ref.counted", "bad.counted"},
       "Error: a count of 3 members but 2 after it in file bad.counted line 2\n"},
      {{"--format", "table", "pred.txt", "ref.txt"},
       "Error: --format takes cxeval, members, counted or auto, not table\n"},
  };
  for (const Case& c : cases) {
    MatchRun r = RunMatch(d, c.args);
    std::string what = ::testing::PrintToString(c.args);
    // An unknown layout name is refused as a usage error with status 2; the other cases fail on
    // the content of a file and give 1.
    EXPECT_EQ(r.status, c.args[0] == "--format" && c.args[1] == "table" ? 2 : 1) << what;
    // In the -r case the first prediction is well formed, yet no partial table may be printed when
    // the second fails.
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
}

// Status 2 goes with arguments that are refused, status 1 with files that cannot be opened, read
// or used as output.
TEST(MatchTable, BadInputIsNamed) {
  TempDir d;
  d.Write("ref.txt", "R1 a b c\n");
  d.Write("p.txt", "P1 a b\n");
  d.Write("q.txt", "Q1 b c\n");
  std::string broken = Gzip("Q1 b c\n");
  // A gzip stream ends in eight bytes of checksum and length. Cutting six leaves the compressed
  // data whole, so only the incomplete ending can reveal the damage.
  d.Write("broken.gz", broken.substr(0, broken.size() - 6));
  // A hard link is the same file under a second name, so comparing names alone would not find the
  // repeat. It needs q.txt to exist already.
  RunShell("ln " + ShellQuote(d / "q.txt") + " " + ShellQuote(d / "q-link.txt"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // whole standard error; "*" only checks the status
  } cases[] = {
      {{"-r", "ref.txt", "p.txt", "q.txt", "p.txt"},
       2,
       "Error: prediction file p.txt is p.txt given again\n"},
      {{"-r", "ref.txt", "q.txt", "p.txt", "q-link.txt"},
       2,
       "Error: prediction file q-link.txt is q.txt given again\n"},
      // The first failure in the order of the files.
      {{"-t", "3", "-r", "ref.txt", "p.txt", "broken.gz", "missing.txt", "q.txt"},
       1,
       "Error: truncated gzip data in file broken.gz\n"},
      {{"-t", "3", "-r", "ref.txt", "p.txt", "missing.txt", "broken.gz"},
       1,
       "Error: cannot open file missing.txt for read\n"},
      {{"-r", "missing.txt", "p.txt"}, 1, "Error: cannot open file missing.txt for read\n"},
      {{"-r", "ref.txt", "-o", "p.txt", "p.txt", "q.txt"},
       1,
       "Error: output file p.txt and input file p.txt are the same file\n"},
      {{"-r", "ref.txt"}, 2, "*"},
      {{"--preset", "ClusterONE", "p.txt", "ref.txt"},
       2,
       "Error: unknown preset ClusterONE (the presets: clusterone, clusterone-script, covered)\n"},
      {{"--ppv", "sum", "p.txt", "ref.txt"},
       2,
       "Error: --ppv takes marginal or covered, not sum\n"},
      {{"--duplicates", "first", "p.txt", "ref.txt"},
       2,
       "Error: --duplicates takes keep-first, keep-all or drop-all, not first\n"},
      {{"--mmr-overlap", "-0.1", "p.txt", "ref.txt"},
       2,
       "Error: --mmr-overlap takes a number from 0 to below 1, not -0.1\n"},
      {{"--min-overlap", "nan", "p.txt", "ref.txt"},
       2,
       "Error: --min-overlap takes a number from 0 to below 1, not nan\n"},
      {{"-t", "0", "-r", "ref.txt", "p.txt"},
       2,
       "Error: --threads takes a whole number of at least 1, not 0\n"},
  };
  for (const Case& c : cases) {
    MatchRun r = RunMatch(d, c.args);
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << what;
    // This holds for the "*" case too, and for runs where p.txt was readable before a later file
    // failed.
    EXPECT_EQ(r.out, "") << what;
    if (c.err != "*") {
      EXPECT_EQ(r.err, c.err) << what;
    }
  }
  // The case with -o p.txt must be refused before the output is opened, as opening it for writing
  // would empty the input.
  EXPECT_EQ(d.Read("p.txt"), "P1 a b\n");
}

}  // namespace
}  // namespace cxeval::test
