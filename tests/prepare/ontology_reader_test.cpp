// OBO and GAF readers on small hand-made files, and once on the real GO
// release when it is at hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/reader.h"
#include "gzip.h"
#include "harness.h"
#include "ontology/gaf.h"
#include "ontology/obo.h"

namespace cxeval {
namespace {

using test::TempDir;

// Parents of a term as "GO:x/rel" strings, in stanza order.
std::vector<std::string> Parents(const Ontology& go, const std::string& id) {
  std::vector<std::string> out;
  // Signed, because Find() answers -1 for an id it does not know.
  int64_t t = go.Find(id);
  // A marker rather than an empty list, so an unknown id cannot pass for a term without parents.
  if (t < 0) return {"<absent>"};
  // Edges of all terms lie in one array; those of term t run from parent_begin[t] up to, not
  // including, parent_begin[t + 1]. A term without parents has equal bounds.
  for (uint32_t i = go.parent_begin[t]; i < go.parent_begin[t + 1]; ++i) {
    // The relation is printed as its enum value, so expectations below depend on the order of the
    // enumerators: is_a 0, part_of 1, regulates 2, positively_regulates 3, negatively_regulates 4,
    // others such as occurs_in 5.
    out.push_back(go.ids[go.parents[i].term] + "/" +
                  std::to_string(static_cast<int>(go.parents[i].rel)));
  }
  return out;
}

// Gives one entry per edge, so a child linked by two relations is listed twice. The id must be one
// the ontology holds, as the index is used directly.
std::vector<std::string> Children(const Ontology& go, const std::string& id) {
  std::vector<std::string> out;
  int64_t t = go.Find(id);
  for (uint32_t i = go.child_begin[t]; i < go.child_begin[t + 1]; ++i) {
    out.push_back(go.ids[go.children[i].term]);
  }
  return out;
}

// Header, a [Typedef] stanza, a parent defined after its child, each relation
// type, comments and modifiers after ids, an alt_id, an obsolete term whose
// parent line is ignored, CRLF line ends on one stanza.
const char* kObo =
    "format-version: 1.2\n"
    "ontology: go\n"
    "\n"
    "[Term]\n"
    "id: GO:0000003\n"
    "name: child\n"
    "namespace: biological_process\n"
    "alt_id: GO:0000099\n"
    "is_a: GO:0000001 ! root\n"
    "relationship: part_of GO:0000002 {source=x} ! whole\n"
    "relationship: regulates GO:0000002\n"
    "relationship: negatively_regulates GO:0000002\n"
    "relationship: positively_regulates GO:0000002\n"
    "relationship: occurs_in GO:0000001\n"
    "\n"
    "[Typedef]\n"
    "id: part_of\n"
    "is_a: GO:4242424 ! never a term\n"
    "\n"
    "[Term]\r\n"
    "id: GO:0000001\r\n"
    "namespace: biological_process\r\n"
    "is_a: all ! all\r\n"
    "\r\n"
    "[Term]\n"
    "id: GO:0000002\n"
    "namespace: cellular_component\n"
    "is_a: GO:0000001\n"
    "\n"
    "[Term]\n"
    "id: GO:0000004\n"
    "namespace: molecular_function\n"
    "alt_id: GO:0000098\n"
    "is_obsolete: true\n"
    "is_a: GO:0000001\n";

TEST(OboReader, TermsEdgesAltIdsAndObsoleteTerms) {
  TempDir d;
  // The same text once plain behind a byte-order mark and once compressed; both must give the same
  // ontology.
  for (const std::string& content : {std::string("\xEF\xBB\xBF") + kObo, test::Gzip(kObo)}) {
    // With blocks of 3 bytes, ids, tags and CRLF pairs are split between reads, which a block of
    // 64 KiB holding the whole file would never show.
    for (size_t block : {size_t{1} << 16, size_t{3}}) {
      size_t saved = ByteReader::DefaultBlock();
      ByteReader::SetDefaultBlock(block);
      Ontology go;
      std::string error;
      bool ok = ReadOntology(d.Write("go.obo", content).c_str(), go, error);
      // The block size is shared by all readers. It is put back before the ASSERT, which would
      // otherwise leave the function with 3-byte blocks set for later tests.
      ByteReader::SetDefaultBlock(saved);
      // Success also shows that "is_a: all" and the parent in the [Typedef] stanza were not looked
      // up as terms; either would be an undefined parent.
      ASSERT_TRUE(ok) << error;
      // Terms are numbered in stanza order, not sorted by id, and the obsolete one keeps its
      // place. The indices expected from Find() further down rest on this.
      EXPECT_EQ(go.ids,
                (std::vector<std::string>{"GO:0000003", "GO:0000001", "GO:0000002", "GO:0000004"}));
      EXPECT_EQ(go.aspect,
                (std::vector<Aspect>{Aspect::kBP, Aspect::kBP, Aspect::kCC, Aspect::kMF}));
      EXPECT_EQ(go.obsolete, (std::vector<uint8_t>{0, 0, 0, 1}));
      EXPECT_EQ(go.obsolete_count, 1u);
      // Edges keep the order of their lines, several relations to one parent stay separate, and
      // the trailing modifiers and comments are cut off. The 4 before the 3 is the file's order of
      // negatively_regulates and positively_regulates.
      EXPECT_EQ(Parents(go, "GO:0000003"),
                (std::vector<std::string>{"GO:0000001/0", "GO:0000002/1", "GO:0000002/2",
                                          "GO:0000002/4", "GO:0000002/3", "GO:0000001/5"}));
      EXPECT_EQ(Parents(go, "GO:0000002"), (std::vector<std::string>{"GO:0000001/0"}));
      EXPECT_EQ(Parents(go, "GO:0000004"), std::vector<std::string>{});
      // GO:0000003 appears twice, for is_a and for occurs_in. The obsolete GO:0000004 is absent
      // because its is_a line made no edge.
      EXPECT_EQ(Children(go, "GO:0000001"),
                (std::vector<std::string>{"GO:0000003", "GO:0000003", "GO:0000002"}));
      EXPECT_EQ(go.Find("GO:0000099"), 0);
      EXPECT_EQ(go.Find("GO:0000098"), 3);
      EXPECT_EQ(go.Find("GO:4242424"), -1);
      EXPECT_EQ(go.Find("part_of"), -1);
      std::vector<uint32_t> order = TopologicalOrder(go);
      ASSERT_EQ(order.size(), go.size());
      // Inverts the order: pos[t] is the place of term t. Each parent must come before its
      // children, whichever relation links them.
      std::vector<size_t> pos(go.size());
      for (size_t i = 0; i < order.size(); ++i) pos[order[i]] = i;
      for (uint32_t t = 0; t < go.size(); ++t) {
        for (uint32_t i = go.parent_begin[t]; i < go.parent_begin[t + 1]; ++i) {
          EXPECT_LT(pos[go.parents[i].term], pos[t]);
        }
      }
    }
  }
}

TEST(OboReader, MalformedFilesNameTheFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // with FILE standing for the path
  };
  const std::string a = "[Term]\nid: GO:1\n";
  // Errors tied to one line name that line; a stanza without an id is reported at its opening
  // line. A cycle belongs to no single line, so its message gives the path from child to parent
  // until the first term returns. GO:2 in the cycle case only hangs below the loop and is not part
  // of the path.
  const Case cases[] = {
      {"undefined parent", a + "\n[Term]\nid: GO:2\nis_a: GO:1\nis_a: GO:9 ! gone\n",
       "Error: undefined parent GO:9 in file FILE line 7"},
      {"undefined relationship target", a + "relationship: part_of GO:7\n",
       "Error: undefined parent GO:7 in file FILE line 3"},
      {"duplicate id", a + "\n[Term]\nid: GO:1\n", "Error: duplicate id GO:1 in file FILE line 5"},
      {"alt_id reusing an id", a + "\n[Term]\nid: GO:2\nalt_id: GO:1\n",
       "Error: duplicate id GO:1 in file FILE line 6"},
      {"two ids in a stanza", "[Term]\nid: GO:1\nid: GO:2\n",
       "Error: second id in one [Term] stanza in file FILE line 3"},
      {"stanza without id", a + "\n[Term]\nname: nothing\n[Term]\nid: GO:3\n",
       "Error: [Term] stanza without id in file FILE line 4"},
      {"cycle", a + "is_a: GO:3\n[Term]\nid: GO:2\nis_a: GO:1\n[Term]\nid: GO:3\nis_a: GO:1\n",
       "Error: cycle of parent edges GO:1 -> GO:3 -> GO:1 in file FILE"},
      {"self loop", "[Term]\nid: GO:0\n[Term]\nid: GO:5\nis_a: GO:0\nis_a: GO:5\n",
       "Error: cycle of parent edges GO:5 -> GO:5 in file FILE"},
  };
  TempDir d;
  for (const Case& c : cases) {
    std::string path = d.Write("bad.obo", c.text);
    Ontology go;
    std::string error;
    EXPECT_FALSE(ReadOntology(path.c_str(), go, error)) << c.name;
    std::string want = c.error;
    // Each expected text must contain FILE; otherwise find() gives npos and replace() throws.
    want.replace(want.find("FILE"), 4, path);
    EXPECT_EQ(error, want) << c.name;
  }
  Ontology go;
  std::string error;
  std::string missing = d / "missing.obo";
  EXPECT_FALSE(ReadOntology(missing.c_str(), go, error));
  EXPECT_EQ(error, "Error: cannot open file " + missing + " for read");
}

// A full go.obo: has_part closes a cycle with part_of, occurs_in names a term
// of another ontology. Neither is checked unless followed.
TEST(OboReader, OnlyTheRelationsFollowedAreKeptAndChecked) {
  TempDir d;
  std::string path = d.Write("go.obo",
                             "[Term]\nid: GO:1\n"
                             "[Term]\nid: GO:2\nis_a: GO:1\nrelationship: has_part GO:3\n"
                             "relationship: occurs_in CL:0000000\n"
                             "[Term]\nid: GO:3\nis_a: GO:1\nrelationship: part_of GO:2\n"
                             "relationship: regulates GO:1\n");
  const uint32_t is_a = RelationBit(Relation::kIsA), part_of = RelationBit(Relation::kPartOf);
  struct Case {
    // A set of relations, one bit for each; edges whose bit is not set are neither stored nor
    // checked.
    uint32_t follow;
    std::string error;
    std::vector<std::string> parents_of_3;
  };
  // All rows read the same file and differ only in the mask. GO:3 has three edges, and each mask
  // keeps its share of them; a mask of 0 still reads all three terms, just without edges. With
  // every relation followed, both the unknown CL:0000000 and the cycle of GO:2 and GO:3 are in
  // play, and the undefined parent is what gets reported.
  const Case cases[] = {
      {is_a | part_of, "", {"GO:1/0", "GO:2/1"}},
      {kAllRelations & ~RelationBit(Relation::kOther), "", {"GO:1/0", "GO:2/1", "GO:1/2"}},
      {is_a, "", {"GO:1/0"}},
      {0, "", {}},
      {kAllRelations, "Error: undefined parent CL:0000000 in file " + path + " line 7", {}},
  };
  for (const Case& c : cases) {
    Ontology go;
    std::string error;
    EXPECT_EQ(ReadOntology(path.c_str(), go, error, c.follow), c.error.empty()) << c.follow;
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(Parents(go, "GO:3"), c.parents_of_3) << c.follow;
      EXPECT_EQ(TopologicalOrder(go).size(), 3u);
    }
  }
  // The same path without the occurs_in line, so that following everything gets as far as the
  // cycle check.
  d.Write("go.obo",
          "[Term]\nid: GO:1\n[Term]\nid: GO:2\nrelationship: has_part GO:3\n"
          "[Term]\nid: GO:3\nrelationship: part_of GO:2\n");
  Ontology go;
  std::string error;
  EXPECT_TRUE(ReadOntology(path.c_str(), go, error, is_a | part_of)) << error;
  // Without a mask all relations are followed: has_part leads from GO:2 to GO:3 and part_of leads
  // back.
  EXPECT_FALSE(ReadOntology(path.c_str(), go, error));
  EXPECT_EQ(error, "Error: cycle of parent edges GO:2 -> GO:3 -> GO:2 in file " + path);
}

