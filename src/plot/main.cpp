// cxeval-plot: draws the cumulative curves of summary output files in one
// figure (SVG, PNG or PDF).
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <regex>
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

// Printed on standard output by -h and on standard error when the program is run without
// arguments. The letters and long names listed here have to agree with the option string and the
// kLong table in main, which do the actual parsing.
constexpr const char* kUsage =
    "Usage: cxeval-plot [-o out.svg|out.png|out.pdf] [-f FORMAT] [-m METHOD] [--other] [-t title]\n"
    "       [-l label]... [--random DIR] output_file...\n"
    "       cxeval-plot --sweep COLUMN[,COLUMN...] [--pattern REGEX | --parameter V...]\n"
    "       [-o FILE] table...\n"
    "Draws the cumulative curve of each cxeval output_file (all of one method) in one figure.\n"
    "With --sweep, draws columns of tables with a header line (cxeval-match -r tables,\n"
    "cxeval-report summary.tsv files) against a parameter, one line per column.\n"
    "  -o, --output FILE    write the figure to FILE (default: standard output); its\n"
    "                       extension .svg, .png or .pdf chooses the format\n"
    "  -f, --format FORMAT  svg, png (300 dpi) or pdf (default: from -o, else svg)\n"
    "  -m, --method METHOD  GO, iGO or Huh-loc: the method of every file (default: GO\n"
    "                       rows by their layout; iGO and Huh-loc rows, which look\n"
    "                       alike, by a word igo or loc in the file name)\n"
    "      --other          plot the other ratio (GO field 8; iGO and Huh-loc field 7)\n"
    "  -t, --title TEXT     the title (default: names the method)\n"
    "  -l, --label TEXT     legend entry of the next file (default: the file name without\n"
    "                       directories and extension); with --sweep, of the next column\n"
    "      --sweep COLUMNS  the columns to draw, separated by commas\n"
    "      --pattern REGEX  the parameter of a row: the first group (or the whole match)\n"
    "                       of REGEX in its prediction column, else in the file name\n"
    "                       (default: the last number in it)\n"
    "      --parameter V    the parameter of every row of the next table, instead\n"
    "      --x-title TEXT   the title of the x axis (default: Parameter)\n"
    "      --random DIR     shade under each curve the band of random predictions of\n"
    "                       cxeval-report's DIR/random_curves.tsv (5th to 95th\n"
    "                       percentile): its k-th prediction under the k-th file\n"
    "  -h, --help           show this text\n"
    "      --version        show the version\n";

// Only prints: the caller still returns its own status, 1 for trouble with files, rows or
// rendering and 2 for something to change on the command line. The message is passed as an
// argument, not as the format, so a percent sign in a file name comes out as it is.
void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// The whole file, plain or gzip-compressed; a file that cannot be read is
// reported by the reader.
bool ReadWhole(const char* path, std::string& text) {
  cxeval::ByteReader in;
  if (!in.OpenOrReport(path, false, true)) return false;
  // A string the caller reuses holds this file alone, not what it held before.
  text.clear();
  char* b;
  char* e;
  while (in.Window(b, e)) {
    text.append(b, static_cast<size_t>(e - b));
    // Moves past the bytes just appended, so that the next Window goes on after them instead of
    // giving the same stretch again.
    in.Seek(e);
  }
  return true;
}

