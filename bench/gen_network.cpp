// Data of the network benchmark (bench/network.sh): a weighted network of
// 20,000 proteins and 300,000 edges, and a prediction that partitions the
// proteins into 6,000 complexes (2 to 6 members) whose pairs are all edges;
// the other edges join random proteins. Fixed seed: the same files on every
// machine.
//
//   cxeval_gen_network DIR   # writes DIR/network.txt and DIR/prediction.txt
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>


int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  constexpr int kProteins = 20000, kComplexes = 6000;
  constexpr size_t kEdges = 300000;
  uint64_t state = 33;
  auto next = [&]() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  auto name = [](int p) { return "P" + std::to_string(p); };
  // Complex k holds proteins [start[k], start[k + 1]).
  std::vector<int> start{0};
  for (int k = 0; k < kComplexes; ++k) {
    const int left = kProteins - start.back(), complexes_left = kComplexes - k;
    int size = k + 1 == kComplexes ? left : 2 + static_cast<int>(next() % 5);
    if (left - size < 2 * (complexes_left - 1)) size = left - 2 * (complexes_left - 1);
    start.push_back(start.back() + size);
  }
  std::set<std::pair<int, int>> edges;
  for (int k = 0; k < kComplexes; ++k)
    for (int a = start[k]; a < start[k + 1]; ++a)
      for (int b = a + 1; b < start[k + 1]; ++b) edges.emplace(a, b);
  while (edges.size() < kEdges) {
    int a = static_cast<int>(next() % kProteins), b = static_cast<int>(next() % kProteins);
    if (a == b) continue;
    if (a > b) std::swap(a, b);
    edges.emplace(a, b);
  }
  FILE* net = std::fopen((dir + "/network.txt").c_str(), "w");
  FILE* pred = std::fopen((dir + "/prediction.txt").c_str(), "w");
  if (!net || !pred) {
    std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
    return 1;
  }
  for (auto [a, b] : edges)
    std::fprintf(net, "%s\t%s\t%.3f\n", name(a).c_str(), name(b).c_str(),
                 0.05 + 0.95 * static_cast<double>(next() % 1000) / 1000);
  for (int k = 0; k < kComplexes; ++k) {
    std::string line = "C" + std::to_string(k + 1);
    for (int p = start[k]; p < start[k + 1]; ++p) line += " " + name(p);
    std::fprintf(pred, "%s\n", line.c_str());
  }
  return std::fclose(net) == 0 && std::fclose(pred) == 0 ? 0 : 1;
}