// The sum over each term and its descendants, each once, by a walk per term.
std::vector<uint64_t> WalkedSums(const Ontology& go, const std::vector<uint64_t>& weight,
                                 uint32_t follow) {
  std::vector<uint64_t> sum(go.size(), 0);
  for (uint32_t t = 0; t < go.size(); ++t) {
    // Cleared for every start term, which costs time quadratic in the number of terms but leaves
    // nothing shared between walks that could hide a mistake in the faster code.
    std::vector<uint8_t> seen(go.size(), 0);
    std::vector<uint32_t> stack{t};
    // Marked when pushed, not when popped, so a term reachable along two paths enters the stack
    // once. In a diamond the bottom term's weight is added once to the top's sum, not twice.
    seen[t] = 1;
    while (!stack.empty()) {
      uint32_t c = stack.back();
      stack.pop_back();
      // The start term is the first one popped, so its own weight is part of its sum.
      sum[t] += weight[c];
      for (uint32_t i = go.child_begin[c]; i < go.child_begin[c + 1]; ++i) {
        const GoEdge& e = go.children[i];
        // The comma joins marking and pushing into one statement, so both depend on the condition.
        if ((follow & RelationBit(e.rel)) && !seen[e.term])
          seen[e.term] = 1, stack.push_back(e.term);
      }
    }
  }
  return sum;
}

