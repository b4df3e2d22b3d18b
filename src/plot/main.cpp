// cxeval-plot: draws the cumulative curves of summary output files in one SVG.
#include <getopt.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plot/plot.h"

namespace {

constexpr const char* kUsage =
    "Usage: %s [-o out.svg] [--other] [-t title] [-l label]... output_file...\n"
    "Draws the cumulative curve of each cxeval output_file (all of one method) in one SVG.\n"
    "  -o, --output FILE  write the SVG to FILE (default: standard output)\n"
    "      --other        plot the other ratio (GO field 8; iGO and Huh-loc field 7)\n"
    "  -t, --title TEXT   the title (default: after the method)\n"
    "  -l, --label TEXT   legend entry of the next file (default: the file name)\n"
    "  -h, --help         show this text\n";

void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// The whole file, plain or gzip-compressed.
bool ReadWhole(const std::string& path, std::string& text) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    Fail("Error: cannot open file " + path + " for read");
    return false;
  }
  text.clear();
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  int code = Z_OK;
  gzerror(f, &code);
  gzclose(f);
  if (n < 0 || code != Z_OK) {
    const char* what = code == Z_BUF_ERROR    ? "Error: truncated gzip data in file "
                       : code == Z_DATA_ERROR ? "Error: corrupt gzip data in file "
                                              : "Error: cannot read file ";
    Fail(what + path);
    return false;
  }
  return true;
}

bool WriteWhole(const char* path, const std::string& svg) {
  FILE* f = path ? std::fopen(path, "wb") : stdout;
  if (!f) {
    Fail(std::string("Error: cannot open file ") + path + " for write");
    return false;
  }
  bool ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  ok = (path ? std::fclose(f) : std::fflush(f)) == 0 && ok;
  if (!ok) Fail(std::string("Error: cannot write file ") + (path ? path : "(standard output)"));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "cxeval-plot";
  const char* output = nullptr;
  cxeval::plot::PlotOptions options;
  std::vector<std::string> labels;
  enum { kOther = 1000 };
  static const option kLong[] = {
      {"output", required_argument, nullptr, 'o'}, {"other", no_argument, nullptr, kOther},
      {"title", required_argument, nullptr, 't'},  {"label", required_argument, nullptr, 'l'},
      {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "o:t:l:h", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        output = optarg;
        break;
      case kOther:
        options.other_ratio = true;
        break;
      case 't':
        options.title = optarg;
        break;
      case 'l':
        labels.emplace_back(optarg);
        break;
      case 'h':
        std::printf(kUsage, program);
        return 0;
      default:
        std::fprintf(stderr, kUsage, program);
        return 2;
    }
  }
  if (optind >= argc) {
    std::fprintf(stderr, kUsage, program);
    return 2;
  }
  if (!output && isatty(STDOUT_FILENO)) {
    Fail("Error: give -o out.svg, or send standard output to a file");
    return 2;
  }

  std::vector<cxeval::plot::Series> series;
  std::string first;  // the file whose method the others must share
  for (int i = optind; i < argc; ++i) {
    std::string path = argv[i];
    std::string text, error;
    cxeval::plot::Series s;
    if (!ReadWhole(path, text)) return 1;
    if (!cxeval::plot::ParseSummary(text, path, s, error)) {
      Fail(error);
      return 1;
    }
    if (!series.empty() && s.layout != series[0].layout) {
      Fail("Error: rows of another method than in " + first + " in file " + path);
      return 1;
    }
    if (series.empty()) first = path;
    size_t k = series.size();
    s.name = k < labels.size() ? labels[k] : path;
    series.push_back(std::move(s));
  }
  return WriteWhole(output, cxeval::plot::RenderSvg(series, options)) ? 0 : 1;
}
