// Writes a synthetic data set for the benchmarks, deterministically (fixed
// seed): the same scale always gives the same bytes.
//
//   cxeval_gen_data SCALE DIR
//   cxeval_gen_data wide DIR   (the large-proteome sets for "GO", see WriteWide)
//
// Scale 1 is the size of a human prediction: 20,000 proteins, 200,000
// complexes, 20,000,000 similarity triples, 40,000 terms with 3,000,000
// annotations, 20,000 localized proteins. Counts grow with the scale, except
// that the proteins of the complex file (and so of the similarity matrix) grow
// with its square root, so the matrix grows like the triples do. Below scale 1
// the term and localization files still cover every complex protein, with the
// annotations grown to match, so each protein keeps about 150 terms and a
// complex costs the same at every scale.
//
// Files: complexes.txt, ids.txt, gosim.txt, terms.txt, loc30.txt, loc3000.txt,
// and meta.txt with the counts the benchmark runner needs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gen_util.h"

namespace {

using namespace cxeval::bench;

// Heavy-tailed complex size: Pareto from 2, capped at 200.
uint32_t ComplexSize(Rng& rng) {
  double x = 2.0 / std::pow(rng.Unit(), 1.0 / 1.6);
  return static_cast<uint32_t>(std::min(200.0, std::floor(x)));
}

void WriteComplexes(const std::string& path, uint64_t lines, const std::vector<std::string>& names,
                    size_t proteins, uint64_t& members, uint64_t& largest) {
  Rng rng(1);
  Out out(path);
  uint64_t huge = std::max<uint64_t>(1, lines / 10000);  // a few of 500 to 2000 members
  members = largest = 0;
  std::string lower;
  for (uint64_t c = 0; c < lines; ++c) {
    uint32_t size = ComplexSize(rng);
    if (c % (lines / huge) == lines / huge / 2) size = 500 + rng.Below(1501);
    out.Put('C');
    out.PutUint(c + 1);
    for (uint32_t k = 0; k < size; ++k) {
      // Popular proteins turn up in more complexes.
      double u = rng.Unit();
      size_t p = std::min(proteins - 1, static_cast<size_t>(u * u * static_cast<double>(proteins)));
      out.Put(' ');
      if (rng.Below(200) == 0) {  // some predictors write lower case
        lower = names[p];
        for (char& ch : lower)
          if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        out.Put(lower);
      } else {
        out.Put(names[p]);
      }
    }
    out.Put('\n');
    members += size;
    largest = std::max<uint64_t>(largest, size);
  }
}

void WriteIds(const std::string& dir, const std::vector<std::string>& names, size_t proteins) {
  Out out(dir + "/ids.txt");
  for (size_t i = 0; i < proteins; ++i) {
    out.Put(names[i]);
    out.Put('\n');
  }
}

// All-pairs similarity file: each protein with itself, then random unordered
// pairs written in both orders, grouped by the first protein as real files are;
// about 1% of the pairs come twice with another value.
void WriteSimilarities(const std::string& path, uint64_t triples,
                       const std::vector<std::string>& names, size_t proteins) {
  Rng rng(2);
  uint64_t pairs = (triples - proteins) / 2;
  struct Pair {
    uint32_t a, b;
    uint16_t v;
  };
  std::vector<Pair> list(pairs);
  std::vector<uint64_t> start(proteins + 1, 0);
  for (uint64_t k = 0; k < pairs; ++k) {
    Pair p;
    if (k > 0 && rng.Below(100) == 0) {
      p = list[rng.Below(k)];
    } else {
      p.a = rng.Below(proteins);
      do p.b = rng.Below(proteins);
      while (p.b == p.a);
    }
    double u = rng.Unit();
    p.v = static_cast<uint16_t>(std::min(999.0, std::floor(u * u * 1000.0)));
    list[k] = p;
    ++start[p.a + 1];
    ++start[p.b + 1];
  }
  for (size_t i = 0; i < proteins; ++i) start[i + 1] += start[i];
  struct Partner {
    uint32_t b;
    uint16_t v;
  };
  std::vector<Partner> partners(2 * pairs);
  std::vector<uint64_t> fill(start.begin(), start.end() - 1);
  for (const Pair& p : list) {
    partners[fill[p.a]++] = {p.b, p.v};
    partners[fill[p.b]++] = {p.a, p.v};
  }
  std::vector<Pair>().swap(list);
  Out out(path);
  for (size_t a = 0; a < proteins; ++a) {
    out.Put(names[a]);
    out.Put(' ');
    out.Put(names[a]);
    out.Put(" 1.000\n", 7);
    for (uint64_t k = start[a]; k < start[a + 1]; ++k) {
      out.Put(names[a]);
      out.Put(' ');
      out.Put(names[partners[k].b]);
      out.Put(' ');
      out.PutMilli(partners[k].v);
      out.Put('\n');
    }
  }
  // An odd remainder keeps the triple count exact.
  for (uint64_t k = proteins + 2 * pairs; k < triples; ++k) {
    out.Put(names[0]);
    out.Put(' ');
    out.Put(names[0]);
    out.Put(" 1.000\n", 7);
  }
}

// Term file: heavy-tailed term sizes summing to the annotation count; every
// tenth protein has no term. Members of a term are distinct, in random order.
void WriteTerms(const std::string& dir, double scale, const std::vector<std::string>& names,
                size_t proteins, uint64_t& terms_out, uint64_t& annotations_out) {
  Rng rng(3);
  uint64_t terms = static_cast<uint64_t>(std::llround(40000 * scale));
  uint64_t annotations = static_cast<uint64_t>(std::llround(
      3000000 * scale * std::max(1.0, static_cast<double>(proteins) / (20000 * scale))));
  std::vector<uint32_t> pool;
  for (size_t i = 0; i < proteins; ++i)
    if (i % 10 != 9) pool.push_back(static_cast<uint32_t>(i));
  std::vector<double> weight(terms);
  double sum = 0;
  for (auto& w : weight) sum += (w = 1.0 / std::pow(rng.Unit(), 1.0 / 1.1));
  std::vector<uint64_t> size(terms);
  uint64_t given = 0;
  for (size_t t = 0; t < terms; ++t) {
    size[t] = std::min<uint64_t>(
        pool.size(), std::max<uint64_t>(1, static_cast<uint64_t>(weight[t] / sum * annotations)));
    given += size[t];
  }
  // Spread what rounding and the cap left over (or took back) evenly.
  for (size_t t = 0; given != annotations; t = (t + 1) % terms) {
    if (given < annotations && size[t] < pool.size()) {
      ++size[t];
      ++given;
    } else if (given > annotations && size[t] > 1) {
      --size[t];
      --given;
    }
  }
  Out out(dir + "/terms.txt");
  char term[32];
  for (size_t t = 0; t < terms; ++t) {
    int n =
        std::snprintf(term, sizeof term, "GO:%07llu", static_cast<unsigned long long>(t * 3 + 8));
    out.Put(term, static_cast<size_t>(n));
    for (uint64_t k = 0; k < size[t]; ++k) {  // partial shuffle: distinct members
      std::swap(pool[k], pool[k + rng.Below(pool.size() - k)]);
      out.Put(',');
      out.Put(names[pool[k]]);
    }
    out.Put('\n');
  }
  terms_out = terms;
  annotations_out = annotations;
}

// Localization file: one protein a line, one to four locations, popular
// locations chosen more often; some "ambiguous" fields and some proteins
// without a location.
void WriteLocalization(const std::string& path, uint64_t seed,
                       const std::vector<std::string>& names, size_t proteins,
                       const std::vector<std::string>& locations) {
  Rng rng(seed);
  Out out(path);
  for (size_t i = 0; i < proteins; ++i) {
    out.Put(names[i]);
    out.Put(' ');
    if (rng.Below(20) == 0) {
      out.Put("ambiguous\n", 10);
      continue;
    }
    uint32_t count = 1 + rng.Below(4);
    for (uint32_t k = 0; k < count; ++k) {
      if (k) out.Put(',');
      if (rng.Below(50) == 0) {
        out.Put("Ambiguous", 9);
        continue;
      }
      double u = rng.Unit();
      out.Put(locations[static_cast<size_t>(u * u * u * static_cast<double>(locations.size()))]);
    }
    out.Put('\n');
  }
}

std::vector<std::string> LocationNames(size_t count) {
  static const char* const kReal[] = {"Nucleus",
                                      "Cytoplasm",
                                      "Mitochondrion",
                                      "Endoplasmic Reticulum",
                                      "Golgi apparatus",
                                      "Plasma membrane",
                                      "Nucleolus",
                                      "Vacuole",
                                      "Peroxisome",
                                      "Lipid particle",
                                      "Cell periphery",
                                      "Bud neck",
                                      "Spindle pole",
                                      "Microtubule",
                                      "Actin",
                                      "Nuclear periphery",
                                      "Endosome",
                                      "Late Golgi",
                                      "Early Golgi",
                                      "Vacuolar membrane",
                                      "ER to Golgi",
                                      "Punctate composite",
                                      "Bud",
                                      "Mitochondrion periphery",
                                      "Cytoskeleton",
                                      "Centrosome",
                                      "Lysosome",
                                      "Extracellular",
                                      "Chromatin",
                                      "Cell junction"};
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    if (i < 30) {
      names.push_back(kReal[i]);
    } else {
      names.push_back("compartment " + std::to_string(i));
    }
  }
  return names;
}

}  // namespace