// Random DAGs, from a forest to dense ones, with several relations and
// repeated edges: the sums (in one chunk, and in chunks of 64 columns) and
// the closure's sets both ways are the walked ones.
TEST(DescendantSums, EqualWalkedSumsOnRandomGraphs) {
  // A fixed seed repeats the same sequence on every run, so a reported round can be reached again.
  std::mt19937 rng(25);
  TempDir d;
  const char* kRel[] = {"is_a", "part_of", "regulates", "has_part"};
  for (int round = 0; round < 200; ++round) {
    int n = 1 + static_cast<int>(rng() % 60);
    // Up to 4 parents a term; 0 gives a graph without edges.
    int max_parents = static_cast<int>(rng() % 5);
    // Terms in a shuffled file order; parents always earlier in `rank`.
    std::vector<int> rank(n);
    for (int i = 0; i < n; ++i) rank[i] = i;
    std::shuffle(rank.begin(), rank.end(), rng);
    std::string obo;
    for (int i = 0; i < n; ++i) {
      obo += "[Term]\nid: T" + std::to_string(rank[i]) + "\n";
      // T0 has no lower number to choose from, so it is a root; going on would also take a
      // remainder by zero below.
      if (rank[i] == 0) continue;
      int parents = static_cast<int>(rng() % (max_parents + 1));
      for (int k = 0; k < parents; ++k) {
        // Index into kRel. 0 is written as an "is_a:" line, the others as "relationship:" followed
        // by the name.
        int r = static_cast<int>(rng() % 4);
        obo.append(r == 0 ? "is_a:" : "relationship: ").append(r == 0 ? "" : kRel[r]);
        // The parent's number is always below the term's own, so no cycle can arise. Draws may
        // repeat, which produces the doubled edges, and the shuffle puts many parents after their
        // children in the file.
        obo.append(" T").append(std::to_string(rng() % rank[i])).append("\n");
      }
    }
    Ontology go;
    std::string error;
    ASSERT_TRUE(ReadOntology(d.Write("r.obo", obo).c_str(), go, error)) << error;
    std::vector<uint64_t> weight(go.size());
    // About a third of the weights are zero, to cover terms that add nothing to a sum.
    for (auto& w : weight) w = rng() % 3 == 0 ? 0 : rng() % 1000;
    for (uint32_t follow : {kAllRelations, RelationBit(Relation::kIsA),
                            RelationBit(Relation::kIsA) | RelationBit(Relation::kPartOf)}) {
      const std::vector<uint64_t> walked = WalkedSums(go, weight, follow);
      ASSERT_EQ(DescendantSums(go, weight, follow), walked)
          << "round " << round << " follow " << follow << "\n"
          << obo;
      // One word a row: chunks of 64 columns.
      ASSERT_EQ(DescendantSums(go, weight, follow, 8 * go.size()), walked) << "round " << round;
      // The sets both ways, three columns a term (t, t + n, t + 2n) in
      // chunks of 64, against walks down and up.
      const uint32_t size = static_cast<uint32_t>(go.size());
      // begin[0] stays 0 and begin[t + 1] is set after the columns of t are added, so the columns
      // of t are own[begin[t]] up to own[begin[t + 1]].
      std::vector<uint64_t> begin(size + 1);
      std::vector<uint32_t> own;
      for (uint32_t t = 0; t < size; ++t) {
        // With 50 terms, t = 3 owns the columns 3, 53 and 103. The first two fall into the chunk
        // of columns 0 to 63 and the last into the next, so the sets of one term are spread over
        // chunks.
        for (uint32_t k = 0; k < 3; ++k) own.push_back(t + k * size);
        begin[t + 1] = own.size();
      }
      for (Toward toward : {Toward::kDescendants, Toward::kAncestors}) {
        std::vector<std::vector<uint32_t>> got(size);
        uint64_t first = 0;
        size_t words = 0;
        ClosureCalls calls;
        // Records where the chunk starts and how many words a row has. It has to run before the
        // rows of that chunk are visited, as `visit` reads both values.
        calls.chunk = [&](uint64_t f, size_t w) { first = f, words = w; };
        // Bit b of word i stands for column first + 64 * i + b: in the chunk that starts at 64,
        // bit 39 of word 0 is column 103. Appending keeps got[t] ascending only if the chunks
        // arrive in ascending order, and the comparison below relies on that.
        calls.visit = [&](uint32_t t, const uint64_t* row) {
          for (size_t i = 0; i < words; ++i)
            for (uint32_t b = 0; b < 64; ++b)
              if ((row[i] >> b) & 1) got[t].push_back(static_cast<uint32_t>(first + 64 * i + b));
        };
        // There are up to 3 * 60 = 180 columns, so up to three chunks of 64.
        ForEachClosureBits(go, follow, toward, 3 * size, begin, own, calls, 8 * go.size());
        const bool down = toward == Toward::kDescendants;
        for (uint32_t t = 0; t < size; ++t) {
          std::vector<uint8_t> seen(size, 0);
          std::vector<uint32_t> stack{t}, want;
          seen[t] = 1;
          while (!stack.empty()) {
            uint32_t c = stack.back();
            stack.pop_back();
            // The same walk serves both directions; only the edge arrays differ, and they are
            // bound by reference, not copied.
            const auto& edge_begin = down ? go.child_begin : go.parent_begin;
            const auto& edges = down ? go.children : go.parents;
            for (uint32_t i = edge_begin[c]; i < edge_begin[c + 1]; ++i)
              if ((follow & RelationBit(edges[i].rel)) && !seen[edges[i].term])
                seen[edges[i].term] = 1, stack.push_back(edges[i].term);
          }
          // The block number k runs outside and the term inside, which yields ascending columns,
          // the order in which `got` was filled.
          for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t c = 0; c < size; ++c)
              if (seen[c]) want.push_back(c + k * size);
          ASSERT_EQ(got[t], want) << "round " << round << (down ? " below " : " above ") << t;
        }
      }
    }
  }
}

