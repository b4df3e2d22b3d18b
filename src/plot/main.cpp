// cxeval-plot: draws the cumulative curves of summary output files in one SVG.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/outputs.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"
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

// The whole file, plain or gzip-compressed; a file that cannot be read is
// reported by the reader.
bool ReadWhole(const char* path, std::string& text) {
  cxeval::ByteReader in;
  if (!in.OpenOrReport(path, false, true)) return false;
  text.clear();
  char* b;
  char* e;
  while (in.Window(b, e)) {
    text.append(b, static_cast<size_t>(e - b));
    in.Seek(e);
  }
  return true;
}

// Standard output, or the file `path` through a temporary one.
bool Write(const char* path, const std::string& svg) {
  if (!path) {
    bool ok = std::fwrite(svg.data(), 1, svg.size(), stdout) == svg.size();
    if (std::fflush(stdout) != 0 || !ok) {
      Fail("Error: cannot write file (standard output)");
      return false;
    }
    return true;
  }
  cxeval::OutFile out;
  if (!out.Open(path)) {
    Fail(std::string("Error: cannot open file ") + path + " for write");
    return false;
  }
  out.Put(svg);
  return out.Close();
}

// Everything after the options; the status to exit with.
int Plot(int argc, char** argv, const char* output, const std::vector<std::string>& labels,
         const cxeval::plot::PlotOptions& options) {
  std::vector<const char*> inputs(argv, argv + argc);
  std::vector<const char*> outputs;
  if (output) outputs.push_back(output);
  std::string clash = cxeval::OutputClash(inputs, outputs);
  if (!clash.empty()) {
    std::fputs(clash.c_str(), stderr);
    return 1;
  }
  std::vector<cxeval::plot::Series> series;
  std::string first;  // the file whose method the others must share
  for (const char* path : inputs) {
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
  return Write(output, cxeval::plot::RenderSvg(series, options)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  cxeval::SetMessageStream(stderr);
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

  if (labels.size() > static_cast<size_t>(argc - optind)) {
    Fail("Error: more -l labels than files");
    return 2;
  }

  int status = 1;
  try {
    status = Plot(argc - optind, argv + optind, output, labels, options);
  } catch (const std::bad_alloc&) {
    Fail("Error: out of memory");
  } catch (const std::length_error&) {
    Fail("Error: out of memory");
  } catch (const cxeval::ReadFailure&) {
    // already reported by the reader
  }
  cxeval::ProgressDone();
  return cxeval::FinishOutputs(status == 0) ? 0 : 1;
}
