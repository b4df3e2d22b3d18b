// cxeval-plot: draws the cumulative curves of summary output files in one
// figure (SVG, PNG or PDF).
#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/outputs.h"
#include "common/program.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"
#include "plot/plot.h"
#include "plot/text.h"

namespace {

constexpr const char* kUsage =
    "Usage: cxeval-plot [-o out.svg|out.png|out.pdf] [-f FORMAT] [-m METHOD] [--other] [-t title]\n"
    "       [-l label]... output_file...\n"
    "Draws the cumulative curve of each cxeval output_file (all of one method) in one figure.\n"
    "  -o, --output FILE    write the figure to FILE (default: standard output); its\n"
    "                       extension .svg, .png or .pdf chooses the format\n"
    "  -f, --format FORMAT  svg, png (300 dpi) or pdf (default: from -o, else svg)\n"
    "  -m, --method METHOD  GO, iGO or Huh-loc: the method of every file (default: GO\n"
    "                       rows by their layout; iGO and Huh-loc rows, which look\n"
    "                       alike, by a word igo or loc in the file name)\n"
    "      --other          plot the other ratio (GO field 8; iGO and Huh-loc field 7)\n"
    "  -t, --title TEXT     the title (default: names the method)\n"
    "  -l, --label TEXT     legend entry of the next file (default: the file name without\n"
    "                       directories and extension)\n"
    "  -h, --help           show this text\n"
    "      --version        show the version\n";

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

struct Request {
  const char* output = nullptr;
  cxeval::plot::Format format = cxeval::plot::Format::kSvg;
  bool method_given = false;
  std::vector<std::string> labels;
  cxeval::plot::PlotOptions options;
};

// Everything after the options; the status to exit with.
int Plot(int argc, char** argv, Request& request) {
  using cxeval::plot::Method;
  std::vector<const char*> inputs(argv, argv + argc);
  std::vector<const char*> outputs;
  if (request.output) outputs.push_back(request.output);
  std::string clash = cxeval::CheckOutputs(inputs, outputs);
  if (!clash.empty()) {
    std::fputs(clash.c_str(), stderr);
    return 1;
  }
  std::vector<cxeval::plot::Series> series;
  std::string first;  // the file whose method the others must share
  Method method = request.method_given ? request.options.method : Method::kUnknown;
  for (const char* path : inputs) {
    std::string text, error;
    cxeval::plot::Series s;
    if (!ReadWhole(path, text)) return 1;
    if (!cxeval::plot::ParseSummary(text, path, s, error)) {
      Fail(error);
      return 1;
    }
    if (request.method_given) {
      if (s.layout != cxeval::plot::LayoutOf(method)) {
        Fail(std::string("Error: rows of another method than -m ") +
             cxeval::plot::MethodName(method) + " in file " + path);
        return 1;
      }
    } else {
      // "GO" rows are known by their layout; "iGO" and "Huh-loc" rows look
      // alike, so a plot of both is refused where the names tell them apart.
      Method m = s.layout == cxeval::plot::Layout::kSimilarity
                     ? Method::kGo
                     : cxeval::plot::MethodFromFileName(path);
      if (!series.empty() &&
          (s.layout != series[0].layout ||
           (m != Method::kUnknown && method != Method::kUnknown && m != method))) {
        Fail("Error: rows of another method than in " + first + " in file " + path);
        return 1;
      }
      if (method == Method::kUnknown) method = m;
    }
    if (series.empty()) first = path;
    series.push_back(std::move(s));
  }
  // Plots drawn before the method could be named keep working, in neutral
  // words; only a mix the names reveal is refused.
  if (method == Method::kUnknown)
    std::fputs(("Warning: iGO and Huh-loc rows look alike and no file name tells which " + first +
                " holds: give -m iGO or -m Huh-loc to name the method\n")
                   .c_str(),
               stderr);
  request.options.method = method;
  std::vector<std::string> names = cxeval::plot::FileLabels({inputs.begin(), inputs.end()});
  for (size_t k = 0; k < series.size(); ++k)
    series[k].name = k < request.labels.size() ? request.labels[k] : names[k];

  std::string figure, error;
  if (request.format == cxeval::plot::Format::kSvg) {
    figure = cxeval::plot::RenderSvg(series, request.options);
  } else if (!cxeval::plot::RenderImage(series, request.options, request.format, figure, error)) {
    Fail("Error: " + error);
    return 1;
  }
  return Write(request.output, figure) ? 0 : 1;
}

// The format an output name asks for: its extension, letter case aside.
bool FormatOfName(std::string_view name, cxeval::plot::Format& format) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext;
  for (char c : name.substr(dot + 1))
    ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "svg")
    format = cxeval::plot::Format::kSvg;
  else if (ext == "png")
    format = cxeval::plot::Format::kPng;
  else if (ext == "pdf")
    format = cxeval::plot::Format::kPdf;
  else
    return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  cxeval::SetMessageStream(stderr);
  Request request;
  bool format_given = false;
  enum { kOther = 1000, kVersion };
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"format", required_argument, nullptr, 'f'},
                                 {"method", required_argument, nullptr, 'm'},
                                 {"other", no_argument, nullptr, kOther},
                                 {"title", required_argument, nullptr, 't'},
                                 {"label", required_argument, nullptr, 'l'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, ":o:f:m:t:l:h", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        request.output = optarg;
        break;
      case 'f':
        if (!FormatOfName(std::string(".") + optarg, request.format)) {
          Fail(std::string("Error: unknown format ") + optarg + " (svg, png or pdf)");
          return 2;
        }
        format_given = true;
        break;
      case 'm':
        if (!cxeval::plot::ParseMethod(optarg, request.options.method)) {
          Fail(std::string("Error: unknown method ") + optarg + " (GO, iGO or Huh-loc)");
          return 2;
        }
        request.method_given = true;
        break;
      case kOther:
        request.options.other_ratio = true;
        break;
      case 't':
        request.options.title = optarg;
        break;
      case 'l':
        request.labels.emplace_back(optarg);
        break;
      case 'h':
        return cxeval::PrintOnStdout(kUsage);
      case kVersion:
        return cxeval::PrintVersion("cxeval-plot");
      default:
        return cxeval::OptionError("cxeval-plot", c, argc, argv);
    }
  }
  if (argc == 1) {
    std::fputs(kUsage, stderr);
    return cxeval::kUsageStatus;
  }
  if (optind >= argc) return cxeval::UsageError("cxeval-plot", "give at least one output_file");
  if (!format_given && request.output) FormatOfName(request.output, request.format);
  if (!request.output && isatty(STDOUT_FILENO)) {
    Fail("Error: give -o out.svg, or send standard output to a file");
    return 2;
  }

  if (request.labels.size() > static_cast<size_t>(argc - optind)) {
    Fail("Error: more -l labels than files");
    return 2;
  }

  const int status =
      cxeval::RunCatchingFailures([&] { return Plot(argc - optind, argv + optind, request); });
  if (status == 2) {
    cxeval::FinishOutputs(false);
    return 2;
  }
  return cxeval::FinishOutputs(status == 0) ? 0 : 1;
}