TEST(GafReader, FieldsCommentsQualifiersAndShortRows) {
  // Columns 6 to 17 of a row. The aspect is the fourth field here, "P" in column 9.
  const std::string rest = "\tref\tIDA\twith\tP\tname\tsyn\tprotein\ttaxon:9606\t20220101\tSRC\t\t";
  std::string text = std::string("\xEF\xBB\xBF") + "!gaf-version: 2.2\n" + "DB\t1\tAAA\tNOT\tGO:1" +
                     rest + "\r\n" + "\n" + "! comment\n" + "DB\t2\tBBB\tNOT|enables\tGO:2" + rest +
                     "\n" + "DB\t3\tCCC\tenables|NOTE\tGO:3" + rest + "\n" +
                     "DB\t4\tDDD\t\tGO:4\tref\tIEA\n" + "DB\t5\tEEE\t\tGO:5" + rest;
  TempDir d;
  for (const std::string& content : {text, test::Gzip(text)}) {
    GafReader r;
    ASSERT_TRUE(r.Open(d.Write("a.gaf", content).c_str()));
    GafRecord rec;
    ASSERT_EQ(r.Next(rec), ReadStatus::kRecord);
    // The header line is skipped but still counted, so line() is the position in the file and not
    // the number of the record.
    EXPECT_EQ(r.line(), 2u);
    EXPECT_EQ(rec.db_object_id, "1");
    EXPECT_EQ(rec.db_object_symbol, "AAA");
    EXPECT_EQ(rec.go_id, "GO:1");
    EXPECT_EQ(rec.evidence, "IDA");
    EXPECT_EQ(rec.aspect, "P");
    EXPECT_TRUE(rec.negated());
    ASSERT_EQ(r.Next(rec), ReadStatus::kRecord);
    EXPECT_EQ(r.line(), 5u);
    // NOT counts as one entry of a list separated by bars, here "NOT|enables".
    EXPECT_TRUE(rec.negated());
    ASSERT_EQ(r.Next(rec), ReadStatus::kRecord);
    // In "enables|NOTE" the entry merely begins with NOT, so whole entries must be compared.
    EXPECT_FALSE(rec.negated());
    // A row of 7 columns is reported and passed over; the next call goes on with the row after it,
    // so the caller decides whether to stop.
    EXPECT_EQ(r.Next(rec), ReadStatus::kMalformed);
    EXPECT_EQ(r.line(), 7u);
    ASSERT_EQ(r.Next(rec), ReadStatus::kRecord);  // the last row has no line end
    EXPECT_EQ(rec.db_object_symbol, "EEE");
    EXPECT_EQ(r.Next(rec), ReadStatus::kEnd);
  }
  // The first format version has rows of 9 columns and more.
  GafReader r;
  // Exactly 9 columns, the least a row may have here, with the aspect in the last one, directly
  // before the line end.
  ASSERT_TRUE(
      r.Open(d.Write("v1.gaf", "!gaf-version: 1.0\nDB\t1\tA\t\tGO:1\tr\tTAS\t\tC\n").c_str()));
  GafRecord rec;
  ASSERT_EQ(r.Next(rec), ReadStatus::kRecord);
  EXPECT_EQ(rec.aspect, "C");
  EXPECT_FALSE(r.Open((d / "missing.gaf").c_str()));
}

