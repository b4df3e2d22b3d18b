/*
 * Reads files of protein complexes into RawComplex records and then resolves complexes that name
 * each other. ReadCatalogue sends the simple layouts to ComplexReader and the tables to
 * TableReader and ReadTable, which finds its columns by header or number, filters rows and cuts
 * the member cell into names. TableReader keeps the first line's bytes, so the layout can be told
 * from it before the delimiter is set and the rows are read. ExpandNested works on the whole
 * collected vector, since a member may name a complex read later. Failures come back as false with
 * a message in `error`.
 */
#include "prepare/catalogues.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/complex_formats.h"
#include "common/input_checks.h"
#include "common/name_index.h"
#include "common/reader.h"
#include "prepare/location_table.h"

namespace cxeval::prepare {

namespace {

struct NamedLayout {
  const char* name;
  Layout layout;
};
constexpr NamedLayout kLayouts[] = {
    {"cxeval", Layout::kCxeval},   {"members", Layout::kMembers},
    {"counted", Layout::kCounted}, {"rows", Layout::kRows},
    {"corum", Layout::kCorum},     {"complexportal", Layout::kComplexPortal},
    {"humap", Layout::kHumap},     {"go", Layout::kGo},
};

std::string Where(const char* path, uint64_t line) {
  return std::string(" in file ") + path + " line " + std::to_string(line);
}

// Rows of a delimited table. With `quoted`, a cell that starts with a double
// quote runs to the closing one and may hold delimiters and line ends; a
// doubled quote inside it is one quote.
class TableReader {
 public:
  bool Open(const char* path) { return in_.Open(path, true, true); }
  // Has to come before the first Next, as rows already cut keep the old delimiter. FirstLine may
  // come earlier, since it neither cuts nor unquotes.
  void Split(char delimiter, bool quoted) {
    delimiter_ = delimiter;
    quoted_ = quoted;
  }
  // The first line as it is written (without its line end), read again by
  // the first Next: a file read once (a pipe) shows its layout by it.
  const std::string& FirstLine() {
    if (line_ == 0 && again_.empty()) {
      in_.Append(again_, kLineEnd, false);
      // The line end is stored too, or Next would run the header and the first data row together.
      if (in_.Peek() == '\n') again_ += static_cast<char>(in_.Get());
    }
    first_.assign(again_, 0, again_.size() - (!again_.empty() && again_.back() == '\n'));
    return first_;
  }
  // The next row; false at the end. `line` is where the row starts.
  // `unterminated` tells that the file ended inside a quoted cell.
  bool Next(std::vector<std::string>& cells, uint64_t& line) {
    cells.clear();
    // Tested before the line is counted, so a final line end adds no row. An empty line in the
    // middle still gives a row of one empty cell.
    if (Peek() < 0) return false;
    line = ++line_;
    std::string cell;
    for (;;) {
      int c = Get();
      if (c < 0 || c == '\n') {
        cells.push_back(std::move(cell));
        return true;
      }
      if (c == delimiter_) {
        cells.push_back(std::move(cell));
        cell.clear();
        continue;
      }
      // A quote opens a quoted cell only as its first character; in 5"x it is an ordinary byte.
      // Text after the closing quote is appended up to the next delimiter.
      if (quoted_ && c == '"' && cell.empty()) {
        for (;;) {
          c = Get();
          if (c < 0) {
            // The row is still returned, with the rest of the file in its last cell, and the flag
            // is the only sign of it.
            unterminated_ = true;
            break;
          }
          if (c == '"') {
            if (Peek() != '"') break;
            Get();
          } else if (c == '\n') {
            ++line_;
          } else if (c == '\r') {
            continue;
          }
          cell += static_cast<char>(c);
        }
        continue;
      }
      if (c != '\r') cell += static_cast<char>(c);
    }
  }
  bool unterminated() const { return unterminated_; }
  void CheckIntact() { in_.CheckIntact(); }

