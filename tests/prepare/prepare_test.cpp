// cxeval-prepare end to end: the built binary on a small hand-made ontology
// and annotation file, every output byte compared; the outputs read back by
// cxeval itself.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gzip.h"
#include "harness.h"

namespace cxeval::test {
namespace {

// Biological process: a diamond 1 <- {2, 3} <- 4, and 5, which regulates 4.
// Cellular component: a part_of chain 10 <- 11 <- 12, and 13 is_a 10.
// Molecular function: 21 (alt_id 29) is_a 20; 30 obsolete.
const char* kObo =
    "format-version: 1.2\n"
    "\n"
    "[Term]\nid: GO:0000001\nname: bp root\nnamespace: biological_process\n\n"
    "[Term]\nid: GO:0000002\nnamespace: biological_process\nis_a: GO:0000001\n\n"
    "[Term]\nid: GO:0000003\nnamespace: biological_process\nis_a: GO:0000001\n\n"
    "[Term]\nid: GO:0000004\nnamespace: biological_process\n"
    "is_a: GO:0000002\nis_a: GO:0000003\n\n"
    "[Term]\nid: GO:0000005\nnamespace: biological_process\nis_a: GO:0000001\n"
    "relationship: regulates GO:0000004\n\n"
    "[Term]\nid: GO:0000010\nnamespace: cellular_component\n\n"
    "[Term]\nid: GO:0000011\nnamespace: cellular_component\n"
    "relationship: part_of GO:0000010\n\n"
    "[Term]\nid: GO:0000012\nnamespace: cellular_component\n"
    "relationship: part_of GO:0000011\n\n"
    "[Term]\nid: GO:0000013\nnamespace: cellular_component\nis_a: GO:0000010\n\n"
    "[Term]\nid: GO:0000020\nnamespace: molecular_function\n\n"
    "[Term]\nid: GO:0000021\nnamespace: molecular_function\nalt_id: GO:0000029\n"
    "is_a: GO:0000020\n\n"
    "[Term]\nid: GO:0000030\nnamespace: molecular_function\nis_obsolete: true\n\n"
    "[Typedef]\nid: regulates\n";

// Builds one annotation line of 17 tab-separated columns. The gene goes in twice, as id_<gene> in
// column 2 and as the bare symbol in column 3, so a run with --id-column 2 can be told from a
// default run by its output. Qualifier, term, evidence and aspect land in columns 4, 5, 7 and 9;
// the rest is fixed filler or empty.
std::string Row(const std::string& gene, const std::string& qualifier, const std::string& term,
                const std::string& evidence, const std::string& aspect) {
  return "DB\tid_" + gene + "\t" + gene + "\t" + qualifier + "\t" + term + "\tref\t" + evidence +
         "\t\t" + aspect + "\tname\t\tprotein\ttaxon:9606\t20220101\tDB\t\t\n";
}

// Thirteen rows, each there for some expected result below: geneB comes before geneA so that
// sorted output differs from input order, geneD has two rows that meet in one term through the
// alt_id, geneE and geneF sit on an obsolete and an unknown term, and two names hold a blank or a
// comma. Adding or moving a row changes the gene lists and the counts in the summary test, and the
// first row is also reused to build short.gaf.
const std::string kGaf = "!gaf-version: 2.2\n" +
                         Row("geneB", "involved_in", "GO:0000004", "IDA", "P") +
                         Row("geneA", "involved_in", "GO:0000005", "IEA", "P") +
                         Row("geneC", "involved_in", "GO:0000002", "TAS", "P") +
                         Row("geneC", "NOT|involved_in", "GO:0000003", "IDA", "P") +
                         Row("geneA", "located_in", "GO:0000012", "IDA", "C") +
                         Row("geneB", "located_in", "GO:0000013", "IDA", "C") +
                         Row("geneC", "located_in", "GO:0000010", "IDA", "C") +
                         Row("gene Y", "located_in", "GO:0000013", "IDA", "C") +
                         Row("geneD", "enables", "GO:0000029", "IDA", "F") +
                         Row("geneD", "enables", "GO:0000021", "ISS", "F") +
                         Row("geneE", "enables", "GO:0000030", "IDA", "F") +
                         Row("geneF", "enables", "GO:9999999", "IDA", "F") +
                         Row("GENE,X", "involved_in", "GO:0000004", "IDA", "P");

// Keeps standard output apart from standard error, so that a test can compare the written data
// byte for byte while warnings and the summary are checked on their own.
struct Result {
  std::string out, err;
  int status;
};

// Runs the binary on files named relative to the test's own directory. Standard error goes through
// a file called err in that directory, which the next call on the same directory overwrites, so
// the text is read back before returning.
Result Prepare(const TempDir& d, const std::vector<std::string>& args) {
  // With exec the shell is replaced by the program, so the status comes from the program itself.
  // The redirection is appended as shell text and therefore quotes its path by hand.
  RunResult r = RunShell(CommandLine(d.path(), "exec", CXEVAL_PREPARE_BINARY, args) + " 2>" +
                         ShellQuote(d / "err"));
  return {r.out, d.Read("err"), r.status};
}

// A fresh directory holding the small ontology and annotation file under the names go.obo and
// a.gaf, which the argument lists below rely on.
struct Fixture {
  TempDir d;
  Fixture() {
    d.Write("go.obo", kObo);
    d.Write("a.gaf", kGaf);
  }
};

// Compares the whole output for each set of options, so an extra term, a missing gene or a changed
// order fails as well as a wrong count.
TEST(PrepareTerms, PropagationAndFilters) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string out;
  };
  // Some results traced: geneB is on 4, so it climbs to 2, 3 and 1 and is listed once at 1
  // although two paths lead there. "gene Y" comes before geneA because a blank sorts before
  // letters. With --drop iea,ISS geneA loses its one process row, so term 5 vanishes, while geneD
  // stays on 21 through its IDA row for the alt_id. With 2 to 3 genes allowed, term 10 falls out
  // for having 4.
  const Case cases[] = {
      {"true path: diamond once, part_of chain, regulates not followed, alt_id, NOT row",
       {"--all-terms"},
       "GO:0000001,geneA,geneB,geneC\n"
       "GO:0000002,geneB,geneC\n"
       "GO:0000003,geneB\n"
       "GO:0000004,geneB\n"
       "GO:0000005,geneA\n"
       "GO:0000010,gene Y,geneA,geneB,geneC\n"
       "GO:0000011,geneA\n"
       "GO:0000012,geneA\n"
       "GO:0000013,gene Y,geneB\n"
       "GO:0000020,geneD\n"
       "GO:0000021,geneD\n"},
      {"all relations: geneA reaches the diamond through regulates",
       {"--all-terms", "--relations", "all", "--ontology", "BP"},
       "GO:0000001,geneA,geneB,geneC\n"
       "GO:0000002,geneA,geneB,geneC\n"
       "GO:0000003,geneA,geneB\n"
       "GO:0000004,geneA,geneB\n"
       "GO:0000005,geneA\n"},
      {"is_a only: the part_of chain stays apart",
       {"--all-terms", "--relations", "is_a", "--ontology", "cc"},
       "GO:0000010,gene Y,geneB,geneC\n"
       "GO:0000012,geneA\n"
       "GO:0000013,gene Y,geneB\n"},
      {"direct",
       {"--direct", "--all-terms"},
       "GO:0000002,geneC\n"
       "GO:0000004,geneB\n"
       "GO:0000005,geneA\n"
       "GO:0000010,geneC\n"
       "GO:0000012,geneA\n"
       "GO:0000013,gene Y,geneB\n"
       "GO:0000021,geneD\n"},
      {"drop IEA and ISS, symbols replaced by ids",
       {"--all-terms", "--drop", "iea,ISS", "--ontology", "BP,MF", "--id-column", "2"},
       "GO:0000001,id_geneB,id_geneC\n"
       "GO:0000002,id_geneB,id_geneC\n"
       "GO:0000003,id_geneB\n"
       "GO:0000004,id_geneB\n"
       "GO:0000020,id_geneD\n"
       "GO:0000021,id_geneD\n"},
      {"gene counts",
       {"--all-terms", "--min-genes", "2", "--max-genes", "3"},
       "GO:0000001,geneA,geneB,geneC\n"
       "GO:0000002,geneB,geneC\n"
       "GO:0000013,gene Y,geneB\n"},
      // 1 has a child with 2 genes; 2 and 13 have none below with 2; 10 has 13.
      {"informative", {"--informative", "2"}, "GO:0000002,geneB,geneC\nGO:0000013,gene Y,geneB\n"},
      // Descendants count along the relations followed, also further down than a child.
      {"informative, all relations",
       {"--informative", "2", "--relations", "all", "--ontology", "BP"},
       "GO:0000004,geneA,geneB\n"},
      // 10 (geneC) has nothing on its child 11 but geneA on 12 below it.
      {"informative without propagation looks at every descendant",
       {"--informative", "1", "--direct", "--ontology", "BP,CC"},
       "GO:0000004,geneB\nGO:0000005,geneA\nGO:0000012,geneA\nGO:0000013,gene Y,geneB\n"},
      {"by default the informative terms at 30: none here", {}, ""},
  };
  // One fixture serves all cases: the runs write their terms to standard output, and the two input
  // files stay as they are.
  Fixture f;
  for (const Case& c : cases) {
    // The subcommand has to come first; the options of the case follow the two inputs.
    std::vector<std::string> args = {"terms", "-g", "go.obo", "-a", "a.gaf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = Prepare(f.d, args);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// Terms without namespace take the aspect of the annotation row.
TEST(PrepareTerms, OntologyWithoutNamespaces) {
  TempDir d;
  d.Write("go.obo", "[Term]\nid: GO:1\n[Term]\nid: GO:2\nis_a: GO:1\n[Term]\nid: GO:3\n");
  // geneP's row has aspect P, so it passes --ontology BP and climbs from GO:2 to GO:1. geneC's row
  // has aspect C and must disappear together with GO:3. The empty qualifiers and the short ids are
  // accepted too.
  d.Write("a.gaf", Row("geneP", "", "GO:2", "IDA", "P") + Row("geneC", "", "GO:3", "IDA", "C"));
  Result r =
      Prepare(d, {"terms", "-g", "go.obo", "-a", "a.gaf", "--ontology", "BP", "--all-terms"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "GO:1,geneP\nGO:2,geneP\n");
}

// Checks that the counts add up. Of 13 rows, 3 are left out and 10 used; the used ones include the
// comma gene, which is dropped later and counted on its own line. The 9 others make 8 direct
// pairs, because geneD's two rows both mean term 21. Adding up the gene lists of the 11 terms
// gives 3+2+1+1+1+4+1+1+2+1+1 = 18 pairs after propagation.
TEST(PrepareTerms, SummaryOnStandardError) {
  Fixture f;
  Result r = Prepare(f.d, {"terms", "-g", "go.obo", "-a", "a.gaf", "--all-terms"});
  EXPECT_EQ(r.err,
            "ontology: 12 terms (1 obsolete)\n"
            "annotation rows: 13, used 10 (1 by an alt_id); left out: 1 NOT, 1 obsolete term, 1 "
            "term not in the ontology, 0 other ontology, 0 dropped evidence, 0 without gene\n"
            "left out: 1 genes with a comma in their name\n"
            "genes: 5; gene-term pairs: 8 direct, 18 after propagation on 11 terms; terms "
            "written: 11\n");
}

// Why the default is the informative terms: propagated up, the root terms
// hold nearly every gene, and every complex of both example predictions comes
// out coherent. The example term file is the direct annotations of every term.
TEST(PrepareTerms, ExamplesDefaultIsInformative) {
  const std::string ex = CXEVAL_EXAMPLES;
  TempDir d;
  struct Case {
    std::vector<std::string> options;
    std::string mcl, noisy;  // the last line of cxeval's iGO report
  };
  const Case cases[] = {
      {{}, "#clusters: 148, #coherent clusters: 139", "#clusters: 149, #coherent clusters: 123"},
      {{"--all-terms"},
       "#clusters: 150, #coherent clusters: 150",
       "#clusters: 150, #coherent clusters: 150"},
  };
  // Each round writes terms.txt anew and then scores both example predictions with it.
  for (const Case& c : cases) {
    std::vector<std::string> args = {
        "terms", "-g",       ex + "/go/go-subset.obo.gz", "-a", ex + "/go/human-subset.gaf.gz",
        "-o",    "terms.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Fatal on failure, because the calls below would otherwise read a terms.txt that is absent or
    // left from the previous round.
    ASSERT_EQ(Prepare(d, args).status, 0);
    for (const auto& [pred, want] : {std::pair{"mcl", c.mcl}, std::pair{"noisy", c.noisy}}) {
      RunResult r = RunCxeval(
          d.path(), {ex + "/complexes_" + pred + ".txt", "iGO", "terms.txt", "0.5", "igo.out"});
      EXPECT_EQ(r.status, 0);
      // Drops the final newline first, so that the search for the last newline finds the one
      // before the last line. If there is just one line, rfind gives npos, and npos + 1 wraps to
      // 0, which takes the whole text.
      std::string out = r.out.substr(0, r.out.size() - 1);
      EXPECT_EQ(out.substr(out.rfind('\n') + 1), want) << pred;
    }
  }
  const std::vector<std::string> inputs = {"terms", "-g", ex + "/go/go-subset.obo.gz", "-a",
                                           ex + "/go/human-subset.gaf.gz"};
  // Puts the subcommand and inputs in front of the given options. There is no -o here, so the
  // terms come back in Result::out and can be compared directly.
  auto with = [&](std::vector<std::string> options) {
    options.insert(options.begin(), inputs.begin(), inputs.end());
    return Prepare(d, options);
  };
  Result by_default = with({});
  // Ties the default to --informative 30: if one changes without the other, the outputs differ.
  // The count of 231 below guards against both being empty alike.
  EXPECT_EQ(by_default.out, with({"--informative", "30"}).out);
  EXPECT_NE(by_default.err.find("terms written: 231\n"), std::string::npos) << by_default.err;
  Result direct = with({"--direct", "--all-terms"});
  EXPECT_EQ(direct.status, 0);
  // The shipped term file must come out byte for byte from direct annotations without a limit on
  // term size, so a change to the output format means making that file again.
  EXPECT_EQ(direct.out, TempDir::ReadFile(ex + "/terms.txt"));
}

// The example similarity file is what its README says: the defaults over its
// own pairs.
TEST(PrepareSimilarity, ExampleFileIsMadeAsItsReadmeSays) {
  const std::string ex = CXEVAL_EXAMPLES;
  TempDir d;
  // The expected output serves as the source of the input as well: its pairs, without their
  // scores, are handed back to the program.
  const std::string gosim = TempDir::ReadFile(ex + "/gosim.txt");
  std::string pairs;
  // Cuts every line at its last blank, so "A B 0.512" becomes "A B". The example file has to end
  // in a newline, since stepping past that newline is what ends the loop.
  for (size_t at = 0; at < gosim.size();) {
    size_t end = gosim.find('\n', at);
    std::string line = gosim.substr(at, end - at);
    pairs += line.substr(0, line.rfind(' ')) + "\n";
    at = end + 1;
  }
  d.Write("pairs.txt", pairs);
  Result r = Prepare(d, {"similarity", "-g", ex + "/go/go-subset.obo.gz", "-a",
                         ex + "/go/human-subset.gaf.gz", "--pairs", "pairs.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Equality of the whole text also checks that pairs are written in the order given and with the
  // same number of decimals.
  EXPECT_EQ(r.out, gosim);
}

// The shape of a full go.obo: has_part closes a cycle with part_of, occurs_in
// names a term of another ontology, a component has_part a process. Only the
// relations a run follows are checked: every subcommand reads it, the peer's
// reading of similarity (which follows every relation) refuses it.
TEST(Prepare, FullOntologyWithRelationsNotFollowed) {
  TempDir d;
  // Terms 2 and 3 point at each other, through has_part one way and part_of the other, so
  // following both would loop. The line naming CL:0000000 is the tenth of the file, which is the
  // number the refused run must report.
  d.Write("full.obo",
          "[Term]\nid: GO:0000001\nnamespace: biological_process\n\n"
          "[Term]\nid: GO:0000002\nnamespace: biological_process\nis_a: GO:0000001\n"
          "relationship: has_part GO:0000003\nrelationship: occurs_in CL:0000000\n\n"
          "[Term]\nid: GO:0000003\nnamespace: biological_process\nis_a: GO:0000001\n"
          "relationship: part_of GO:0000002\n\n"
          "[Term]\nid: GO:0000010\nnamespace: cellular_component\n"
          "relationship: has_part GO:0000001\n\n"
          "[Term]\nid: GO:0000011\nnamespace: cellular_component\nis_a: GO:0000010\n");
  // geneA sits on 3 and geneB on 2, so part_of carries geneA up to 2 while has_part must not carry
  // geneB down to 3. The component row gives the locations run something to report.
  d.Write("a.gaf", Row("geneA", "", "GO:0000003", "IDA", "P") +
                       Row("geneB", "", "GO:0000002", "IDA", "P") +
                       Row("geneA", "", "GO:0000011", "IDA", "C"));
  d.Write("cc.txt", "GO:0000010 membrane\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // or the first line of standard error
  };
  // For the similarity of geneA and geneB, term 3 weighs 1 for itself, 0.6 for 2 through part_of
  // and 0.8 for 1 through is_a, the larger of 0.8 and 0.6 * 0.8; that sums to 2.4. Term 2 weighs 1
  // for itself and 0.8 for 1, summing to 1.8. Under Lin, terms 1 and 2 hold both genes and so
  // carry no information, which leaves geneA with itself as the one pair written.
  const Case cases[] = {
      {{"terms", "--all-terms"},
       0,
       "GO:0000001,geneA,geneB\nGO:0000002,geneA,geneB\nGO:0000003,geneA\n"
       "GO:0000010,geneA\nGO:0000011,geneA\n"},
      {{"terms", "--all-terms", "--relations", "all", "--ontology", "CC"},
       0,
       "GO:0000010,geneA\nGO:0000011,geneA\n"},
      {{"locations", "--compartments", "cc.txt"}, 0, "geneA membrane\n"},
      // (0.6 + 1 + 0.8 + 0.8) / (2.4 + 1.8): part_of followed, has_part not
      {{"similarity"}, 0, "geneA geneA 1.000\ngeneA geneB 0.762\ngeneB geneB 1.000\n"},
      {{"similarity", "--measure", "Lin"}, 0, "geneA geneA 1.000\n"},
      {{"similarity", "--gosemsim"},
       1,
       "Error: undefined parent CL:0000000 in file full.obo line 10"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The input options go after those of the case, so the table needs to state just what differs
    // and the subcommand stays in front.
    for (const char* a : {"-g", "full.obo", "-a", "a.gaf"}) args.push_back(a);
    Result r = Prepare(d, args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    // A successful case is judged by its whole standard output, a failing one by the first line of
    // standard error.
    EXPECT_EQ(c.status == 0 ? r.out : r.err.substr(0, r.err.find('\n')), c.out) << c.args[0];
  }
}

// The lines are out of id order on purpose, and the name "compartment A" stands on two of them.
// The blanks around "chain end" are there to be trimmed, while the one inside it has to survive.
const char* kCompartments =
    "# name after the id; blanks inside are kept\n"
    "GO:0000012   chain end \n"
    "\n"
    "GO:0000011 compartment A\n"
    "GO:0000013 compartment B\n"
    "GO:0000010 compartment A\n";

TEST(PrepareLocations, CompartmentsFromGo) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string out;
  };
  // A shared name takes the place of its first line. geneB has 13 (compartment B) and the root 10
  // (compartment A); the line for 10 is last in the table, yet A is written before B because the
  // line for 11 already named it.
  const Case cases[] = {
      // geneC is only at the root, which two lines call compartment A; the
      // blank in "gene Y" cannot be written.
      {"table order, shared names",
       {},
       "geneA chain end,compartment A\ngeneB compartment A,compartment B\ngeneC compartment A\n"},
  };
  Fixture f;
  f.d.Write("comp.txt", kCompartments);
  for (const Case& c : cases) {
    std::vector<std::string> args = {"locations",      "-g",      "go.obo", "-a", "a.gaf",
                                     "--compartments", "comp.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = Prepare(f.d, args);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
  // Without the root line geneC is in no compartment.
  f.d.Write("comp2.txt", "GO:0000011 compartment A\nGO:0000013\tcompartment B\n");
  // geneC is annotated to 10 alone, which this table does not list, so it comes out as ambiguous.
  // The second line of the table separates id and name with a tab, which must work like a blank.
  Result r =
      Prepare(f.d, {"locations", "-g", "go.obo", "-a", "a.gaf", "--compartments", "comp2.txt"});
  EXPECT_EQ(r.out, "geneA compartment A\ngeneB compartment B\ngeneC ambiguous\n");
  // The same table with unmatched genes left out: geneC's line goes away instead of reading
  // ambiguous.
  r = Prepare(f.d, {"locations", "-g", "go.obo", "-a", "a.gaf", "--compartments", "comp2.txt",
                    "--skip-unmatched"});
  EXPECT_EQ(r.out, "geneA compartment A\ngeneB compartment B\n");
  // Compares everything from the first count to the end of the text. The 4 genes with component
  // annotations are geneA, geneB, geneC and "gene Y": two are written, geneC is skipped as
  // unmatched, and "gene Y" is left out for its blank.
  EXPECT_EQ(r.err.substr(r.err.find("genes with")),
            "genes with cellular-component annotations: 4\n"
            "genes written: 2, 0 of them ambiguous\n"
            "left out: 1 genes with a blank in their name\n");
}

// Names that differ only in letter case are one gene, first spelling kept,
// in every subcommand alike, each with the same warning.
TEST(Prepare, LetterCaseMergedAlikeWithAWarning) {
  Fixture f;
  f.d.Write("comp.txt", kCompartments);
  f.d.Write("genes.txt", "NPHP1\ngeneB\n");
  // The two spellings carry different terms, so the merge shows in the result: losing either
  // spelling's rows would lose a compartment below.
  f.d.Write("case.gaf", "!gaf-version: 2.2\n" +
                            Row("NPHP1", "involved_in", "GO:0000004", "IDA", "P") +
                            Row("NPHP1", "located_in", "GO:0000013", "IDA", "C") +
                            Row("Nphp1", "involved_in", "GO:0000002", "IDA", "P") +
                            Row("Nphp1", "located_in", "GO:0000012", "IDA", "C") +
                            Row("geneB", "involved_in", "GO:0000004", "IDA", "P") +
                            Row("geneB", "located_in", "GO:0000010", "IDA", "C"));
  const std::string warning =
      "Warning: gene Nphp1 in file case.gaf is merged with NPHP1: cxeval does not tell names "
      "apart by letter case\n";
  const std::vector<std::vector<std::string>> runs = {
      {"terms", "--all-terms"},
      {"locations", "--compartments", "comp.txt"},
      {"similarity", "--genes", "genes.txt"},
  };
  // Takes a copy of each argument list, because the input options are inserted right after the
  // subcommand.
  for (std::vector<std::string> args : runs) {
    SCOPED_TRACE(args[0]);
    args.insert(args.begin() + 1, {"-g", "go.obo", "-a", "case.gaf"});
    Result r = Prepare(f.d, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    // The second spelling may appear in the warning but nowhere in the data.
    EXPECT_EQ(r.out.find("Nphp1"), std::string::npos) << r.out;
  }
  Result r = Prepare(f.d, {"terms", "-g", "go.obo", "-a", "case.gaf", "--all-terms"});
  EXPECT_NE(r.out.find("GO:0000002,NPHP1,geneB\n"), std::string::npos) << r.out;
  r = Prepare(f.d, {"locations", "-g", "go.obo", "-a", "case.gaf", "--compartments", "comp.txt"});
  // Compartment B comes from the NPHP1 row on 13 and chain end from the Nphp1 row on 12, so this
  // line is complete only if both rows count for one gene.
  EXPECT_EQ(r.out, "NPHP1 chain end,compartment A,compartment B\ngeneB compartment A\n");
}

// Reads locations from a plain table. The byte order mark stands before the first header and a
// carriage return after the last, so both must be stripped for the columns "Gene" and "Additional
// location" to be found by name in the second run.
TEST(PrepareLocations, FromTable) {
  TempDir d;
  d.Write("atlas.tsv",
          "\xEF\xBB\xBFGene\tGene name\tMain location\tAdditional location\r\n"
          "E1\tZYX\tFocal adhesion sites;Cytosol\tNucleoli\r\n"
          "E2\tABC\tNucleoplasm\t\r\n"
          "E3\t\tCytosol\t\r\n"
          "E4\tZYX\tCytosol;Plasma membrane\t\r\n"
          "E5\tNOLOC\t\t\r\n");
  Result r = Prepare(d, {"locations", "--from-table", "atlas.tsv"});
  EXPECT_EQ(r.status, 0) << r.err;
  // By default genes are named by "Gene name" and just the main location is read. The rows E1 and
  // E4 are both ZYX and merge, with Cytosol kept once at its first place; E3 has no gene name and
  // is left out; NOLOC has no location and becomes ambiguous.
  EXPECT_EQ(r.out,
            "ABC Nucleoplasm\nNOLOC ambiguous\nZYX Focal adhesion sites,Cytosol,Plasma membrane\n");
  r = Prepare(
      d, {"locations", "--from-table", "atlas.tsv", "--gene-column", "Gene", "--location-column",
          "Additional location", "--location-column", "Main location", "--skip-unmatched"});
  // The order of the --location-column options sets the order of the names: E1 begins with
  // Nucleoli from the additional column although that column stands later in the table. Keyed by
  // "Gene", E1 and E4 stay apart, E3 is back, and E5 is skipped for want of a location.
  EXPECT_EQ(r.out,
            "E1 Nucleoli,Focal adhesion sites,Cytosol\nE2 Nucleoplasm\nE3 Cytosol\n"
            "E4 Cytosol,Plasma membrane\n");
}

// Exit status and the one error line, for usage errors and bad input; no
// output file is left behind and an old one stays as it was.
TEST(Prepare, ErrorsAndExitStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // the first line of standard error
  };
  const std::string short_row = "DB\t1\tgeneA\t\tGO:0000001\tref\tIDA\t\tP\n";
  // Status 2 stands for a wrong command line and status 1 for files that cannot be used. The cases
  // naming out.txt also show that the failure comes before the old output is touched.
  const Case cases[] = {
      {"no subcommand", {}, 2, "Usage: cxeval-prepare SUBCOMMAND [options]"},
      {"unknown subcommand",
       {"colours"},
       2,
       "Error: unknown subcommand colours (see cxeval-prepare --help)"},
      {"missing input",
       {"terms", "-g", "go.obo", "-o", "out.txt"},
       2,
       "Error: give the ontology (-g) and the annotations (-a) (see cxeval-prepare terms --help)"},
      {"unknown option",
       {"terms", "--colour", "-g", "go.obo"},
       2,
       "Error: unknown option --colour (see cxeval-prepare terms --help)"},
      {"missing value",
       {"locations", "-g", "go.obo", "-a"},
       2,
       "Error: option -a needs a value (see cxeval-prepare locations --help)"},
      {"bad relation",
       {"terms", "-g", "go.obo", "-a", "a.gaf", "--relations", "is_a,has_part"},
       2,
       "Error: bad --relations is_a,has_part (see cxeval-prepare terms --help)"},
      {"bad number",
       {"terms", "-g", "go.obo", "-a", "a.gaf", "--min-genes", "-1"},
       2,
       "Error: bad --min-genes -1 (see cxeval-prepare terms --help)"},
      {"informative 0",
       {"terms", "-g", "go.obo", "-a", "a.gaf", "--informative", "0"},
       2,
       "Error: bad --informative 0 (see cxeval-prepare terms --help)"},
      {"informative and all terms",
       {"terms", "-g", "go.obo", "-a", "a.gaf", "--all-terms", "--informative", "5"},
       2,
       "Error: give --informative or --all-terms, not both (see cxeval-prepare terms --help)"},
      {"table and GO",
       {"locations", "--from-table", "a.gaf", "-g", "go.obo"},
       2,
       "Error: --from-table takes the place of the GO files and their options (see "
       "cxeval-prepare locations --help)"},
      {"output is an input",
       {"terms", "-g", "go.obo", "-a", "a.gaf", "-o", "./a.gaf"},
       1,
       "Error: output file ./a.gaf and input file a.gaf are the same file"},
      {"unreadable annotations",
       {"terms", "-g", "go.obo", "-a", "none.gaf", "-o", "out.txt"},
       1,
       "Error: cannot open file none.gaf for read"},
      {"short row",
       {"terms", "-g", "go.obo", "-a", "short.gaf", "-o", "out.txt"},
       1,
       "Error: too few columns in file short.gaf line 3"},
      {"cycle",
       {"locations", "-g", "cycle.obo", "-a", "a.gaf", "-o", "out.txt"},
       1,
       "Error: cycle of parent edges GO:1 -> GO:2 -> GO:1 in file cycle.obo"},
      {"built-in compartments missing",
       {"locations", "-g", "go.obo", "-a", "a.gaf", "-o", "out.txt"},
       1,
       "Error: none of the built-in compartments is in file go.obo"},
      {"compartment of another aspect",
       {"locations", "-g", "go.obo", "-a", "a.gaf", "--compartments", "bp.txt", "-o", "out.txt"},
       1,
       "Error: a term that is not a cellular component in file bp.txt line 2"},
      {"table without the column",
       {"locations", "--from-table", "a.gaf", "-o", "out.txt"},
       1,
       "Error: no column \"Gene name\" in file a.gaf line 1"},
      // A file of the wrong kind gave an empty output and status 0.
      {"annotations given as the ontology",
       {"terms", "-g", "a.gaf", "-a", "comments.gaf", "-o", "out.txt"},
       1,
       "Error: no [Term] stanza in file a.gaf"},
      {"-g and -a swapped",
       {"locations", "-g", "a.gaf", "-a", "go.obo", "-o", "out.txt"},
       1,
       "Error: no [Term] stanza in file a.gaf (-g and -a swapped? go.obo is an ontology)"},
      {"ontology given as the annotations",
       {"terms", "-g", "go.obo", "-a", "go.obo", "-o", "out.txt"},
       1,
       "Error: too few columns in file go.obo line 1 (an ontology file: it goes with -g)"},
      {"ontology without terms",
       {"terms", "-g", "typedefs.obo", "-a", "a.gaf", "-o", "out.txt"},
       1,
       "Error: no [Term] stanza in file typedefs.obo"},
      {"annotations without a row",
       {"terms", "-g", "go.obo", "-a", "comments.gaf", "-o", "out.txt"},
       1,
       "Error: no annotation rows in file comments.gaf"},
      {"locations, annotations without a row",
       {"locations", "-g", "go.obo", "-a", "comments.gaf", "--compartments", "cc.txt", "-o",
        "out.txt"},
       1,
       "Error: no annotation rows in file comments.gaf"},
      {"similarity, annotations without a row",
       {"similarity", "-g", "go.obo", "-a", "comments.gaf", "-o", "out.txt"},
       1,
       "Error: no annotation rows in file comments.gaf"},
      {"similarity, empty ontology",
       {"similarity", "-g", "empty.obo", "-a", "a.gaf", "-o", "out.txt"},
       1,
       "Error: no [Term] stanza in file empty.obo"},
      {"output directory missing",
       {"terms", "-g", "go.obo", "-a", "a.gaf", "-o", "no/out.txt"},
       1,
       "Error: cannot open file no/out.txt for write"},
  };
  Fixture f;
  f.d.Write("short.gaf", kGaf.substr(0, kGaf.find('\n', kGaf.find('\n') + 1) + 1) + short_row);
  f.d.Write("cycle.obo", "[Term]\nid: GO:1\nis_a: GO:2\n[Term]\nid: GO:2\nis_a: GO:1\n");
  f.d.Write("bp.txt", "GO:0000010 a\nGO:0000001 b\n");
  f.d.Write("comments.gaf", "!gaf-version: 2.2\n!no rows\n\n");
  f.d.Write("typedefs.obo", "format-version: 1.2\n\n[Typedef]\nid: part_of\n");
  f.d.Write("empty.obo", "");
  f.d.Write("cc.txt", "GO:0000010 a\n");
  for (const Case& c : cases) {
    // Written again before every case, so that a run which replaced or removed the file cannot
    // hide behind an earlier one.
    f.d.Write("out.txt", "old");
    std::vector<std::string> args = c.args;
    Result r = Prepare(f.d, args);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.name;
    // Nothing may reach standard output on failure, not even the usage text, which a pipe would
    // take for data.
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(f.d.Read("out.txt"), "old") << c.name;
    // Matters most for the case that names its own input as output through ./a.gaf: the two paths
    // differ as text but mean one file, which has to survive.
    EXPECT_EQ(f.d.Read("a.gaf"), kGaf) << c.name;
    // Counts entries whose name starts with a dot, the form a leftover temporary output would
    // have. The directory iterator does not list "." and "..", so a clean directory gives 0.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.d.path())) {
      files += e.path().filename().string()[0] == '.';
    }
    EXPECT_EQ(files, 0u) << c.name << ": a temporary file is left";
  }
}

// A damaged gzip file whose bytes inflate to a malformed line before the
// damage shows (deflate finds it only at the member's end, 2 MiB on here):
// the damage is the error, not the line it made, in every reader.
TEST(Prepare, DamagedGzipIsNamedBeforeTheLinesItMade) {
  struct Case {
    const char* name;
    std::string file, text, filler;  // filler: lines that read as nothing
    std::vector<std::string> args;
  };
  // The second stanza repeats GO:1, an error the reader meets near the start of the text, far
  // ahead of the checksum at its end.
  const std::string two_ids = "[Term]\nid: GO:1\n\n[Term]\nid: GO:1\n\n[Term]\nid: GO:2\n";
  const std::string short_row = "DB\t1\tgeneA\t\tGO:0000001\tref\tIDA\t\tP\n";
  const std::string corum = "ComplexID\tComplexName\tOrganism\tsubunits(Gene name)\n1\tx\n";
  const Case cases[] = {
      {"ontology: a duplicate id",
       "bad.obo.gz",
       two_ids,
       "! comment\n",
       {"terms", "-g", "bad.obo.gz", "-a", "a.gaf"}},
      {"annotations: a short row",
       "bad.gaf.gz",
       "!gaf-version: 2.2\n" + short_row,
       "!\n",
       {"terms", "-g", "go.obo", "-a", "bad.gaf.gz"}},
      {"compartments: a term of another aspect",
       "bad.txt.gz",
       "GO:0000001 b\n",
       "# x\n",
       {"locations", "-g", "go.obo", "-a", "a.gaf", "--compartments", "bad.txt.gz"}},
      {"counted complexes: a count that lies",
       "bad.txt.gz",
       "a 3 A B\n",
       "\n",
       {"complexes", "--from", "counted", "bad.txt.gz"}},
      {"catalogue: too few columns", "bad.txt.gz", corum, "\n", {"complexes", "bad.txt.gz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The filler lengthens the text to at least 2 MiB without adding content, so the malformed
    // line has been inflated and handed to the parser long before the end of the member is
    // reached.
    std::string text = c.text;
    while (text.size() < (size_t{2} << 20)) text += c.filler;
    std::string gz = Gzip(text);
    // A gzip member ends in 4 bytes of CRC and 4 bytes of length, so the eighth byte from the end
    // is the first of the CRC. Flipping one bit there leaves the compressed data readable and
    // makes just the final check fail.
    gz[gz.size() - 8] ^= 1;  // the CRC of the member
    f.d.Write(c.file, gz);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out.txt"});
    Result r = Prepare(f.d, args);
    EXPECT_EQ(r.status, 1);
    // The full text is compared, so a second message about the malformed line would fail too.
    EXPECT_EQ(r.err, "Error: corrupt gzip data in file " + c.file + "\n");
    EXPECT_FALSE(f.d.Exists("out.txt"));
    // The same lines undamaged: the line is the error.
    f.d.Write(c.file, Gzip(text));
    // Without this run the first half could pass for the wrong reason: it proves that the line is
    // an error by itself, and that the damage took precedence over it.
    r = Prepare(f.d, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(" in file " + c.file + " line "), std::string::npos) << r.err;
  }
}

// A gene name of 160 MB (a small gzip file) under a 100 MB address-space
// limit: one line, exit 1, no output file.
TEST(Prepare, OutOfMemory) {
#ifdef CXEVAL_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator does not keep to ulimit";
#else
  Fixture f;
  std::string gz;
  {
    // The empty braces set the allocator fields to null, which zlib requires for using its default
    // allocator.
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // Level 1 is enough, since a run of one letter shrinks well even so.
    ASSERT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string chunk(1 << 20, 'A');
    // Two columns and their tabs, so the letters that follow belong to the third column, the gene
    // symbol. No further tab or newline comes, so the reader has to hold the whole name.
    std::string head = "DB\t1\t";
    std::vector<char> buf(1 << 16);
    // Round 0 feeds the head and rounds 1 to 160 feed 1 MiB each, so the full text never exists in
    // the test's own memory.
    for (int i = 0; i <= 160; ++i) {
      std::string& in = i == 0 ? head : chunk;
      zs.next_in = reinterpret_cast<Bytef*>(in.data());
      zs.avail_in = static_cast<uInt>(in.size());
      int flush = i == 160 ? Z_FINISH : Z_NO_FLUSH;
      // A full output buffer means deflate may hold more, so it is called again until it leaves
      // room. In the last round this also drains the trailer, because Z_FINISH is passed on each
      // call.
      do {
        zs.next_out = reinterpret_cast<Bytef*>(buf.data());
        zs.avail_out = static_cast<uInt>(buf.size());
        deflate(&zs, flush);
        gz.append(buf.data(), buf.size() - zs.avail_out);
      } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
  }
  f.d.Write("big.gaf.gz", gz);
  // Calls the shell directly, because Prepare has no place for a limit. ulimit -v counts in units
  // of 1024 bytes and is inherited by the program that replaces the shell. Standard error is
  // merged into the output, so the check below covers both streams.
  RunResult r =
      RunShell(CommandLine(f.d.path(), "ulimit -v 100000; exec", CXEVAL_PREPARE_BINARY,
                           {"terms", "-g", "go.obo", "-a", "big.gaf.gz", "-o", "out.txt"}) +
               " 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: out of memory\n");
  EXPECT_FALSE(f.d.Exists("out.txt"));
#endif
}

// A layered ontology (12 layers of 2,000 terms, 3 parents each in the layer
// above) with 6,000 genes on its two deepest layers: each gene reaches about
// 10,000 ancestors. The term file and Resnik's values must come from the
// closure in bitsets: listing the 60 M gene-term pairs, or each term's
// ancestors, needs more than the 120 MB address space given here.
TEST(Prepare, DeepLayeredOntologyInBoundedMemory) {
#ifdef CXEVAL_SANITIZED
  constexpr uint32_t kLayers = 8, kWidth = 400, kGenes = 800;  // the same paths, smaller
#else
  constexpr uint32_t kLayers = 12, kWidth = 2000, kGenes = 6000;
#endif
  // Term 0 is the root, and layer l holds the terms from 1 + l * kWidth to (l + 1) * kWidth. At
  // full size that makes 24,001 terms.
  const uint32_t n = 1 + kLayers * kWidth;
  // The root gets number 8150 and the others count up from 1000001, so ids rise with the term
  // index and the expected lines can be built in index order.
  auto id = [](uint32_t t) {
    char a[16];
    std::snprintf(a, sizeof a, "GO:%07u", t == 0 ? 8150u : 1000000u + t);
    return std::string(a);
  };
  // Four digits with leading zeros keep alphabetical and numeric order the same as long as there
  // are at most 10,000 genes; the expected gene lists are built in numeric order.
  auto gene = [](uint32_t g) {
    char a[16];
    std::snprintf(a, sizeof a, "g%04u", g);
    return std::string(a);
  };
  // A small generator with a fixed seed, so every run tests the same graph. The upper bits are
  // used because the low bits of such a generator repeat after short periods.
  uint64_t state = 7;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  std::vector<std::vector<uint32_t>> parents(n);
  // Three slots per term, with the parents of t at 3 * t and UINT32_MAX in unused ones. The first
  // layer fills one slot and the root none.
  std::vector<uint32_t> up(3 * n, UINT32_MAX);  // the same, flat: the walks below are long
  std::string obo =
      "format-version: 1.2\n\n[Term]\nid: GO:0008150\nnamespace: biological_process\n";
  for (uint32_t t = 1; t < n; ++t) {
    const uint32_t layer = (t - 1) / kWidth;
    obo += "\n[Term]\nid: " + id(t) + "\nnamespace: biological_process\n";
    if (layer == 0) parents[t] = {0};
    // Draws until three different parents are found. Term 2001 at full size is the first of layer
    // 1 and draws from 1 to 2000. Parents have smaller numbers than their children, which the
    // backward pass further down depends on.
    while (layer > 0 && parents[t].size() < 3) {
      uint32_t p = 1 + (layer - 1) * kWidth + next() % kWidth;
      if (std::find(parents[t].begin(), parents[t].end(), p) == parents[t].end())
        parents[t].push_back(p);
    }
    for (uint32_t p : parents[t]) obo += "is_a: " + id(p) + "\n";
    std::copy(parents[t].begin(), parents[t].end(), up.begin() + 3 * t);
  }
  std::vector<uint32_t> term_of(kGenes);
  std::string gaf = "!gaf-version: 2.2\n", pairs;
  for (uint32_t g = 0; g < kGenes; ++g) {
    // Even genes go to the deepest layer and odd ones to the layer above it.
    term_of[g] = 1 + (kLayers - 1 - g % 2) * kWidth + next() % kWidth;
    gaf += Row(gene(g), "involved_in", id(term_of[g]), "IDA", "P");
    // Pairs each odd gene with the even one before it, in the order in which the expected
    // similarities are written.
    if (g % 2) pairs += gene(g - 1) + " " + gene(g) + "\n";
  }
  TempDir d;
  d.Write("deep.obo", obo);
  d.Write("deep.gaf", gaf);
  d.Write("pairs", pairs);

  // What the two commands must write, from walks up from each gene.
  std::vector<uint32_t> stamp(n, UINT32_MAX), other(n, UINT32_MAX), stack;
  // Visits a term and its ancestors once each. A term counts as seen when its entry equals the
  // mark of this walk, so a new mark replaces clearing the array between thousands of walks. The
  // stack is shared, so a visitor must not start another walk.
  auto walk = [&](std::vector<uint32_t>& seen, uint32_t from, uint32_t mark, auto&& visit) {
    stack.assign(1, from);
    seen[from] = mark;
    while (!stack.empty()) {
      uint32_t t = stack.back();
      stack.pop_back();
      visit(t);
      for (uint32_t i = 3 * t; i < 3 * t + 3 && up[i] != UINT32_MAX; ++i)
        if (seen[up[i]] != mark) seen[up[i]] = mark, stack.push_back(up[i]);
    }
  };
  // count[t] is the number of genes on t or below it, and below[t] the largest such count among
  // its proper descendants.
  std::vector<uint32_t> count(n, 0), below(n, 0);
  for (uint32_t g = 0; g < kGenes; ++g) walk(stamp, term_of[g], g, [&](uint32_t t) { ++count[t]; });
  // Goes from the highest index down, so below[t] is final before it is passed to t's parents. The
  // root has no parents and is left out.
  for (uint32_t t = n; t-- > 1;)
    for (uint32_t p : parents[t]) below[p] = std::max({below[p], below[t], count[t]});
  // A term gets a line if it holds at least 30 genes and nothing below it does, the rule of the
  // default run. An empty string marks a term that is not written.
  std::vector<std::string> lines(n);
  for (uint32_t t = 0; t < n; ++t)
    if (count[t] >= 30 && below[t] < 30) lines[t] = id(t);
  // A second round of walks adds the names. It needs the other array: stamp still holds marks from
  // the counting round, and with the same mark g a walk would take some terms for visited. Going
  // through the genes in order leaves each list sorted.
  for (uint32_t g = 0; g < kGenes; ++g)
    walk(other, term_of[g], g, [&](uint32_t t) {
      if (!lines[t].empty()) lines[t] += "," + gene(g);
    });
  std::string terms_want;
  for (const std::string& line : lines)
    if (!line.empty()) terms_want += line + "\n";

  double max_ic = 0;
  std::vector<double> ic(n);
  for (uint32_t t = 0; t < n; ++t) {
    // A term without genes gives infinity, which must not become the maximum. At full size a term
    // with 30 of 6,000 genes has -ln(0.005) = 5.30; if the rarest term holds one gene, the maximum
    // is 8.70 and the scaled value 0.609.
    ic[t] = -std::log(static_cast<double>(count[t]) / kGenes);
    if (std::isfinite(ic[t])) max_ic = std::max(max_ic, ic[t]);
  }
  std::string resnik_want;
  for (uint32_t g = 1; g < kGenes; g += 2) {
    // stamp: the first gene's ancestors; other: the walk of the second.
    walk(stamp, term_of[g - 1], kGenes + g, [](uint32_t) {});
    double mica = 0;
    // Of the ancestors of the second gene, those also stamped by the first are the common ones;
    // the largest scaled value among them is the result. The root is common to all pairs, so the
    // value is at least 0.
    walk(other, term_of[g], kGenes + g, [&](uint32_t t) {
      if (stamp[t] == kGenes + g) mica = std::max(mica, ic[t] / max_ic + 0.0);
    });
    char v[32];
    std::snprintf(v, sizeof v, " %.3f\n", mica);
    resnik_want += gene(g - 1) + " " + gene(g) + v;
  }

#ifdef CXEVAL_SANITIZED
  const char* limit = "exec";  // the sanitizer cannot map its shadow under ulimit -v
#else
  const char* limit = "ulimit -v 120000; exec";
#endif
  // The terms run has no size option, so it uses the default that the 30 above stands for. The
  // similarity run must give the pairs in the order of the file.
  for (const auto& [args, want] : {std::pair<std::vector<std::string>, std::string>{
                                       {"terms", "-g", "deep.obo", "-a", "deep.gaf"}, terms_want},
                                   {{"similarity", "-g", "deep.obo", "-a", "deep.gaf", "--measure",
                                     "Resnik", "--pairs", "pairs"},
                                    resnik_want}}) {
    RunResult r = RunShell(CommandLine(d.path(), limit, CXEVAL_PREPARE_BINARY, args) + " 2>" +
                           ShellQuote(d / "err"));
    EXPECT_EQ(r.status, 0) << args[0] << ": " << d.Read("err");
    // Compares as a plain condition, because EXPECT_EQ would print both texts in full on failure,
    // and these are large.
    EXPECT_TRUE(r.out == want) << args[0] << ": " << r.out.size() << " bytes, not " << want.size();
  }
}

TEST(Prepare, HelpAndVersion) {
  TempDir d;
  Result r = Prepare(d, {"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* sub : {"similarity", "terms", "locations"}) {
    // Looks for the name at the start of an indented line and followed by a blank, so a mention
    // elsewhere in the help does not count.
    EXPECT_NE(r.out.find(std::string("\n  ") + sub + " "), std::string::npos) << sub;
  }
  for (const char* sub : {"terms", "locations"}) {
    r = Prepare(d, {sub, "--help"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for the prefix.
    EXPECT_EQ(r.out.rfind(std::string("Usage: cxeval-prepare ") + sub, 0), 0u) << r.out;
  }
  r = Prepare(d, {"--version"});
  EXPECT_EQ(r.out, "cxeval-prepare 1.0.0\n");
}

// The outputs, gzip-compressed, as gzip and cxeval itself read them: the
// plain output's bytes, the term file's counts, and the location index that
// cxeval writes to loc.ids.
TEST(Prepare, OutputsReadBackByCxeval) {
  Fixture f;
  f.d.Write("comp.txt", kCompartments);
  for (const char* out : {"terms.txt", "terms.txt.gz"})
    ASSERT_EQ(
        Prepare(f.d, {"terms", "-g", "go.obo", "-a", "a.gaf", "--all-terms", "-o", out}).status, 0);
  for (const char* out : {"loc.txt", "loc.txt.gz"})
    ASSERT_EQ(Prepare(f.d, {"locations", "-g", "go.obo", "-a", "a.gaf", "--compartments",
                            "comp.txt", "-o", out})
                  .status,
              0);
  // The plain file starts with the letters of its first id, so other bytes here show that the .gz
  // ending of the name turned compression on.
  EXPECT_NE(f.d.Read("terms.txt.gz").substr(0, 2), "GO");  // compressed
  for (const char* name : {"terms.txt", "loc.txt"}) {
    // gzip -t checks the member's checksum and length before zcat unpacks it, and the two are
    // joined so that a failure of either shows in the status.
    RunResult r = RunShell("cd " + ShellQuote(f.d.path()) + " && gzip -t " + name + ".gz && zcat " +
                           name + ".gz");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, f.d.Read(name)) << name;
  }
  f.d.Write("cx.txt", "c1 geneA geneB geneC\nc2 geneB GENEY\n");
  RunResult igo = RunCxeval(f.d.path(), {"cx.txt", "iGO", "terms.txt.gz", "0.5", "igo.out"});
  EXPECT_EQ(igo.status, 0);
  // The same 11 terms and 5 genes as in the summary the writer prints, now counted by the reader.
  EXPECT_NE(igo.out.find("#GO terms: 11, #proteins annotated: 5\n"), std::string::npos) << igo.out;
  RunResult loc = RunCxeval(f.d.path(), {"cx.txt", "Huh-loc", "loc.txt.gz", "0.5", "loc.out"});
  EXPECT_EQ(loc.status, 0);
  EXPECT_NE(loc.out.find("#number of localizations: 3\n"), std::string::npos) << loc.out;
  // The names come back in lower case and numbered in this order. "chain end" keeps its inner
  // blank on the way, and "compartment A", which stands on two lines of the table, gets a single
  // number.
  EXPECT_EQ(f.d.Read("loc.ids"), "chain end\t0\ncompartment a\t1\ncompartment b\t2\n");
}

// The real human annotations: with all relations, the counts of Bioconductor's
// GO-to-all-genes map of the same data (org.Hs.eg.db 3.16.0), whose gene sets
// were found equal term by term (scripts/check_go2allegs.py).
TEST(Prepare, RealFiles) {
  std::string go = CXEVAL_GO_DATA;
  // The data set is optional, so the test is skipped where it is absent.
  if (!std::filesystem::exists(go + "/human.gaf.gz")) GTEST_SKIP() << go << " not present";
  TempDir d;
  struct Case {
    std::vector<std::string> args;
    std::string last_line;
  };
  // The direct pairs are the same 300448 under both choices of relations and for both name
  // columns; just the propagation differs, and following all relations reaches more terms.
  const Case cases[] = {
      {{"terms", "--all-terms"},
       "genes: 20728; gene-term pairs: 300448 direct, 1864845 after propagation on 22694 terms; "
       "terms written: 22694"},
      {{"terms", "--all-terms", "--relations", "all", "--id-column", "2"},
       "genes: 20728; gene-term pairs: 300448 direct, 2114381 after propagation on 22963 terms; "
       "terms written: 22963"},
      {{"locations"}, "genes written: 19869, 1489 of them ambiguous"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"-g", "go-basic.obo.gz", "-a", "human.gaf.gz", "-o"}) args.push_back(a);
    // The program runs inside the data directory, so the output gets a path in the temporary one
    // and the data stays untouched.
    args.push_back(d / "out.txt");
    // The terms go to the file, which leaves the messages alone in the merged output, and the last
    // of them is the line compared.
    RunResult r = RunShell(CommandLine(go, "exec", CXEVAL_PREPARE_BINARY, args) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    std::string err = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(err.substr(err.rfind('\n') + 1), c.last_line);
  }
}

}  // namespace
}  // namespace cxeval::test
