/*
 * Reads a tab-separated table into genes with their location numbers, and decides which location
 * names the output format can hold. The header line fixes the column positions, and each later
 * line is split and merged into its gene's entry. The first error stops the reading and is printed
 * after the loop; the result is filled only when there was none.
 */
#include "prepare/location_table.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "common/writer.h"

namespace cxeval::prepare {

namespace {

// Splits a line at its tabs.
void SplitTabs(std::string_view v, std::vector<std::string_view>& cells) {
  // The cells are views into the line, valid until the next one is read. An empty line gives one
  // empty cell, and a tab at the end gives an empty last cell.
  cells.clear();
  for (;;) {
    size_t tab = v.find('\t');
    cells.push_back(v.substr(0, tab));
    if (tab == std::string_view::npos) return;
    v.remove_prefix(tab + 1);
  }
}

}  // namespace

bool WritableLocation(std::string_view name) {
  if (name.empty() || name.find_first_of(",\n\r") != std::string_view::npos) return false;
  // Case is ignored for ASCII letters, so "Ambiguous" is refused as well.
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded != "ambiguous";
}

bool ReadLocationTable(const char* path, const std::string& gene_column,
                       const std::vector<std::string>& location_columns, LocationTable& out) {
  ByteReader in;
  if (!in.Open(path, false, true)) {
    ReportError("Error: cannot open file %s for read\n", path);
    return false;
  }
  std::string error;
  size_t gene_col = 0;
  std::vector<size_t> loc_cols;
  size_t needed = 0;
  std::map<std::string, std::vector<uint32_t>> genes;  // byte order
  std::unordered_map<std::string, uint32_t> name_index;
  std::vector<std::string> names;
  std::vector<std::string_view> cells;
  uint64_t rows = 0, no_gene = 0;
  // Returns false so that a line handler can record the error and end ForEachLine in one
  // statement.
  auto fail = [&](const std::string& what, uint64_t n) {
    error = "Error: " + what + " in file " + path + " line " + std::to_string(n);
    return false;
  };
  ForEachLine(in, [&](std::string_view v, uint64_t n) {
    SplitTabs(v, cells);
    if (n == 1) {
      auto column = [&](const std::string& name, size_t& at) {
        for (size_t i = 0; i < cells.size(); ++i) {
          if (TrimBlanks(cells[i]) == name) {
            at = i;
            return true;
          }
        }
        return fail("no column \"" + name + "\"", n);
      };
      if (!column(gene_column, gene_col)) return false;
      // The highest column index in use: with columns 0 and 3 a row needs at least four cells, and
      // extra cells do no harm.
      needed = gene_col;
      for (const std::string& name : location_columns) {
        size_t at;
        if (!column(name, at)) return false;
        loc_cols.push_back(at);
        needed = std::max(needed, at);
      }
      return true;
    }
    if (v.empty()) return true;
    ++rows;
    if (cells.size() <= needed) return fail("too few columns", n);
    std::string gene(TrimBlanks(cells[gene_col]));
    if (gene.empty()) {
      ++no_gene;
      return true;
    }
    // Creates the entry before any location is seen, so a gene with empty cells is still listed,
    // with no locations.
    std::vector<uint32_t>& locs = genes[gene];
    for (size_t col : loc_cols) {
      std::string_view cell = cells[col];
      while (!cell.empty()) {
        size_t semi = cell.find(';');
        std::string_view name = TrimBlanks(cell.substr(0, semi));
        // For "a; b" the first round takes "a" and leaves " b"; the second finds no semicolon and
        // empties the cell, which ends the loop.
        cell.remove_prefix(semi == std::string_view::npos ? cell.size() : semi + 1);
        if (name.empty()) continue;
        if (!WritableLocation(name))
          return fail("a location name with a comma, or \"ambiguous\"", n);
        auto [it, fresh] = name_index.try_emplace(std::string(name), names.size());
        if (fresh) names.emplace_back(name);
        if (std::find(locs.begin(), locs.end(), it->second) == locs.end()) {
          locs.push_back(it->second);
        }
      }
    }
    return true;
  });
  // An empty file never reaches the header handler, which leaves the location columns unset
  // without an error.
  if (error.empty() && loc_cols.empty()) fail("no header line", 1);
  if (!error.empty()) {
    in.CheckIntact();  // damaged gzip data is the error, not the line it made
    ReportError("%s\n", error.c_str());
    return false;
  }
  out.genes.reserve(genes.size());
  out.locations.reserve(genes.size());
  for (auto& [gene, locs] : genes) {
    out.genes.push_back(gene);
    out.locations.push_back(std::move(locs));
  }
  out.names = std::move(names);
  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  ReportError("table rows: %llu (%llu without gene); genes: %llu; location names: %llu\n", u(rows),
              u(no_gene), u(out.genes.size()), u(out.names.size()));
  return true;
}

}  // namespace cxeval::prepare