 private:
  static constexpr ByteClass kLineEnd{"\n"};
  // The cast keeps bytes from 0x80 up positive, or they would pass for the negative end mark.
  // Stored bytes come first, then the stream goes on behind them.
  int Peek() { return at_ < again_.size() ? static_cast<unsigned char>(again_[at_]) : in_.Peek(); }
  int Get() { return at_ < again_.size() ? static_cast<unsigned char>(again_[at_++]) : in_.Get(); }

  ByteReader in_;
  char delimiter_ = '\t';
  bool quoted_ = false;
  uint64_t line_ = 0;
  bool unterminated_ = false;
  std::string again_, first_;  // the first line, to be read again from again_[at_]
  size_t at_ = 0;
};

bool BlankRow(const std::vector<std::string>& cells) {
  for (const std::string& c : cells)
    if (!TrimBlanks(c).empty()) return false;
  return true;
}

// The next data row of `table`, blank rows counted and skipped; false at the
// end, or with `error` set at a row without a cell at `needed`.
bool NextDataRow(TableReader& table, size_t needed, const char* path,
                 std::vector<std::string>& cells, uint64_t& line, uint64_t& blank_lines,
                 std::string& error) {
  // The caller tells the end from a failure by `error`, which it must have emptied before the
  // first call.
  while (table.Next(cells, line)) {
    if (BlankRow(cells)) {
      ++blank_lines;
      continue;
    }
    if (cells.size() > needed) return true;
    error = "Error: too few columns" + Where(path, line);
    return false;
  }
  return false;
}

// The first of `names` among the header cells, or -1.
int64_t Column(const std::vector<std::string>& header, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    for (size_t i = 0; i < header.size(); ++i)
      if (TrimBlanks(header[i]) == name) return static_cast<int64_t>(i);
  }
  return -1;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Calls each(item) for the trimmed, non-empty items of `cell` cut at `sep`.
template <class Each>
void ForEachItem(std::string_view cell, char sep, Each&& each) {
  while (!cell.empty()) {
    // Without a further separator `at` is npos: the rest is the last item and the cell becomes
    // empty, which ends the loop. The cell "A;;B" gives two items, as the empty one is passed
    // over.
    size_t at = cell.find(sep);
    std::string_view item = TrimBlanks(cell.substr(0, at));
    cell.remove_prefix(at == std::string_view::npos ? cell.size() : at + 1);
    if (!item.empty()) each(item);
  }
}

bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool UpperOrDigit(char c) { return Upper(c) || Digit(c); }

// A UniProt accession: [OPQ][0-9][A-Z0-9]{3}[0-9], or
// [A-NR-Z][0-9]([A-Z][A-Z0-9]{2}[0-9]){1,2}.
bool UniprotAccession(std::string_view s) {
  if (s.size() == 6 && (s[0] == 'O' || s[0] == 'P' || s[0] == 'Q') && Digit(s[1]) &&
      UpperOrDigit(s[2]) && UpperOrDigit(s[3]) && UpperOrDigit(s[4]) && Digit(s[5]))
    return true;
  if ((s.size() != 6 && s.size() != 10) || !Upper(s[0]) || s[0] == 'O' || s[0] == 'P' ||
      s[0] == 'Q' || !Digit(s[1]))
    return false;
  // After two characters come groups of four, one for length 6 and two for length 10, so s[i + 3]
  // stays within the text. A0A024R1R8 passes as A0, then A024 and R1R8.
  for (size_t i = 2; i < s.size(); i += 4) {
    if (!Upper(s[i]) || !UpperOrDigit(s[i + 1]) || !UpperOrDigit(s[i + 2]) || !Digit(s[i + 3]))
      return false;
  }
  return true;
}

// A Complex Portal participant without its stoichiometry: the accession of a
// protein (an isoform or chain suffix dropped), a "CPX-" complex kept as it
// is; false for anything else (a small molecule, an RNA).
bool ProteinOrComplex(std::string_view id, std::string& out) {
  if (id.substr(0, 4) == "CPX-") {
    out.assign(id);
    return true;
  }
  // "P12345-2" becomes "P12345"; without a hyphen find gives npos and the whole id is tested.
  std::string_view accession = id.substr(0, id.find('-'));
  if (!UniprotAccession(accession)) return false;
  out.assign(accession);
  return true;
}

// Drops a trailing "(stoichiometry)".
std::string_view WithoutStoichiometry(std::string_view item) {
  if (!item.empty() && item.back() == ')') {
    size_t open = item.rfind('(');
    if (open != std::string_view::npos) item = TrimBlanks(item.substr(0, open));
  }
  return item;
}

bool ParseWhole(std::string_view s, uint64_t& out) {
  // Eighteen digits stay below 10^18, so v cannot overflow and the value also fits the int64_t
  // that ReadTable turns column numbers into. Leading zeros count towards the limit, and `out` is
  // untouched on failure.
  if (s.empty() || s.size() > 18) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (!Digit(c)) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  out = v;
  return true;
}

// Cell indexes from 0; -1 marks a column the layout lacks or the options do not ask for, and
// ReadTable skips the filter that would use it.
struct Columns {
  int64_t id = -1, organism = -1, members = -1, confidence = -1;
  char separator = ';';
};

// The header of `path` names its catalogue; `missing` the first column it lacks.
bool CatalogueColumns(Layout layout, const std::vector<std::string>& h, const CatalogueOptions& o,
                      Columns& c, std::string& missing) {
  // Only the first failure is kept, under the first of the accepted names: a hu.MAP header with
  // neither id column is reported as lacking HuMAP2_ID.
  auto need = [&](int64_t& at, std::initializer_list<const char*> names) {
    at = Column(h, names);
    if (at < 0 && missing.empty()) missing = *names.begin();
  };
  switch (layout) {
    case Layout::kCorum: {
      bool v5 = Column(h, {"complex_id"}) >= 0;
      need(c.id, {v5 ? "complex_id" : "ComplexID"});
      if (!o.organism.empty()) need(c.organism, {v5 ? "organism" : "Organism"});
      switch (o.names) {
        case NameKind::kUniprot:
          need(c.members, {v5 ? "subunits_uniprot_id" : "subunits(UniProt IDs)"});
          break;
        case NameKind::kEntrez:
          need(c.members, {v5 ? "subunits_entrez_id" : "subunits(Entrez IDs)"});
          break;
        default:
          need(c.members, {v5 ? "subunits_gene_name" : "subunits(Gene name)"});
      }
      c.separator = ';';
      break;
    }
    case Layout::kComplexPortal:
      need(c.id, {"#Complex ac"});
      if (!o.organism.empty()) need(c.organism, {"Taxonomy identifier"});
      need(c.members, {"Identifiers (and stoichiometry) of molecules in complex"});
      c.separator = '|';
      break;
    case Layout::kHumap:
      need(c.id, {"HuMAP2_ID", "HuMAP3_ID"});
      need(c.confidence, {"Confidence", "ComplexConfidence"});
      need(c.members, {o.names == NameKind::kUniprot ? "Uniprot_ACCs" : "genenames"});
      c.separator = ' ';
      break;
    default:
      break;
  }
  return missing.empty();
}

// The letters before the first digit: what ids of one kind share ("C",
// "Cluster", "CPX-", "GO:"), and what gene names mostly do not.
std::string_view Stem(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && !Digit(s[i])) ++i;
  return s.substr(0, i);
}

// A guess among the simple layouts for a file that is no catalogue.
std::string GuessSimple(const char* path) {
  // Opened as cxeval, each line's first field arrives as the label and the others as members,
  // which is what the tests below compare.
  ComplexReader reader;
  if (!reader.Open(path, ComplexFormat::kCxeval, false)) return "";
  ComplexRecord rec;
  bool counted = true, one_stem = true, any = false;
  std::string stem;
  uint64_t members = 0, members_of_stem = 0;
  for (int n = 0; n < 2000 && reader.Next(rec) == ComplexReader::kComplex; ++n) {
    if (rec.label.empty() && rec.members.empty()) continue;
    uint64_t count;
    if (rec.members.empty() || !ParseWhole(rec.members[0], count)) counted = false;
    if (!any) stem = Stem(rec.label);
    any = true;
    if (Stem(rec.label) != stem) one_stem = false;
    for (std::string_view m : rec.members) {
      ++members;
      // Lines such as "C1 P1 P2" have the stem "C" and no member with it, which points to labels.
      // In "P1 P2 P3" the members share the first field's stem, which points to members only.
      members_of_stem += Stem(m) == stem;
    }
  }
  if (!any) return "";
  if (counted)
    return ": every line's second field is a number, the members after it: --from counted?";
  // Labels look alike and unlike the members.
  if (one_stem && !stem.empty() && 2 * members_of_stem < members)
    return ": every line's first field looks like a label: --from cxeval?";
  return ": the first field of a line looks like its other members: --from members?";
}

}  // namespace