// Standard output, or the file `path` through a temporary one.
bool Write(const char* path, const std::string& svg) {
  // A null path, the value Request::output keeps without -o, stands for standard output.
  if (!path) {
    // The result is kept rather than returned at once, so that the flush below runs even after a
    // short write. Size and data are passed explicitly because a PNG or PDF can hold zero bytes.
    bool ok = std::fwrite(svg.data(), 1, svg.size(), stdout) == svg.size();
    // fwrite may only have filled the buffer; a full disk or a closed pipe can show up as late as
    // the flush, so both results count.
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
  // The result is that of Close. Whether the file is kept is settled later, when main calls
  // FinishOutputs with the status of the whole run.
  return out.Close();
}

// What the command line asks for. main fills it while reading the options and hands it by
// reference to Plot or Sweep, which complete the drawing options in place. The two char pointers
// point into argv and are not owned.
struct Request {
  const char* output = nullptr;
  std::vector<std::string> sweep;  // columns; empty: cumulative curves
  std::string pattern;
  // Set apart from the text of the pattern because main fills in a default one, and because an
  // empty REGEX is still one that was given.
  bool pattern_given = false;
  // Matched to the tables by position: main accepts either none or exactly one per table.
  std::vector<double> parameters;
  std::string x_title;
  const char* random = nullptr;  // a cxeval-report directory
  // Stays SVG when there is no -f and the output name has no known extension.
  cxeval::plot::Format format = cxeval::plot::Format::kSvg;
  // Tells whether options.method comes from -m; otherwise Plot works the method out from the files
  // and overwrites it.
  bool method_given = false;
  // Matched by position to the files, or to the columns with --sweep. There may be fewer, and the
  // rest then get default names.
  std::vector<std::string> labels;
  cxeval::plot::PlotOptions options;
};

// The bands of `method` in DIR/random_curves.tsv, one per prediction in the
// order of the report. False after the error.
bool ReadBands(const std::string& dir, cxeval::plot::Method method,
               std::vector<std::vector<cxeval::plot::BandPoint>>& bands) {
  const std::string path = dir + "/random_curves.tsv";
  std::string text;
  if (!ReadWhole(path.c_str(), text)) return false;
  // The second column is compared with this text, so the table has to spell the method as
  // MethodName does.
  const std::string want = cxeval::plot::MethodName(method);
  std::string last;
  size_t at = 0, line = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(at, end - at);
    // For a last line without a newline this lands past the end of the text, which ends the loop.
    at = end + 1;
    // Takes lines ending in CR LF as well; otherwise the CR would stay in the last field and its
    // number would not parse.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    // Counts the header too, so the number in the message below is that of the line in the file.
    if (++line == 1) {
      // rfind with position 0 tests only the start of the row, so it checks a prefix without
      // searching the line; columns after the first three are not checked here.
      if (row.rfind("prediction\tmethod\tcheckpoint\t", 0) != 0) {
        Fail("Error: not a random_curves.tsv of cxeval-report: file " + path);
        return false;
      }
      continue;
    }
    std::vector<std::string> f;
    for (size_t from = 0;;) {
      size_t tab = row.find('\t', from);
      // The piece after the last tab is pushed before the loop ends, so a row with seven tabs
      // gives eight fields, empty ones included.
      f.push_back(row.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    // The whole field must be a number: strtod has to stop at the terminating zero, and an empty
    // field is refused. Unlike ParseNumber, this accepts what strtod reads as inf or nan.
    auto number = [](const std::string& t, double& v) {
      char* e = nullptr;
      v = std::strtod(t.c_str(), &e);
      return !t.empty() && e && *e == '\0';
    };
    cxeval::plot::BandPoint b;
    // The size is tested first, which keeps the indexes in range. The check comes before the
    // method is compared, so a malformed row of another method fails the run too.
    if (f.size() != 8 || !number(f[2], b.x) || !number(f[6], b.lo) || !number(f[7], b.hi)) {
      Fail("Error: malformed line " + std::to_string(line) + " of file " + path);
      return false;
    }
    if (f[1] != want) continue;
    // A new band starts where the name in the first column differs from that of the last row kept.
    // Rows of other methods leave `last` alone: with GO wanted, the rows A GO, A iGO, A GO, B GO
    // give two bands, A with two points and B with one. The test for empty starts the first band
    // even if its name is empty.
    if (bands.empty() || f[0] != last) bands.emplace_back();
    last = f[0];
    bands.back().push_back(b);
  }
  return true;
}

// False, with the message said, when the output would overwrite an input.
bool OutputClear(const std::vector<const char*>& inputs, const char* output) {
  std::vector<const char*> outputs;
  if (output) outputs.push_back(output);
  // An empty string means no clash. With standard output as the target the list of outputs is
  // empty.
  const std::string clash = cxeval::CheckOutputs(inputs, outputs);
  if (clash.empty()) return true;
  std::fputs(clash.c_str(), stderr);
  return false;
}

// Everything after the options; the status to exit with.
int Plot(int argc, char** argv, Request& request) {
  using cxeval::plot::Method;
  // main has already stepped past the options, so argv holds the file names and nothing else.
  std::vector<const char*> inputs(argv, argv + argc);
  // Comes before anything is read or opened for writing, while an input named as the output is
  // still intact.
  if (!OutputClear(inputs, request.output)) return 1;
  std::vector<cxeval::plot::Series> series;
  std::string first;  // the file whose method the others must share
  Method method = request.method_given ? request.options.method : Method::kUnknown;
  for (const char* path : inputs) {
    std::string text, error;
    cxeval::plot::Series s;
    // One unreadable or malformed file ends the run; no figure is drawn from the remaining ones.
    if (!ReadWhole(path, text)) return 1;
    if (!cxeval::plot::ParseSummary(text, path, s, error)) {
      Fail(error);
      return 1;
    }
    if (request.method_given) {
      // This compares layouts, so it tells GO rows from the others. Between iGO and Huh-loc, whose
      // rows look alike, -m is taken at its word.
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
      // Each file is held against the layout of the first and the method known so far; an unknown
      // method on either side is no clash. With files a_igo, b and c_loc, the first sets iGO, b
      // passes as unknown, and c_loc is refused because its name says Huh-loc.
      if (!series.empty() &&
          (s.layout != series[0].layout ||
           (m != Method::kUnknown && method != Method::kUnknown && m != method))) {
        Fail("Error: rows of another method than in " + first + " in file " + path);
        return 1;
      }
      // The first file whose name tells the method settles it for the whole figure, including
      // files already read.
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
  // The labels are made from all the paths in one call and come back in the order of the inputs,
  // which the loop below relies on.
  std::vector<std::string> names = cxeval::plot::FileLabels({inputs.begin(), inputs.end()});
  // With three files and one -l, the first file gets the given label and the other two keep the
  // ones made from their names.
  for (size_t k = 0; k < series.size(); ++k)
    series[k].name = k < request.labels.size() ? request.labels[k] : names[k];
  if (request.random) {
    // Rows of the random curves are picked by method name, so an unknown method would leave
    // nothing to look for. Status 2, because the remedy is an option.
    if (method == Method::kUnknown) {
      Fail("Error: give -m iGO or -m Huh-loc to say which random curves of " +
           std::string(request.random) + " to draw");
      return 2;
    }
    std::vector<std::vector<cxeval::plot::BandPoint>> bands;
    if (!ReadBands(request.random, method, bands)) return 1;
    // Bands and files are paired by position and their names are not compared, so equal counts are
    // required; this also keeps bands[k] below in range.
    if (bands.size() != series.size()) {
      Fail("Error: " + std::string(request.random) + "/random_curves.tsv has random curves of " +
           cxeval::plot::MethodName(method) + " for " + std::to_string(bands.size()) +
           " predictions, and " + std::to_string(series.size()) + " files are plotted");
      return 1;
    }
    for (size_t k = 0; k < series.size(); ++k) series[k].band = std::move(bands[k]);
  }

  // The figure is built whole in memory before Write opens the output, so a failed rendering never
  // touches the file.
  std::string figure, error;
  if (request.format == cxeval::plot::Format::kSvg) {
    figure = cxeval::plot::RenderSvg(series, request.options);
  } else if (!cxeval::plot::RenderImage(series, request.options, request.format, figure, error)) {
    Fail("Error: " + error);
    return 1;
  }
  return Write(request.output, figure) ? 0 : 1;
}

// Keeps empty fields, so that a field's index is the same in the header and in the rows: "a", two
// tabs and "b" give three fields. An empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

// Stricter than strtod: from_chars ignores the locale and takes no leading blank or plus sign, the
// number must fill the whole string, and inf and nan are refused. So 0.5 passes, while +0.5 and
// 0.5x do not. v may have been written even when the result is false, as with 0.5x.
bool ParseNumber(const std::string& s, double& v) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto [end, ec] = std::from_chars(b, e, v);
  return ec == std::errc() && end == e && std::isfinite(v);
}

// --sweep: every named column of every table against the parameter of its
// row, a line per column with its points in the order of the parameter.
int Sweep(int argc, char** argv, Request& request) {
  std::vector<const char*> inputs(argv, argv + argc);
  if (!OutputClear(inputs, request.output)) return 1;
  std::regex pattern;
  try {
    // Compiled before any table is read, so a mistake in the pattern is reported first.
    pattern = std::regex(request.pattern, std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    Fail("Error: --pattern " + request.pattern + " is not a regular expression");
    return 2;
  }
  // One list per swept column, filled from all tables, so that a line can run through points of
  // several files.
  std::vector<std::vector<std::pair<double, double>>> points(request.sweep.size());
  for (size_t f = 0; f < inputs.size(); ++f) {
    const char* path = inputs[f];
    std::string text;
    if (!ReadWhole(path, text)) return 1;
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Blank lines are dropped, so one at the end of a table is not taken for a row with too few
      // fields.
      if (!line.empty()) lines.push_back(line);
      at = end + 1;
    }
    if (lines.empty()) {
      Fail(std::string("Error: no header line in file ") + path);
      return 1;
    }
    const std::vector<std::string> head = SplitTabs(lines[0]);
    std::vector<size_t> column;
    for (const std::string& name : request.sweep) {
      // Looked up anew in each table, so tables may order their columns differently. Where a name
      // occurs twice in a header, the first one is used.
      const auto it = std::find(head.begin(), head.end(), name);
      if (it == head.end()) {
        Fail("Error: no column " + name + " in file " + path);
        return 1;
      }
      column.push_back(static_cast<size_t>(it - head.begin()));
    }
    // This column is optional; without it the parameter is searched for in the path.
    const auto named = std::find(head.begin(), head.end(), "prediction");
    for (size_t r = 1; r < lines.size(); ++r) {
      const std::vector<std::string> row = SplitTabs(lines[r]);
      const std::string where = std::string(" in file ") + path + " line " + std::to_string(r + 1);
      // Equal field counts make the indexes found in the header valid for the row, both for the
      // swept columns and for the prediction name.
      if (row.size() != head.size()) {
        Fail("Error: " + std::to_string(row.size()) + " fields where the header has " +
             std::to_string(head.size()) + where);
        return 1;
      }
      double x;
      // main lets through no parameters or one per table, so this test goes the same way for every
      // file of a run.
      if (f < request.parameters.size()) {
        x = request.parameters[f];
      } else {
        const std::string name = named != head.end()
                                     ? row[static_cast<size_t>(named - head.begin())]
                                     : std::string(path);
        std::smatch m;
        // Takes the first match in the name: group 1 if the pattern has one and it took part, else
        // the whole match. With the pattern t([0-9]+), the name run_t30_x yields 30. The text
        // found must itself be a finite number for ParseNumber.
        if (!std::regex_search(name, m, pattern) ||
            !ParseNumber(m.size() > 1 && m[1].matched ? m[1].str() : m[0].str(), x)) {
          Fail("Error: no parameter in " + name + " (--pattern " + request.pattern + ")" + where +
               "; give --parameter V per file");
          return 1;
        }
      }
      for (size_t c = 0; c < column.size(); ++c) {
        const std::string& v = row[column[c]];
        double y;
        // Leaves out this one point; the other columns of the row are still drawn. The row needs a
        // parameter all the same, since x was found before this loop.
        if (v == "NA" || v.empty()) continue;  // nothing to draw
        if (!ParseNumber(v, y)) {
          Fail("Error: " + request.sweep[c] + " " + v + " is not a number" + where);
          return 1;
        }
        points[c].emplace_back(x, y);
      }
    }
  }
  std::vector<cxeval::plot::Series> series(request.sweep.size());
  for (size_t c = 0; c < series.size(); ++c) {
    // Tables and rows can come in any order, while the line has to run from left to right. Only x
    // is compared and the sort is stable, so points with the same parameter stay in the order they
    // were read.
    std::stable_sort(points[c].begin(), points[c].end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    series[c].name = c < request.labels.size() ? request.labels[c] : request.sweep[c];
    // Each drawn row has just two fields, x and then y.
    for (auto [x, y] : points[c]) series[c].rows.push_back({{x, y}});
  }
  cxeval::plot::PlotOptions& o = request.options;
  // Fields are counted from 1, so this picks the y stored just above.
  o.y_field = 2;
  o.x_title = request.x_title.empty() ? "Parameter" : request.x_title;
  // A single column names the axis and the title; several columns share one axis, so it gets a
  // neutral word and the legend tells them apart.
  o.y_title = request.sweep.size() == 1 ? request.sweep[0] : "Value";
  if (o.title.empty())
    o.title = request.sweep.size() == 1 ? request.sweep[0] + " against the parameter"
                                        : "Measures against the parameter";
  std::string figure, error;
  if (request.format == cxeval::plot::Format::kSvg) {
    figure = cxeval::plot::RenderSvg(series, o);
  } else if (!cxeval::plot::RenderImage(series, o, request.format, figure, error)) {
    Fail("Error: " + error);
    return 1;
  }
  return Write(request.output, figure) ? 0 : 1;
}

// The format an output name asks for: its extension, letter case aside.
bool FormatOfName(std::string_view name, cxeval::plot::Format& format) {
  // Only the text after the last dot counts: fig.v2.PNG gives png. A dot in a directory, as in
  // run.1/fig, gives "1/fig", which is no known format. On false, `format` is left as it was, so
  // the caller keeps its default.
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
  // Standard output may carry the figure itself, so messages must go elsewhere.
  cxeval::SetMessageStream(stderr);
  Request request;
  bool format_given = false;
  // Codes for options without a short letter. Starting at 1000 keeps them clear of the character
  // codes that getopt_long returns for the short ones.
  enum { kOther = 1000, kVersion, kSweep, kPattern, kParameter, kXTitle, kRandom };
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"format", required_argument, nullptr, 'f'},
                                 {"method", required_argument, nullptr, 'm'},
                                 {"other", no_argument, nullptr, kOther},
                                 {"random", required_argument, nullptr, kRandom},
                                 {"title", required_argument, nullptr, 't'},
                                 {"label", required_argument, nullptr, 'l'},
                                 {"sweep", required_argument, nullptr, kSweep},
                                 {"pattern", required_argument, nullptr, kPattern},
                                 {"parameter", required_argument, nullptr, kParameter},
                                 {"x-title", required_argument, nullptr, kXTitle},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  // The leading colon keeps getopt_long from printing its own messages and makes it return ':' for
  // a missing argument, so both kinds of mistake reach OptionError through the default case.
  for (int c; (c = getopt_long(argc, argv, ":o:f:m:t:l:h", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        request.output = optarg;
        break;
      case 'f':
        // The dot turns the argument into something with an extension, so -f and file names share
        // one list of formats and the same disregard of letter case.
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
      case kRandom:
        request.random = optarg;
        break;
      case 't':
        request.options.title = optarg;
        break;
      case 'l':
        request.labels.emplace_back(optarg);
        break;
      case kSweep: {
        const std::string list = optarg;
        // Empty pieces are skipped: "a,,b" gives a and b, and "," alone gives nothing, which is
        // refused below. A second --sweep adds to the columns of the first.
        for (size_t at = 0; at <= list.size();) {
          size_t comma = list.find(',', at);
          if (comma == std::string::npos) comma = list.size();
          if (comma > at) request.sweep.push_back(list.substr(at, comma - at));
          at = comma + 1;
        }
        if (request.sweep.empty()) {
          Fail("Error: --sweep takes column names separated by commas");
          return 2;
        }
        break;
      }
      case kPattern:
        request.pattern = optarg;
        request.pattern_given = true;
        break;
      case kParameter: {
        double v;
        if (!ParseNumber(optarg, v)) {
          Fail(std::string("Error: --parameter takes a number, not ") + optarg);
          return 2;
        }
        request.parameters.push_back(v);
        break;
      }
      case kXTitle:
        request.x_title = optarg;
        break;
      case 'h':
        return cxeval::PrintOnStdout(kUsage);
      case kVersion:
        return cxeval::PrintVersion("cxeval-plot");
      default:
        return cxeval::OptionError("cxeval-plot", c, argc, argv);
    }
  }
  if (argc == 1) return cxeval::UsageOnStderr(kUsage);
  // getopt_long has moved the file names behind the options, so optind is the index of the first
  // one.
  if (optind >= argc) return cxeval::UsageError("cxeval-plot", "give at least one output_file");
  // Runs the figure of the files; its outputs are kept only on status 0.
  auto finish = [&](int (*figure)(int, char**, Request&)) {
    const int status =
        cxeval::RunCatchingFailures([&] { return figure(argc - optind, argv + optind, request); });
    if (status == 2) {
      cxeval::FinishOutputs(false);
      return 2;
    }
    return cxeval::FinishOutputs(status == 0) ? 0 : 1;
  };
  // Done after the loop because -f may come after -o, and an explicit -f wins over the extension.
  // The result is ignored on purpose: an unknown extension means SVG.
  if (!format_given && request.output) FormatOfName(request.output, request.format);
  // Keeps a figure, possibly binary, from being poured onto a terminal.
  if (!request.output && isatty(STDOUT_FILENO)) {
    Fail("Error: give -o out.svg, or send standard output to a file");
    return 2;
  }

  if (!request.sweep.empty()) {
    if (request.labels.size() > request.sweep.size()) {
      Fail("Error: more -l labels than --sweep columns");
      return 2;
    }
    // Parameters are matched to tables by position, so a partial list would leave it unclear where
    // each row's value comes from.
    if (!request.parameters.empty() &&
        request.parameters.size() != static_cast<size_t>(argc - optind)) {
      Fail("Error: give one --parameter per table, or none");
      return 2;
    }
    if (!request.parameters.empty() && request.pattern_given) {
      Fail("Error: --parameter and --pattern go apart");
      return 2;
    }
    // Filled in only after the clash test above, which must see what the user gave. The lookahead
    // allows no further digit up to the end, which selects the last number: in cut10_0.25.txt the
    // 10 is passed over because 0.25 follows, and 0.25 matches.
    if (!request.pattern_given) request.pattern = "[0-9]+(?:\\.[0-9]+)?(?=[^0-9]*$)";
    return finish(Sweep);
  }
  // These options have an effect only in Sweep; they are refused here rather than ignored.
  if (!request.parameters.empty() || request.pattern_given || !request.x_title.empty()) {
    Fail("Error: --pattern, --parameter and --x-title go with --sweep");
    return 2;
  }
  if (request.random && request.options.other_ratio) {
    Fail("Error: --random draws the ratio of the curves, not --other's");
    return 2;
  }
  if (request.labels.size() > static_cast<size_t>(argc - optind)) {
    Fail("Error: more -l labels than files");
    return 2;
  }

  return finish(Plot);
}
