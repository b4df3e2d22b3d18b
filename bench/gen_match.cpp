// Writes the synthetic data set of the cxeval-match benchmark,
// deterministically (fixed seed):
//
//   cxeval_gen_match DIR [PREDICTIONS [REFERENCES]]
//
// Defaults: 200,000 predictions against 5,000 references over 20,000
// proteins. References have 3 to 60 members (a few up to 150, beyond the
// 100 that --restrict-to keeps) drawn around a random place in the protein
// order, so that neighbouring complexes overlap as real ones do. A fifth of
// the predictions are noisy copies of references (members dropped and
// added), the rest local groups of 2 to 200 members (heavy-tailed). One
// member in 200 is written in lower case.
//
// Files: match_pred.txt, match_ref.txt, and match_network.txt (nine proteins
// in ten, one a line, for --restrict-to).
//
//   cxeval_gen_match DIR --chain [N]
//
//   cxeval_gen_match DIR --many [K [N]]
//
// The references above (match_ref.txt, the same bytes) and K prediction
// files (default 12) of N complexes each (default 10,000), drawn as above
// from K other seeds: match_many_1.txt ... match_many_K.txt, for the
// table of many predictions (-r).
//
//   cxeval_gen_match DIR --cliques
//
// The k-clique benchmark: 5,000 predictions of 2 to 20 members against 3,000
// references of 2 to 30 over 8,000 proteins, each complex drawn around a
// random place (clique_pred.txt, clique_ref.txt); and one prediction of 200
// members holding a reference of 150 (clique_big_pred.txt,
// clique_big_ref.txt).
//
// The worst shape for the matching instead: N references (default 200,000)
// of four consecutive proteins and N predictions that each share three of
// them with two neighbouring references, all at the same overlap score 0.5625,
// so that all pairs form one connected component full of ties. Files:
// match_chain_pred.txt, match_chain_ref.txt.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// splitmix64: the same numbers on every platform.
struct Rng {
  uint64_t x;
  uint64_t Next() {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) {
    return static_cast<uint64_t>((Next() >> 11) * (1.0 / 9007199254740992.0) * n);
  }
  double Unit() { return (static_cast<double>(Next() >> 11) + 1.0) * (1.0 / 9007199254740992.0); }
};

constexpr int64_t kProteins = 20000;

std::string Name(int64_t p, bool lower) {
  std::string s = "G";
  int64_t v = p;
  for (int i = 0; i < 3; ++i, v /= 26) s += static_cast<char>((lower ? 'a' : 'A') + v % 26);
  return s + std::to_string(10000 + p);
}

// Heavy-tailed size: Pareto from `low`, capped.
int64_t Size(Rng& rng, int64_t low, double alpha, int64_t cap) {
  return std::min<int64_t>(cap, static_cast<int64_t>(low / std::pow(rng.Unit(), 1.0 / alpha)));
}

// `n` distinct proteins around `center`, spread over about 3n places.
std::vector<int64_t> Around(Rng& rng, int64_t center, int64_t n, int64_t proteins = kProteins) {
  std::vector<int64_t> m;
  while (static_cast<int64_t>(m.size()) < n) {
    int64_t p = (center + static_cast<int64_t>(rng.Below(3 * n + 3))) % proteins;
    if (std::find(m.begin(), m.end(), p) == m.end()) m.push_back(p);
  }
  return m;
}

void WriteLine(FILE* f, const std::string& label, const std::vector<int64_t>& members, Rng& rng) {
  std::string line = label;
  for (int64_t p : members) {
    line += ' ';
    line += Name(p, rng.Below(200) == 0);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), f);
}

FILE* Create(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return f;
}

