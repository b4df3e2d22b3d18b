// The complex layouts: ComplexReader against a model of its three layouts
// (lines split at LF, every CR dropped, tokens cut at spaces and tabs, the
// count checked), and the catalogue readers of cxeval-prepare complexes
// (quoted fields, nested complexes and their cycles) run for crashes.
//
// Input: control byte, then the file. Control bits 0x60 pick the layout of
// the model check, 0x1f the block size; the catalogue readers read the same
// file as every catalogue.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/complex_formats.h"
#include "common/name_index.h"
#include "fuzz_util.h"
#include "prepare/catalogues.h"

using namespace cxeval;

namespace {

struct Model {
  std::vector<std::string> complexes;  // "label|M1|M2..."
  bool error = false;
};

Model Expected(std::string_view s, ComplexFormat format) {
  Model m;
  uint64_t line = 0;
  while (!s.empty()) {
    size_t lf = s.find('\n');
    std::string text(s.substr(0, lf));
    s.remove_prefix(lf == std::string_view::npos ? s.size() : lf + 1);
    ++line;
    std::erase(text, '\r');
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
      if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    if (format != ComplexFormat::kCxeval && tokens.empty()) continue;
    std::string label;
    size_t first = 0;
    if (format == ComplexFormat::kCxeval) {
      label = text.substr(0, text.find_first_of(" \t"));
      first = label.empty() ? 0 : 1;
    } else if (format == ComplexFormat::kMembers) {
      label = "C" + std::to_string(line);
    } else {
      if (tokens.size() < 2) {
        m.error = true;
        return m;
      }
      label = tokens[0];
      first = 2;
      const std::string& count = tokens[1];
      bool whole = !count.empty() && count.find_first_not_of("0123456789") == std::string::npos;
      unsigned long long value = 0;
      if (whole) {
        try {
          value = std::stoull(count);
        } catch (const std::out_of_range&) {
          whole = false;
        }
      }
      if (!whole || value != tokens.size() - 2) {
        m.error = true;
        return m;
      }
    }
    std::string c = label;
    for (size_t k = first; k < tokens.size(); ++k) {
      ProteinNameFold(tokens[k]);
      c += "|" + tokens[k];
    }
    m.complexes.push_back(c);
  }
  return m;
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view file = fuzz::TakeControl(data, size, control);
  gzip = fuzz::LooksGzip(file);
  fuzz::WriteFile("c.txt", file);

  const ComplexFormat formats[] = {ComplexFormat::kCxeval, ComplexFormat::kMembers,
                                   ComplexFormat::kCounted, ComplexFormat::kCounted};
  const ComplexFormat format = formats[(control >> 5) & 3];
  ComplexList list;
  std::string error;
  bool ok = ReadComplexes("c.txt", format, list, error);
  Model m = Expected(fuzz::Text(file), format);
  std::vector<std::string> got;
  for (size_t k = 0; k < list.size(); ++k) {
    std::string c = list.labels[k];
    for (const std::string& member : list.members[k]) c += "|" + member;
    got.push_back(c);
  }
  if (ok == m.error || got != m.complexes) fuzz::Mismatch(gzip);

  using namespace cxeval::prepare;
  for (Layout layout : {Layout::kRows, Layout::kCorum, Layout::kComplexPortal, Layout::kHumap}) {
    CatalogueOptions options;
    options.all_set_members = control & 1;
    options.names = control & 2 ? NameKind::kUniprot : NameKind::kDefault;
    if (control & 4) options.complex_column = "Complex";
    std::vector<RawComplex> complexes;
    CatalogueCounts counts;
    if (ReadCatalogue("c.txt", layout, false, options, complexes, counts, error) &&
        layout == Layout::kComplexPortal)
      ExpandNested(complexes, counts, error);
  }
  Layout layout;
  RecogniseLayout("c.txt", layout, error);
  std::vector<RawComplex> complexes;
  CatalogueCounts counts;
  ReadCatalogue("c.txt", layout, true, CatalogueOptions{}, complexes, counts, error);
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
