// Data of the deep-ontology benchmark (bench/layered.sh): a random layered
// ontology, the root and then 19 layers of terms, each term with 3 parents in
// the layer above (the first layer under the root only), so that a deep
// term's ancestors run to tens of thousands; annotations of genes to random
// terms; and random gene pairs. Fixed seed: the same files on every machine.
//
//   cxeval_gen_layered DIR [TERMS [GENES]]
//     writes DIR/layered.obo, DIR/layered.gaf and DIR/pairs.txt
//     (default 120,000 terms and 20,000 genes with 5 annotations each)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s DIR [TERMS [GENES]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const uint32_t terms = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 120000;
  const uint32_t genes = argc > 3 ? static_cast<uint32_t>(std::atol(argv[3])) : 20000;
  constexpr uint32_t kLayers = 20, kParents = 3, kPerGene = 5, kPairs = 1000;
  if (terms < kLayers * kParents || genes < 2) {
    std::fprintf(stderr, "too few terms or genes\n");
    return 2;
  }
  uint64_t state = 31;
  auto next = [&]() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  auto id = [](uint32_t t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "GO:%07u", t == 0 ? 8150u : 1000000u + t);
    return std::string(buf);
  };
  FILE* obo = std::fopen((dir + "/layered.obo").c_str(), "w");
  FILE* gaf = std::fopen((dir + "/layered.gaf").c_str(), "w");
  FILE* pairs = std::fopen((dir + "/pairs.txt").c_str(), "w");
  if (!obo || !gaf || !pairs) {
    std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
    return 1;
  }
  // Layer k holds terms [start[k], start[k + 1]); layer 0 is the root.
  std::vector<uint32_t> start{0, 1};
  for (uint32_t k = 1; k < kLayers; ++k) start.push_back(1 + (terms - 1) * k / (kLayers - 1));
  std::fprintf(obo,
               "format-version: 1.2\n\n[Term]\nid: %s\nname: biological_process\n"
               "namespace: biological_process\n",
               id(0).c_str());
  for (uint32_t k = 1; k < kLayers; ++k) {
    const uint32_t above = start[k - 1], width = start[k] - start[k - 1];
    for (uint32_t t = start[k]; t < start[k + 1]; ++t) {
      std::fprintf(obo, "\n[Term]\nid: %s\nname: layer %u term %u\nnamespace: biological_process\n",
                   id(t).c_str(), k, t);
      uint32_t chosen[kParents];
      uint32_t count = 0;
      while (count < std::min(kParents, width)) {
        uint32_t p = above + static_cast<uint32_t>(next() % width);
        bool again = false;
        for (uint32_t i = 0; i < count; ++i) again |= chosen[i] == p;
        if (!again) chosen[count++] = p;
      }
      for (uint32_t i = 0; i < count; ++i) {
        if (i == 2) {
          std::fprintf(obo, "relationship: part_of %s\n", id(chosen[i]).c_str());
        } else {
          std::fprintf(obo, "is_a: %s\n", id(chosen[i]).c_str());
        }
      }
    }
  }
  std::fprintf(gaf, "!gaf-version: 2.2\n");
  static const char* kCodes[] = {"IDA", "IMP", "IEA", "TAS", "IBA"};
  for (uint32_t g = 1; g <= genes; ++g) {
    for (uint32_t i = 0; i < kPerGene; ++i) {
      const uint32_t t = 1 + static_cast<uint32_t>(next() % (terms - 1));
      std::fprintf(gaf,
                   "Bench\tB%u\tG%u\tinvolved_in\t%s\tREF:1\t%s\t\tP\tgene %u\t\tprotein\t"
                   "taxon:9606\t20261218\tBench\t\t\n",
                   g, g, id(t).c_str(), kCodes[next() % 5], g);
    }
  }
  for (uint32_t i = 0; i < kPairs; ++i)
    std::fprintf(pairs, "G%u G%u\n", 1 + static_cast<uint32_t>(next() % genes),
                 1 + static_cast<uint32_t>(next() % genes));
  if (std::fclose(obo) || std::fclose(gaf) || std::fclose(pairs)) {
    std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