void WritePredictions(FILE* f, Rng& rng, const std::vector<std::vector<int64_t>>& refs,
                      int64_t predictions) {
  for (int64_t j = 0; j < predictions; ++j) {
    std::vector<int64_t> m;
    if (rng.Below(5) == 0) {
      const std::vector<int64_t>& r = refs[rng.Below(refs.size())];
      for (int64_t p : r)
        if (rng.Below(10) >= 3) m.push_back(p);
      for (int64_t k = static_cast<int64_t>(rng.Below(4)); k > 0; --k)
        m.push_back(static_cast<int64_t>(rng.Below(kProteins)));
      std::sort(m.begin(), m.end());
      m.erase(std::unique(m.begin(), m.end()), m.end());
      if (m.empty()) m.push_back(r[0]);
    } else {
      m = Around(rng, static_cast<int64_t>(rng.Below(kProteins)), Size(rng, 2, 1.6, 200));
    }
    WriteLine(f, std::string("C").append(std::to_string(j)), m, rng);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [PREDICTIONS [REFERENCES]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  if (argc > 2 && std::string(argv[2]) == "--chain") {
    const int64_t n = argc > 3 ? std::atoll(argv[3]) : 200000;
    FILE* r = Create(dir + "/match_chain_ref.txt");
    FILE* p = Create(dir + "/match_chain_pred.txt");
    for (int64_t i = 0; i < n; ++i) {
      std::fprintf(r, "R%lld P%lld P%lld P%lld P%lld\n", static_cast<long long>(i),
                   static_cast<long long>(i), static_cast<long long>(i + 1),
                   static_cast<long long>(i + 2), static_cast<long long>(i + 3));
      std::fprintf(p, "C%lld P%lld P%lld P%lld Q%lld\n", static_cast<long long>(i),
                   static_cast<long long>(i + 1), static_cast<long long>(i + 2),
                   static_cast<long long>(i + 3), static_cast<long long>(i));
    }
    std::fclose(r);
    std::fclose(p);
    return 0;
  }
  if (argc > 2 && std::string(argv[2]) == "--cliques") {
    Rng rng{4242};
    constexpr int64_t kCliqueProteins = 8000;
    const struct {
      const char* file;
      const char* label;
      int64_t count, low, high;
    } sets[] = {{"/clique_ref.txt", "R", 3000, 2, 30}, {"/clique_pred.txt", "C", 5000, 2, 20}};
    for (const auto& s : sets) {
      FILE* f = Create(dir + s.file);
      for (int64_t i = 0; i < s.count; ++i) {
        const int64_t n = s.low + static_cast<int64_t>(rng.Below(s.high - s.low + 1));
        WriteLine(f, std::string(s.label).append(std::to_string(i)),
                  Around(rng, static_cast<int64_t>(rng.Below(kCliqueProteins)), n, kCliqueProteins),
                  rng);
      }
      std::fclose(f);
    }
    std::vector<int64_t> big(200);
    for (int64_t p = 0; p < 200; ++p) big[p] = p;
    FILE* f = Create(dir + "/clique_big_pred.txt");
    WriteLine(f, "C200", big, rng);
    std::fclose(f);
    f = Create(dir + "/clique_big_ref.txt");
    big.resize(150);
    WriteLine(f, "R150", big, rng);
    std::fclose(f);
    return 0;
  }
  const bool many = argc > 2 && std::string(argv[2]) == "--many";
  const int64_t files = many ? (argc > 3 ? std::atoll(argv[3]) : 12) : 1;
  const int64_t predictions =
      many ? (argc > 4 ? std::atoll(argv[4]) : 10000) : (argc > 2 ? std::atoll(argv[2]) : 200000);
  const int64_t references = many ? 5000 : argc > 3 ? std::atoll(argv[3]) : 5000;
  Rng rng{12345};

  std::vector<std::vector<int64_t>> refs;
  FILE* f = Create(dir + "/match_ref.txt");
  for (int64_t i = 0; i < references; ++i) {
    int64_t n =
        rng.Below(100) == 0 ? 61 + static_cast<int64_t>(rng.Below(90)) : Size(rng, 3, 1.3, 60);
    refs.push_back(Around(rng, static_cast<int64_t>(rng.Below(kProteins)), n));
    WriteLine(f, std::string("R").append(std::to_string(i)), refs.back(), rng);
  }
  std::fclose(f);

  for (int64_t file = 1; file <= files; ++file) {
    Rng own{12345 + static_cast<uint64_t>(file) * 7919};
    Rng& r = many ? own : rng;
    f = Create(dir + (many ? "/match_many_" + std::to_string(file) + ".txt" : "/match_pred.txt"));
    WritePredictions(f, r, refs, predictions);
    std::fclose(f);
  }
  if (many) return 0;

  f = Create(dir + "/match_network.txt");
  for (int64_t p = 0; p < kProteins; ++p)
    if (rng.Below(10) != 0) std::fprintf(f, "%s\n", Name(p, false).c_str());
  std::fclose(f);
  return 0;
}
