// cxeval-prepare complexes end to end: each layout from a small fixture that
// breaks a naive reader, every output byte and summary line compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gzip.h"
#include "harness.h"

namespace cxeval::test {
namespace {

// Drives the built cxeval-prepare binary, and at the end the match binary, through a shell and
// compares exit status, standard output and standard error with literal text. Every test works in
// a temporary directory of its own, where input is written and relative paths in the arguments
// resolve. Complexes() puts the subcommand in front and hands over to RunBinary(), which sends
// errors to a file there and returns all three results together. Tests that need a pipe or a
// memory limit build the shell line themselves. Tables of cases cover the layouts, pipes and
// refused input; later tests check name mapping, GO terms and agreement with hand-written
// references.
const std::string kData = std::string(CXEVAL_TEST_DATA) + "/complexes/";

// Only `out` comes straight from the shell run; `err` is read back from a file, so the two streams
// never mix and can be compared separately.
struct Result {
  std::string out, err;
  int status;
};

// The redirection truncates "err" in the directory on each call, so the file holds the errors of
// the latest run only. Its text is copied into the Result before returning, so an earlier Result
// stays valid when the next run overwrites the file.
Result RunBinary(const TempDir& d, const char* binary, const std::vector<std::string>& args) {
  RunResult r =
      RunShell(CommandLine(d.path(), "exec", binary, args) + " 2>" + ShellQuote(d / "err"));
  return {r.out, d.Read("err"), r.status};
}

// `args` is taken by value because the subcommand is inserted into it; the caller's vector stays
// as it was and can be used for another run.
Result Complexes(const TempDir& d, std::vector<std::string> args) {
  args.insert(args.begin(), "complexes");
  return RunBinary(d, CXEVAL_PREPARE_BINARY, args);
}

// Cases without --from rely on the header of a catalogue to pick the reader. Layouts without such
// a header name it, or ask for --from auto, which then reports its choice on standard error.
TEST(PrepareComplexes, EveryLayout) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // An empty `err` means that standard error is not compared, not that it must be empty.
    std::string out, err;
  };
  // The member totals can be checked by hand. A repeat counts as read: corum3.txt prints 6 members
  // and reports 7 read, 1 of them a repeat. A subunit without a name does not: corum3_unnamed.txt
  // prints 2, reports 2 read and lists 1 left out. Members brought in by a nested complex or a set
  // count where they land: with --sets all, CPX-1 has 6 and CPX-2 has 5, which makes the 11 read.
  const Case cases[] = {
      {"CORUM 3: recognised, symbols, a repeated subunit counted",
       {kData + "corum3.txt"},
       "1 BCL6 HDAC4\n11 Cnot1 Cnot3\n13 BRCA1 BARD1\n",
       "complexes: 3 read, 3 kept\nmembers: 7 read; left out: 1 repeats within a complex\n"},
      {"CORUM 3: a subunit without a gene name or Entrez id is not a member",
       {kData + "corum3_unnamed.txt"},
       "20 SMAD3 JUN\n",
       "complexes: 1 read, 1 kept\nmembers: 2 read; left out: 1 without a name (None)\n"},
      {"CORUM 3: the same, Entrez ids",
       {"--names", "entrez", kData + "corum3_unnamed.txt"},
       "20 4088 3725\n",
       "complexes: 1 read, 1 kept\nmembers: 2 read; left out: 1 without a name (None)\n"},
      {"CORUM 3: accessions of one organism",
       {"--names", "uniprot", "--organism", "human", kData + "corum3.txt"},
       "1 P41182 P56524\n13 P38398 Q99728\n",
       "complexes: 3 read, 2 kept; left out: 1 of another organism\n"
       "members: 5 read; left out: 1 repeats within a complex\n"},
      {"CORUM 5: a quoted comment with a tab, quotes and a line end",
       {"--names", "entrez", kData + "corum5.txt"},
       "3001 4171 4172 4173\n3002 5889 5890\n",
       "complexes: 2 read, 2 kept\nmembers: 5 read\n"},
      {"Complex Portal: stoichiometry, isoform, chain, nested complex, ligand, RNA, set",
       {kData + "complexportal.tsv"},
       "CPX-1 P12345 Q99999 P67890\nCPX-2 Q99999 P67890\nCPX-3 Q11111 Q22222\n",
       "complexes: 3 read, 3 kept\n"
       "members: 7 read; left out: 2 molecules that are not proteins, 1 molecule sets\n"
       "nested complexes replaced by their members: 1\n"},
      {"Complex Portal: every member of a set, one taxon",
       {"--sets", "all", "--organism", "9606", kData + "complexportal.tsv"},
       "CPX-1 P12345 Q99999 P67890 P11111 P22222 P33333\n"
       "CPX-2 Q99999 P67890 P11111 P22222 P33333\n",
       "complexes: 3 read, 2 kept; left out: 1 of another organism\n"
       "members: 11 read; left out: 2 molecules that are not proteins\n"
       "nested complexes replaced by their members: 1\n"},
      {"hu.MAP 2: the most confident only",
       {"--max-confidence", "2", "--names", "uniprot", kData + "humap2.csv"},
       "HuMAP2_00000 Q9Y2X3 O00567\nHuMAP2_00002 P33333 P44444 P55555\n",
       "complexes: 3 read, 2 kept; left out: 1 above --max-confidence\nmembers: 5 read\n"},
      {"members: MCL clusters, the first token a member too",
       {"--from", "members", kData + "mcl.txt"},
       "C1 YAL001C YBR123C YDR362C\nC2 YGR047C YOR110W\n",
       "complexes: 2 read, 2 kept\nmembers: 5 read\n"},
      {"auto: a catalogue by its header, the others as their lines look, each said",
       {"--from", "auto", kData + "mcl.txt", kData + "humap2.csv"},
       "C1 YAL001C YBR123C YDR362C\nC2 YGR047C YOR110W\n"
       "HuMAP2_00000 NOP58 NOP56\nHuMAP2_00001 AAA BBB\nHuMAP2_00002 CCC DDD EEE\n",
       "File " + kData +
           "mcl.txt read as members (members only)\n"
           "complexes: 5 read, 5 kept\nmembers: 12 read\n"},
      {"rows: a complex's rows apart, columns by header name, blanks in labels",
       {"--from", "rows", "--complex-column", "Complex", "--member-column", "ORF",
        kData + "cyc_rows.tsv"},
       "19/22S_regulator YKL145W YDL007W YFR004W\n20S_proteasome YGR253C YER012W\n",
       "complexes: 2 read, 2 kept\nmembers: 5 read\n"},
      {"size limits and repeated member sets",
       {"--from", "counted", "--min-size", "2", "--max-size", "3", "--dedup",
        kData + "counted.txt"},
       "a A B\nc B C D\n",
       ""},
  };
  // EXPECT rather than ASSERT in this loop, so one failing layout does not hide the results of
  // those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    Result r = Complexes(d, c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

// A catalogue through a pipe: its header tells the layout without a second
// pass, and the complexes are those of the file; an empty pipe has no header.
TEST(PrepareComplexes, CatalogueThroughAPipe) {
  struct Case {
    std::string file;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"corum3.txt", {}},
      {"corum5.txt", {"--names", "entrez"}},  // a quoted cell over two lines
      {"complexportal.tsv", {}},
      {"humap2.csv", {"--names", "uniprot"}},
      {"corum3.txt", {"--from", "corum"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir d;
    std::vector<std::string> args = c.args;
    args.push_back(kData + c.file);
    // The run on the plain file is the reference for the piped one. If it fails there is nothing
    // to compare with, hence the ASSERT that follows.
    const Result file = Complexes(d, args);
    ASSERT_EQ(file.status, 0) << file.err;
    // The path was pushed last, so back() is the file name whatever options precede it. The
    // subcommand goes in only now, since Complexes() above adds its own.
    args.back() = "/dev/stdin";
    args.insert(args.begin(), "complexes");
    // The parentheses make the pipe and the error redirection apply to the whole command line, not
    // just to one command in it. The "err" file of the first run is overwritten here, which does
    // no harm because file.err is already a copy.
    RunResult piped = RunShell("cat " + ShellQuote(kData + c.file) + " | (" +
                               CommandLine(d.path(), "exec", CXEVAL_PREPARE_BINARY, args) + ") 2>" +
                               ShellQuote(d / "err"));
    EXPECT_EQ(piped.status, 0) << d.Read("err");
    EXPECT_EQ(piped.out, file.out);
    // Summaries must match to the byte, so they may not depend on whether the input was called by
    // its path or /dev/stdin.
    EXPECT_EQ(d.Read("err"), file.err);
  }
  TempDir d;
  for (const char* from : {"corum", "complexportal", "humap"}) {
    // The shell's `:` writes nothing, so the reader meets the end of input at once. Naming the
    // layout with --from does not spare it the header line.
    RunResult r = RunShell(": | (" +
                           CommandLine(d.path(), "exec", CXEVAL_PREPARE_BINARY,
                                       {"complexes", "--from", from, "/dev/stdin"}) +
                           ") 2>" + ShellQuote(d / "err"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(d.Read("err"), "Error: no header line in file /dev/stdin\n");
  }
}

// A complex held twice at every level of a nesting 25 deep: each member once,
// and memory for the members only (ulimit -v), not for 2^24 copies of them.
TEST(PrepareComplexes, DeepNestingExpandsEachComplexOnce) {
  TempDir d;
  // Just the columns this test fills, in the order of the rows below: accession, name, aliases,
  // taxon, molecules.
  std::string file =
      "#Complex ac\tRecommended name\tAliases for complex\tTaxonomy identifier\t"
      "Identifiers (and stoichiometry) of molecules in complex\n";
  std::string want;
  // The buffer of 16 is ample: the longest results are six characters, such as "CPX-25" or
  // "P00025".
  auto name = [](const char* format, int k) {
    char a[16];
    std::snprintf(a, sizeof a, format, k);
    return std::string(a);
  };
  for (int k = 1; k <= 25; ++k) {
    const std::string next = name("CPX-%d", k + 1);
    file += name("CPX-%d", k) + "\tc\t-\t9606\t";
    // CPX-1 becomes "CPX-2(1)|CPX-2(2)|P00001(1)". Each reference points to a complex on a later
    // line, so expansion cannot work from the rows read so far. CPX-25 holds its protein alone and
    // ends the chain, so the name CPX-26 is never written.
    if (k < 25) file += next + "(1)|" + next + "(2)|";
    file += name("P%05d", k) + "(1)\n";
    want += name("CPX-%d", k);
    // Nested complexes stand before the complex's own protein, so the deepest protein comes first:
    // CPX-24 gives "CPX-24 P00025 P00024". Expanding both references each time would put P00025
    // into CPX-1 2^24 times.
    for (int j = 25; j >= k; --j) want.append(" ").append(name("P%05d", j));
    want += "\n";
  }
  d.Write("nested.tsv", file);
#ifdef CXEVAL_SANITIZED
  const char* limit = "exec";  // the sanitizer cannot map its shadow under ulimit -v
#else
  // The shell counts this limit in units of 1024 bytes, so it is about 390 MiB of address space.
  // It is set in the shell and stays in force for the binary that exec puts in its place.
  const char* limit = "ulimit -v 400000; exec";
#endif
  // RunBinary() always uses a plain "exec", so the command is built here to carry the limit. The
  // summary is not of interest and is dropped.
  RunResult r =
      RunShell(CommandLine(d.path(), limit, CXEVAL_PREPARE_BINARY, {"complexes", "nested.tsv"}) +
               " 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, want);
}

TEST(PrepareComplexes, BadInputWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    // In these cases 2 goes with options that do not fit the layout given by --from, 1 with
    // trouble that shows only once the files are read.
    int status;
    std::string err;
  };
  const std::string cp = kData + "complexportal_cycle.tsv";
  const Case cases[] = {
      {{cp},
       1,
       "Error: complex CPX-8 contains itself (CPX-8 > CPX-9 > CPX-8) in file " + cp + " line 2\n"},
      {{"--from", "counted", kData + "counted_lie.txt"},
       1,
       "Error: a count of 3 members but 2 after it in file " + kData + "counted_lie.txt line 2\n"},
      {{kData + "counted_lie.txt"},
       1,
       "Error: file " + kData +
           "counted_lie.txt does not start with the header of a catalogue (corum, "
           "complexportal, humap); give --from: every line's second field is a number, the "
           "members after it: --from counted?\n"},
      {{kData + "mcl.txt"},
       1,
       "Error: file " + kData +
           "mcl.txt does not start with the header of a catalogue (corum, complexportal, "
           "humap); give --from: the first field of a line looks like its other members: "
           "--from members?\n"},
      {{"--from", "rows", "--complex-column", "Complex", "--member-column", "Gene",
        kData + "cyc_rows.tsv"},
       1,
       "Error: no column \"Gene\" in file " + kData + "cyc_rows.tsv line 1\n"},
      {{"--names", "entrez", kData + "corum3.txt", kData + "humap2.csv"},
       1,
       "Error: file " + kData + "humap2.csv has no Entrez ids (--names uniprot or symbol)\n"},
      {{"--from", "members", "--organism", "9606", kData + "mcl.txt"},
       2,
       "Error: --organism goes with the catalogues (corum, complexportal) (see cxeval-prepare "
       "complexes --help)\n"},
      {{"--from", "humap", "--organism", "human", kData + "humap2.csv"},
       2,
       "Error: --organism goes with the catalogues (corum, complexportal) (see cxeval-prepare "
       "complexes --help)\n"},
      {{"--from", "go", kData + "mcl.txt"},
       2,
       "Error: --from go reads -g and -a, not " + kData +
           "mcl.txt (see cxeval-prepare complexes --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    TempDir d;
    std::vector<std::string> args = c.args;
    // The output option comes after the input files, so options must be accepted behind positional
    // arguments too.
    args.insert(args.end(), {"-o", "out.txt"});
    Result r = Complexes(d, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // A failed run must not leave even an empty or partial output file, which a later step could
    // take for a result.
    EXPECT_FALSE(d.Exists("out.txt"));
  }
}

TEST(PrepareComplexes, NamesMapped) {
  TempDir d;
  // One accession with two targets, one with none; names compared folded.
  d.Write("map.tsv", "# from to\np41182\tBCL6\nP56524\tHDAC4\nP56524\tHDAC4B\nP38398 BRCA1\n");
  // "p41182" in the map matches P41182, P56524 brings both of its names, and the P38398 line is
  // split at a blank instead of a tab. Q99728 has no entry, so complex 13 keeps BRCA1 alone;
  // complex 11 has no mapped member and is dropped.
  Result r = Complexes(d, {"--names", "uniprot", "--map", "map.tsv", kData + "corum3.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 BCL6 HDAC4 HDAC4B\n13 BRCA1\n");
  // Three different accessions map, but the repeated subunit is one of them and counts again,
  // which gives 4 mapped; with 3 unmapped that makes the 7 read.
  EXPECT_EQ(r.err,
            "complexes: 3 read, 2 kept; left out: 1 without members\n"
            "members: 7 read, 4 mapped (1 to several names), 3 unmapped; left out: 1 repeats "
            "within a complex\n"
            "unmapped: Q8K3P5, Q9JKY0, Q99728\n");

  // GAF column 2 to the first synonym of column 11 (ORF names).
  auto row = [](const char* id, const char* symbol, const char* synonyms) {
    // Seventeen tab-separated columns, with the accession in column 2 and the synonyms in column
    // 11. A tab more or less before `synonyms` would make --map-to 11 read another column.
    return std::string("DB\t") + id + "\t" + symbol + "\tenables\tGO:0000001\tref\tIDA\t\tF\t\t" +
           synonyms + "\tprotein\ttaxon:559292\t20220101\tDB\t\t\n";
  };
  // P41182 takes "YAL001C", the part before the bar. P38398 has an empty synonym column and so no
  // target, which leaves complex 13 without members and only complex 1 in the output.
  d.Write("yeast.gaf", Gzip("!gaf-version: 2.2\n" + row("P41182", "ABC1", "YAL001C|abc1") +
                            row("P56524", "DEF2", "YBR123C") + row("P38398", "GHI3", "")));
  r = Complexes(d, {"--names", "uniprot", "--map-gaf", "yeast.gaf", "--map-to", "11",
                    kData + "corum3.txt", "-o", "out.txt.gz"});
  EXPECT_EQ(r.status, 0) << r.err;
  // gzip -dc refuses data that is not compressed, so this also checks that the ".gz" ending of the
  // -o name makes the output compressed.
  RunResult z = RunShell("gzip -dc " + ShellQuote(d / "out.txt.gz"));
  EXPECT_EQ(z.out, "1 YAL001C YBR123C\n");

  // A compressed catalogue that starts with a byte-order mark is recognised.
  d.Write("h.csv.gz", Gzip("\xEF\xBB\xBF" + TempDir::ReadFile(kData + "humap2.csv")));
  r = Complexes(d, {"h.csv.gz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "HuMAP2_00000 NOP58 NOP56\nHuMAP2_00001 AAA BBB\nHuMAP2_00002 CCC DDD EEE\n");
}

TEST(PrepareComplexes, GoComplexes) {
  TempDir d;
  // GO:0032991 <- GO:0000010 (is_a) <- GO:0000011 (part_of); GO:0000020 is
  // no complex. Genes named by their first synonym.
  d.Write("go.obo",
          "format-version: 1.2\n\n"
          "[Term]\nid: GO:0005575\nnamespace: cellular_component\n\n"
          "[Term]\nid: GO:0032991\nnamespace: cellular_component\nis_a: GO:0005575\n\n"
          "[Term]\nid: GO:0000010\nnamespace: cellular_component\nis_a: GO:0032991\n\n"
          "[Term]\nid: GO:0000011\nnamespace: cellular_component\n"
          "relationship: part_of GO:0000010\n\n"
          "[Term]\nid: GO:0000020\nnamespace: cellular_component\nis_a: GO:0005575\n");
  auto row = [](const std::string& gene, const char* term, const char* qualifier = "part_of") {
    return "DB\tid" + gene + "\t" + gene + "\t" + qualifier + "\t" + term +
           "\tref\tIDA\t\tC\t\tORF_" + gene + "|x\tprotein\ttaxon:1\t20220101\tDB\t\t\n";
  };
  // Genes are annotated in the order d, b, a, c, so the sorted output below cannot come from file
  // order. Gene e is negated and f sits on a term outside the complexes; neither may appear.
  d.Write("a.gaf", "!gaf-version: 2.2\n" + row("d", "GO:0000011") + row("b", "GO:0000010") +
                       row("a", "GO:0000011") + row("c", "GO:0000010") +
                       row("e", "GO:0000010", "NOT|part_of") + row("f", "GO:0000020"));
  Result r = Complexes(d, {"--from", "go", "-g", "go.obo", "-a", "a.gaf", "--min-genes", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // GO:0000010 gets b and c directly, and a and d from GO:0000011 over the part_of edge. The root
  // GO:0032991 is not listed itself.
  EXPECT_EQ(r.out, "GO:0000010 a b c d\nGO:0000011 a d\n");
  r = Complexes(d, {"--from", "go", "-g", "go.obo", "-a", "a.gaf", "--id-column", "11"});
  // Without --min-genes the two genes of GO:0000011 are too few, so only the term with four
  // remains.
  EXPECT_EQ(r.out, "GO:0000010 ORF_a ORF_b ORF_c ORF_d\n");
  EXPECT_NE(r.err.find("complexes: 2 read, 1 kept; left out: 1 outside --min-genes/--max-genes\n"),
            std::string::npos)
      << r.err;

  // The same first synonyms in the term file.
  r = RunBinary(
      d, CXEVAL_PREPARE_BINARY,
      {"terms", "-g", "go.obo", "-a", "a.gaf", "--id-column", "11", "--direct", "--all-terms"});
  // With --direct nothing moves up the graph, so GO:0000010 has b and c only, and --all-terms
  // brings in GO:0000020, which the complexes leave out.
  EXPECT_EQ(r.out, "GO:0000010,ORF_b,ORF_c\nGO:0000011,ORF_a,ORF_d\nGO:0000020,ORF_f\n");
}

// A catalogue converted and compared gives what the same complexes typed by
// hand give.
TEST(PrepareComplexes, ConvertedMatchesTypedByHand) {
  TempDir d;
  Result c = Complexes(d, {kData + "complexportal.tsv", "--sets", "all", "-o", "ref.txt"});
  ASSERT_EQ(c.status, 0) << c.err;
  d.Write("typed.txt",
          "CPX-1 P12345 Q99999 P67890 P11111 P22222 P33333\n"
          "CPX-2 Q99999 P67890 P11111 P22222 P33333\n"
          "CPX-3 Q11111 Q22222\n");
  // The predictions cover differing letter case, a group that spans two references (p2) and a name
  // that is in none (X).
  d.Write("pred.txt", "p1 p12345 q99999 p67890\np2 P11111 P22222 Q11111\np3 Q22222 X\n");
  Result converted = RunBinary(d, CXEVAL_MATCH_BINARY, {"-o", "a.tsv", "pred.txt", "ref.txt"});
  Result typed = RunBinary(d, CXEVAL_MATCH_BINARY, {"-o", "b.tsv", "pred.txt", "typed.txt"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.out, typed.out);
  EXPECT_EQ(d.Read("a.tsv"), d.Read("b.tsv"));
  // Two runs that read no references at all would agree as well; the count of 3 rules that out.
  EXPECT_NE(converted.out.find("references\t3\n"), std::string::npos);
}

}  // namespace
}  // namespace cxeval::test
