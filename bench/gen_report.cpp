// Writes the data of the cxeval-report benchmark, deterministically: a
// human-sized run of 12 predictions of 6,000 complexes over 16,000 proteins,
// a 32,000,000-pair similarity file, a term file, a localization file and
// one reference set.
//
//   cxeval_gen_report DIR
//
// Proteins belong to hidden modules; each prediction is the modules with a
// share of their members swapped (more in later predictions), the similarity
// of two members of one module is higher, and some terms follow the modules,
// so that scores, enrichment and matches are not all noise.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gen_util.h"

namespace {

using namespace cxeval::bench;

constexpr uint32_t kProteins = 16000;
constexpr uint32_t kModules = 3000;
constexpr int kPredictions = 12;
constexpr uint32_t kComplexes = 6000;
constexpr uint32_t kTerms = 20000;
constexpr uint32_t kReferences = 2000;
// Each pair a < b is written with this chance: 32 M of the 128 M pairs.
constexpr double kPairShare = 0.25;

uint32_t Pareto(Rng& rng, double from, double shape, double cap) {
  double x = from / std::pow(rng.Unit(), 1.0 / shape);
  return static_cast<uint32_t>(std::min(cap, std::floor(x)));
}

// A module's members with a share swapped for random proteins.
void Noisy(const std::vector<uint32_t>& module, double swap, Rng& rng, std::vector<uint32_t>& out) {
  out.clear();
  for (uint32_t p : module) out.push_back(rng.Unit() < swap ? rng.Below(kProteins) : p);
}

void PutComplex(Out& out, char kind, uint32_t number, const std::vector<uint32_t>& members,
                const std::vector<std::string>& names) {
  out.Put(kind);
  out.PutUint(number);
  for (uint32_t p : members) {
    out.Put(' ');
    out.Put(names[p]);
  }
  out.Put('\n');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<std::string> names = MakeNames(kProteins);
  Rng rng(23);

  // Modules: heavy-tailed sizes from 3; every protein in at most one.
  std::vector<std::vector<uint32_t>> modules(kModules);
  std::vector<int32_t> module_of(kProteins, -1);
  {
    std::vector<uint32_t> order(kProteins);
    for (uint32_t i = 0; i < kProteins; ++i) order[i] = i;
    for (uint32_t i = kProteins - 1; i > 0; --i) std::swap(order[i], order[rng.Below(i + 1)]);
    size_t next = 0;
    for (uint32_t m = 0; m < kModules && next < kProteins; ++m) {
      uint32_t size = Pareto(rng, 3, 1.8, 60);
      for (uint32_t k = 0; k < size && next < kProteins; ++k) {
        modules[m].push_back(order[next]);
        module_of[order[next++]] = static_cast<int32_t>(m);
      }
    }
  }

  std::vector<uint32_t> members;
  for (int j = 0; j < kPredictions; ++j) {
    Out out(dir + "/pred" + std::to_string(j + 1) + ".txt");
    const double swap = 0.05 + 0.05 * j;
    for (uint32_t c = 0; c < kComplexes; ++c) {
      Noisy(modules[rng.Below(kModules)], swap, rng, members);
      if (members.size() < 2) members.push_back(rng.Below(kProteins));
      PutComplex(out, 'C', c + 1, members, names);
    }
  }
  {
    Out out(dir + "/reference.txt");
    for (uint32_t c = 0; c < kReferences; ++c) {
      Noisy(modules[c % kModules], 0.1, rng, members);
      PutComplex(out, 'R', c + 1, members, names);
    }
  }
  {
    // Pairs grouped by the first protein, as all-pairs files come.
    Out out(dir + "/gosim.txt");
    for (uint32_t a = 0; a < kProteins; ++a) {
      for (uint32_t b = a + 1; b < kProteins; ++b) {
        if (rng.Unit() >= kPairShare) continue;
        const bool same = module_of[a] >= 0 && module_of[a] == module_of[b];
        const unsigned v = same ? 400 + rng.Below(601) : rng.Below(500);
        out.Put(names[a]);
        out.Put(' ');
        out.Put(names[b]);
        out.Put(' ');
        out.PutMilli(v);
        out.Put('\n');
      }
    }
  }
  {
    // Terms of heavy-tailed sizes; one in three drawn mostly from modules.
    Out out(dir + "/terms.txt");
    for (uint32_t t = 0; t < kTerms; ++t) {
      const uint32_t size = Pareto(rng, 5, 1.2, 3000);
      members.clear();
      if (t % 3 == 0) {
        while (members.size() < size) {
          const std::vector<uint32_t>& m = modules[rng.Below(kModules)];
          members.insert(members.end(), m.begin(), m.end());
        }
      } else {
        for (uint32_t k = 0; k < size; ++k) members.push_back(rng.Below(kProteins));
      }
      std::sort(members.begin(), members.end());
      members.erase(std::unique(members.begin(), members.end()), members.end());
      out.Put("GO:" + std::to_string(1000000 + t));
      for (uint32_t p : members) {
        out.Put(',');
        out.Put(names[p]);
      }
      out.Put('\n');
    }
  }
  {
    static const char* const kPlaces[] = {"nucleus",
                                          "cytoplasm",
                                          "mitochondrion",
                                          "endoplasmic reticulum",
                                          "golgi",
                                          "plasma membrane",
                                          "nucleolus",
                                          "cytoskeleton",
                                          "peroxisome",
                                          "endosome",
                                          "lysosome",
                                          "vacuole",
                                          "lipid particle",
                                          "bud neck",
                                          "cell periphery",
                                          "spindle pole",
                                          "microtubule",
                                          "actin",
                                          "nuclear periphery",
                                          "er to golgi",
                                          "late golgi",
                                          "early golgi",
                                          "punctate composite",
                                          "vacuolar membrane",
                                          "mitochondrial membrane",
                                          "cilium",
                                          "centrosome",
                                          "chromatin",
                                          "extracellular region",
                                          "secretory granule"};
    Out out(dir + "/loc.txt");
    for (uint32_t p = 0; p < kProteins; ++p) {
      out.Put(names[p]);
      out.Put(' ');
      // Members of a module share a first location more often than not.
      const uint32_t first = module_of[p] >= 0 && rng.Unit() < 0.7
                                 ? static_cast<uint32_t>(module_of[p]) % 30
                                 : rng.Below(30);
      out.Put(kPlaces[first]);
      const uint32_t more = rng.Below(3);
      for (uint32_t k = 0; k < more; ++k) {
        out.Put(',');
        out.Put(kPlaces[rng.Below(30)]);
      }
      out.Put('\n');
    }
  }
  return 0;
}