bool ParseLayout(std::string_view name, Layout& layout) {
  for (const NamedLayout& l : kLayouts) {
    if (name == l.name) {
      layout = l.layout;
      return true;
    }
  }
  return false;
}

const char* LayoutName(Layout layout) {
  for (const NamedLayout& l : kLayouts)
    if (l.layout == layout) return l.name;
  return "?";
}

namespace {

// The catalogue whose header `line` is (its tab-separated cells), if any.
bool LayoutOfHeader(const std::string& line, Layout& layout) {
  std::vector<std::string> h;
  for (size_t at = 0;;) {
    size_t tab = line.find('\t', at);
    h.emplace_back(line, at, tab == std::string::npos ? std::string::npos : tab - at);
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  if (Column(h, {"#Complex ac"}) == 0) {
    layout = Layout::kComplexPortal;
    return true;
  }
  if (Column(h, {"ComplexID", "complex_id"}) >= 0) {
    layout = Layout::kCorum;
    return true;
  }
  // hu.MAP separates by commas, so the tab cut leaves its header whole in h[0] and the first name
  // ends at the first comma.
  std::string_view first = std::string_view(h[0]).substr(0, h[0].find(','));
  if (first == "HuMAP2_ID" || first == "HuMAP3_ID") {
    layout = Layout::kHumap;
    return true;
  }
  return false;
}

std::string NotACatalogue(const char* path) {
  // The guess reads the file again: not a pipe's.
  struct stat st;
  const bool again = stat(path, &st) == 0 && S_ISREG(st.st_mode);
  return std::string("Error: file ") + path +
         " does not start with the header of a catalogue (corum, complexportal, humap); give "
         "--from" +
         (again ? GuessSimple(path) : "");
}

bool ReadTable(TableReader& table, const char* path, Layout layout, const CatalogueOptions& o,
               std::vector<RawComplex>& out, CatalogueCounts& counts, std::string& error);

}  // namespace

bool RecogniseLayout(const char* path, Layout& layout, std::string& error) {
  TableReader table;
  if (!table.Open(path)) {
    error = std::string("Error: cannot open file ") + path + " for read";
    return false;
  }
  if (LayoutOfHeader(table.FirstLine(), layout)) return true;
  error = NotACatalogue(path);
  return false;
}

// On failure `out` and `counts` may already hold what was read before the bad line, so the caller
// cannot take them as untouched. With `recognise`, the value passed in `layout` is ignored.
bool ReadCatalogue(const char* path, Layout& layout, bool recognise, const CatalogueOptions& o,
                   std::vector<RawComplex>& out, CatalogueCounts& counts, std::string& error) {
  const std::string cannot_open = std::string("Error: cannot open file ") + path + " for read";
  if (!recognise &&
      (layout == Layout::kCxeval || layout == Layout::kMembers || layout == Layout::kCounted)) {
    ComplexReader reader;
    ComplexFormat format = layout == Layout::kCxeval    ? ComplexFormat::kCxeval
                           : layout == Layout::kMembers ? ComplexFormat::kMembers
                                                        : ComplexFormat::kCounted;
    // A file of members only whose first fields never occur as members
    // elsewhere may hold labels: the layout check says so.
    bool check_layout = format != ComplexFormat::kMembers;
    // (A pipe is not sampled: it is read once.)
    if (!check_layout && GuessComplexLayout(path).known) {
      ComplexReader peek;
      if (peek.Open(path, format, true)) {
        std::unordered_set<std::string> later;
        std::vector<std::string> firsts;
        ComplexRecord r;
        for (int n = 0; n < 2000 && peek.Next(r) == ComplexReader::kComplex; ++n) {
          if (r.members.empty()) continue;
          firsts.emplace_back(r.members[0]);
          for (size_t k = 1; k < r.members.size(); ++k) later.emplace(r.members[k]);
        }
        size_t never = 0;
        for (const std::string& f : firsts) never += later.count(f) == 0;
        // Repeated first fields count each time. With 10 lines, 6 first fields never seen later
        // give 12 > 10 and ask for the check; 5 give 10 and do not.
        check_layout = never * 2 > firsts.size();
      }
    }
    if (check_layout) CheckComplexLayout(path, format, false, "--from");
    if (!reader.Open(path, format, false)) {
      error = reader.error();
      return false;
    }
    ComplexRecord rec;
    for (;;) {
      ComplexReader::Status s = reader.Next(rec);
      if (s == ComplexReader::kEnd) break;
      if (s == ComplexReader::kError) {
        error = reader.error();
        return false;
      }
      ++counts.complexes;
      RawComplex& c = out.emplace_back();
      c.label.assign(rec.label);
      c.members.assign(rec.members.begin(), rec.members.end());
      // Only the pointer is stored: the path must outlive the records, as ExpandNested still
      // prints it.
      c.file = path;
      c.line = rec.line;
    }
    counts.blank_lines += reader.blank_lines();
    return true;
  }

  TableReader table;
  if (!table.Open(path)) {
    error = cannot_open;
    return false;
  }
  // Told by the header itself, so that a pipe is read once.
  if (recognise && !LayoutOfHeader(table.FirstLine(), layout)) {
    error = NotACatalogue(path);
    // Damaged gzip data may be what hid the header; it is then raised from here and takes the
    // place of `error`.
    table.CheckIntact();
    return false;
  }
  // Complex Portal rows are cut with quotes as ordinary characters, so a cell that starts with one
  // cannot swallow the lines after it.
  table.Split(layout == Layout::kHumap ? ',' : '\t', layout != Layout::kComplexPortal);
  if (ReadTable(table, path, layout, o, out, counts, error)) return true;
  table.CheckIntact();  // damaged gzip data is the error, not the line it made
  return false;
}

namespace {

bool ReadTable(TableReader& table, const char* path, Layout layout, const CatalogueOptions& o,
               std::vector<RawComplex>& out, CatalogueCounts& counts, std::string& error) {
  std::vector<std::string> cells;
  uint64_t line = 0;
  error.clear();  // a row loop ends at the end of the file or with an error

  if (layout == Layout::kRows) {
    // Columns by number need no header; a name needs one.
    auto number = [](const std::string& s, int64_t& at) {
      // Columns count from 1 for the user and from 0 in `cells`: "3" becomes 2. "0" is no number
      // here and is looked up as a header name.
      uint64_t v;
      if (!ParseWhole(s, v) || v == 0) return false;
      at = static_cast<int64_t>(v) - 1;
      return true;
    };
    int64_t complex_col, member_col;
    // With two numbers the first line is data and stays unread here; with one name the header line
    // is taken, even if the other column is a number. find then sets both columns, as && may have
    // left member_col unset.
    bool by_number = number(o.complex_column, complex_col) && number(o.member_column, member_col);
    if (!by_number) {
      if (!table.Next(cells, line)) {
        error = std::string("Error: no header line in file ") + path;
        return false;
      }
      auto find = [&](const std::string& name, int64_t& at) {
        if (number(name, at)) return true;
        at = Column(cells, {name.c_str()});
        if (at >= 0) return true;
        error = "Error: no column \"" + name + "\"" + Where(path, line);
        return false;
      };
      if (!find(o.complex_column, complex_col) || !find(o.member_column, member_col)) return false;
    }
    // Positions instead of pointers, because `out` moves its elements as it grows. Rows of one id
    // need not be adjacent, but the map lasts for one call: the same id in a further file starts a
    // new complex.
    std::unordered_map<std::string, size_t> index;  // complex id -> position in `out`
    const size_t needed = static_cast<size_t>(std::max(complex_col, member_col));
    while (NextDataRow(table, needed, path, cells, line, counts.blank_lines, error)) {
      std::string_view id = TrimBlanks(cells[complex_col]);
      std::string_view member = TrimBlanks(cells[member_col]);
      auto [it, fresh] = index.try_emplace(std::string(id), out.size());
      if (fresh) {
        ++counts.complexes;
        RawComplex& c = out.emplace_back();
        c.label.assign(id);
        c.file = path;
        c.line = line;
      }
      if (!member.empty()) out[it->second].members.emplace_back(member);
    }
    return error.empty();
  }

  if (!table.Next(cells, line)) {
    error = std::string("Error: no header line in file ") + path;
    return false;
  }
  Columns col;
  std::string missing;
  if (layout == Layout::kComplexPortal && o.names != NameKind::kDefault &&
      o.names != NameKind::kUniprot) {
    error = std::string("Error: file ") + path +
            " names members by UniProt accession only; map them with --map or --map-gaf";
    return false;
  }
  if (layout == Layout::kHumap && o.names == NameKind::kEntrez) {
    error = std::string("Error: file ") + path + " has no Entrez ids (--names uniprot or symbol)";
    return false;
  }
  if (layout == Layout::kHumap && !o.organism.empty()) {
    error = std::string("Error: file ") + path + " has no organism column for --organism";
    return false;
  }
  if (!CatalogueColumns(layout, cells, o, col, missing)) {
    error = "Error: no column \"" + missing + "\"" + Where(path, line);
    return false;
  }
  // The largest wanted index, so one size test per row covers the cells read below; a -1 never
  // raises it.
  const size_t needed =
      static_cast<size_t>(std::max({col.id, col.organism, col.members, col.confidence}));
  std::string member;
  while (NextDataRow(table, needed, path, cells, line, counts.blank_lines, error)) {
    ++counts.complexes;
    if (col.organism >= 0 && !SameIgnoringCase(TrimBlanks(cells[col.organism]), o.organism)) {
      ++counts.other_organism;
      continue;
    }
    if (col.confidence >= 0) {
      uint64_t confidence;
      std::string_view text = TrimBlanks(cells[col.confidence]);
      if (!ParseWhole(text, confidence)) {
        error = "Error: a confidence \"" + std::string(text) + "\" that is not a whole number" +
                Where(path, line);
        return false;
      }
      // Lower is better: a maximum of 2 keeps 1 and 2 and drops 3.
      if (confidence > o.max_confidence) {
        ++counts.low_confidence;
        continue;
      }
    }
    // The complex stays in `out` even if none of its items is kept. `c` remains valid since
    // nothing is appended to `out` before the row is done.
    RawComplex& c = out.emplace_back();
    c.label.assign(TrimBlanks(cells[col.id]));
    c.file = path;
    c.line = line;
    ForEachItem(cells[col.members], col.separator, [&](std::string_view item) {
      if (layout != Layout::kComplexPortal) {
        // CORUM writes "None" where a subunit has no gene name or id.
        if (item == "None") {
          ++counts.unnamed;
          return;
        }
        c.members.emplace_back(item);
        return;
      }
      // Has to come before the bracket test: "[P12345,P67890](2)" ends in ")" until its count is
      // cut off.
      item = WithoutStoichiometry(item);
      if (item.size() >= 2 && item.front() == '[' && item.back() == ']') {
        // A molecule set: any one of them takes the place.
        if (!o.all_set_members) {
          ++counts.set_members;
          return;
        }
        // The brackets are cut off and each listed protein becomes an ordinary member; "[]" gives
        // none.
        ForEachItem(item.substr(1, item.size() - 2), ',', [&](std::string_view one) {
          if (ProteinOrComplex(one, member)) {
            c.members.push_back(member);
          } else {
            ++counts.non_protein;
          }
        });
        return;
      }
      if (ProteinOrComplex(item, member)) {
        c.members.push_back(member);
      } else {
        ++counts.non_protein;
      }
    });
  }
  if (!error.empty()) return false;
  // An open quote runs to the end of the file, so the row with it is the last and `line` still
  // holds its start.
  if (table.unterminated()) {
    error = "Error: a quoted field that never ends" + Where(path, line);
    return false;
  }
  return true;
}

}  // namespace

// Depth-first walk with its own stack, so deep nesting does not use up the call stack. Members are
// read from `complexes` and results gathered in `expanded` until all is done, so an error leaves
// the members as they were.
bool ExpandNested(std::vector<RawComplex>& complexes, CatalogueCounts& counts, std::string& error) {
  auto nested = [](const std::string& m) { return m.compare(0, 4, "CPX-") == 0; };
  // The keys point into the labels, so neither the vector nor a label may change while the map is
  // in use. Of equal labels the first complex is found.
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < complexes.size(); ++i) index.try_emplace(complexes[i].label, i);
  const size_t n = complexes.size();
  std::vector<uint8_t> state(n, 0);  // 0 not yet, 1 on the path, 2 expanded
  std::vector<std::vector<std::string>> expanded(n);
  struct Frame {
    size_t node, next;
  };
  std::vector<Frame> stack;
  for (size_t root = 0; root < n; ++root) {
    if (state[root]) continue;
    state[root] = 1;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      // The push_back at the end of the loop may move the frames, so `f` is not used after it, and
      // f.next has moved on by then.
      Frame& f = stack.back();
      const std::vector<std::string>& ms = complexes[f.node].members;
      // All members were visited, so every nested complex found among them is in state 2 and its
      // list is final.
      if (f.next == ms.size()) {
        std::vector<std::string>& e = expanded[f.node];
        if (std::none_of(ms.begin(), ms.end(), nested)) {
          e = ms;
        } else {
          // Each member once, at its first place: a complex held twice at
          // every level would otherwise double the members per level.
          std::unordered_set<std::string> in;
          auto add = [&](const std::string& m) {
            if (in.insert(m).second) e.push_back(m);
          };
          for (const std::string& m : ms) {
            if (!nested(m)) {
              add(m);
              continue;
            }
            auto it = index.find(m);
            if (it == index.end()) {
              // Counted here and not in the walk below, so each occurrence counts once; the name
              // itself is dropped from the members.
              ++counts.nested_missing;
              continue;
            }
            ++counts.nested_expanded;
            // With CPX-1 = A, CPX-2, B and CPX-2 = B, C the result for CPX-1 is A, B, C: B takes
            // its place from the nested list.
            for (const std::string& x : expanded[it->second]) add(x);
          }
        }
        state[f.node] = 2;
        stack.pop_back();
        continue;
      }
      const std::string& m = ms[f.next++];
      if (!nested(m)) continue;
      auto it = index.find(m);
      // A complex already expanded is reused, however many others name it, so each is walked once.
      if (it == index.end() || state[it->second] == 2) continue;
      if (state[it->second] == 1) {
        std::string path;
        bool on = false;
        // Ancestors outside the cycle are left out: with CPX-1, CPX-2, CPX-3 on the stack and
        // CPX-3 naming CPX-2, the text is CPX-2 > CPX-3 > CPX-2.
        for (const Frame& s : stack) {
          on = on || s.node == it->second;
          if (on) path += complexes[s.node].label + " > ";
        }
        const RawComplex& c = complexes[it->second];
        error = "Error: complex " + c.label + " contains itself (" + path + c.label + ")" +
                Where(c.file, c.line);
        return false;
      }
      state[it->second] = 1;
      stack.push_back({it->second, 0});
    }
  }
  for (size_t i = 0; i < n; ++i) complexes[i].members = std::move(expanded[i]);
  return true;
}

}  // namespace cxeval::prepare