// The sets for "GO" at any proteome size: complexes over 200,000 proteins
// against 20,000,000 triples over them (complexes.txt, gosim.txt); and one
// complex of the 40,000 proteins of another 20,000,000-triple file
// (big40k.txt, gosim40k.txt) next to small complexes over the same proteins
// (small40k.txt).
int WriteWide(const std::string& dir) {
  std::vector<std::string> names = MakeNames(200000);
  uint64_t members, largest, members40k, largest40k;
  WriteComplexes(dir + "/complexes.txt", 400000, names, 200000, members, largest);
  WriteIds(dir, names, 200000);
  WriteSimilarities(dir + "/gosim.txt", 20000000, names, 200000);
  WriteComplexes(dir + "/small40k.txt", 200000, names, 40000, members40k, largest40k);
  {
    Out out(dir + "/big40k.txt");
    out.Put("BIG", 3);
    for (size_t p = 0; p < 40000; ++p) {
      out.Put(' ');
      out.Put(names[p]);
    }
    out.Put('\n');
  }
  WriteSimilarities(dir + "/gosim40k.txt", 20000000, names, 40000);
  FILE* meta = std::fopen((dir + "/meta.txt").c_str(), "w");
  if (!meta) {
    std::perror("meta.txt");
    return 1;
  }
  std::fprintf(meta, "complex_proteins 200000\ncomplexes 400000\nmembers %llu\nlargest %llu\n",
               static_cast<unsigned long long>(members), static_cast<unsigned long long>(largest));
  std::fclose(meta);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SCALE|wide DIR\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "wide") == 0) return WriteWide(argv[2]);
  double scale = std::atof(argv[1]);
  if (!(scale > 0 && scale <= 16)) {
    std::fprintf(stderr, "scale must be in (0, 16]\n");
    return 2;
  }
  std::string dir = argv[2];
  size_t complex_proteins = static_cast<size_t>(std::llround(20000 * std::sqrt(scale)));
  size_t all_proteins =
      std::max(complex_proteins, static_cast<size_t>(std::llround(20000 * scale)));
  std::vector<std::string> names = MakeNames(all_proteins);

  uint64_t lines = static_cast<uint64_t>(std::llround(200000 * scale));
  uint64_t members, largest, terms, annotations;
  WriteComplexes(dir + "/complexes.txt", lines, names, complex_proteins, members, largest);
  WriteIds(dir, names, complex_proteins);
  WriteTerms(dir, scale, names, all_proteins, terms, annotations);
  WriteLocalization(dir + "/loc30.txt", 4, names, all_proteins, LocationNames(30));
  WriteLocalization(dir + "/loc3000.txt", 5, names, all_proteins, LocationNames(3000));
  WriteSimilarities(dir + "/gosim.txt", static_cast<uint64_t>(std::llround(20000000 * scale)),
                    names, complex_proteins);

  FILE* meta = std::fopen((dir + "/meta.txt").c_str(), "w");
  if (!meta) {
    std::perror("meta.txt");
    return 1;
  }
  std::fprintf(meta,
               "scale %g\ncomplex_proteins %zu\ncomplexes %llu\nmembers %llu\nlargest %llu\n"
               "terms %llu\nannotations %llu\nterm_proteins %zu\n",
               scale, complex_proteins, static_cast<unsigned long long>(lines),
               static_cast<unsigned long long>(members), static_cast<unsigned long long>(largest),
               static_cast<unsigned long long>(terms), static_cast<unsigned long long>(annotations),
               all_proteins);
  std::fclose(meta);
  return 0;
}