TEST(OboReader, RealRelease) {
  std::string path = std::string(CXEVAL_GO_DATA) + "/go-basic.obo.gz";
  // The release data is optional, so a checkout without it skips the test instead of failing.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not present";
  Ontology go;
  std::string error;
  ASSERT_TRUE(ReadOntology(path.c_str(), go, error)) << error;
  EXPECT_EQ(go.size(), 47468u);
  EXPECT_EQ(go.obsolete_count, 3910u);
  // The lookup table holds the terms' own ids and, on top of them, the 3450 alternative ones.
  EXPECT_EQ(go.lookup.size(), 47468u + 3450u);
  // The is_a lines, less three, plus 15655 relationship lines, 85713 edges in all.
  EXPECT_EQ(go.parents.size(), 70061u - 3 + 15655u);  // less the three roots' "is_a: all"
  EXPECT_EQ(go.Find("GO:0019952"), go.Find("GO:0000003"));
  EXPECT_EQ(go.aspect[go.Find("GO:0005634")], Aspect::kCC);
  // Every term gets a place in the order, which is possible only without a cycle among the edges.
  EXPECT_EQ(TopologicalOrder(go).size(), go.size());
  std::vector<uint64_t> weight(go.size());
  std::mt19937 rng(8);
  // About three quarters of the weights are zero, so most terms add nothing, and the sums are then
  // checked over all relations against the plain walk.
  for (auto& w : weight) w = rng() % 4 == 0 ? rng() % 100 : 0;
  EXPECT_EQ(DescendantSums(go, weight), WalkedSums(go, weight, kAllRelations));

  path = std::string(CXEVAL_GO_DATA) + "/gosemsim-dag.obo.gz";
  // Reads into the same object as before. The counts below hold only if the earlier contents are
  // replaced rather than added to.
  ASSERT_TRUE(ReadOntology(path.c_str(), go, error)) << error;
  EXPECT_EQ(go.size(), 44085u);
  EXPECT_EQ(go.parents.size(), 87436u);  // its edge lines
}

}  // namespace
}  // namespace cxeval
