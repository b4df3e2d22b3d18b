#include "plot/page.h"

#include <cmath>
#include <cstdio>

#include "plot/text.h"

namespace cxeval::plot {

namespace {

constexpr const char* kStyle = R"(
:root { color-scheme: light; }
body { font-family: "DejaVu Sans", Helvetica, Arial, sans-serif; margin: 0 auto; padding: 0 24px 48px;
       max-width: 1280px; color: #1a1a1a; background: #fff; line-height: 1.4; }
header { border-bottom: 2px solid #0072B2; margin-bottom: 12px; }
h1 { font-size: 1.6em; margin: 20px 0 4px; }
h2 { font-size: 1.3em; margin-top: 32px; border-bottom: 1px solid #ccc; }
h3 { font-size: 1.1em; margin: 20px 0 6px; }
.meta { color: #555; margin: 0 0 10px; }
nav a { margin-right: 16px; }
table { border-collapse: collapse; margin: 6px 0 10px; font-size: 0.92em; }
th, td { border: 1px solid #d0d0d0; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #eef3f8; }
table.sortable th { cursor: pointer; user-select: none; }
table.sortable th[aria-sort=ascending]::after { content: " \25B2"; }
table.sortable th[aria-sort=descending]::after { content: " \25BC"; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.best { font-weight: bold; background: #d8ecd8; }
td.best::after { content: " \2605"; color: #007a3d; }
tbody tr:nth-child(even) { background: #fafafa; }
tbody tr:nth-child(even) td.best { background: #d0e6d0; }
dl.columns { display: grid; grid-template-columns: max-content 1fr; gap: 2px 14px; font-size: 0.9em; }
dl.columns dt { font-weight: bold; }
dl.columns dd { margin: 0; }
.figures { display: flex; flex-wrap: wrap; gap: 12px; align-items: flex-start; }
svg { max-width: 100%; height: auto; }
svg.dist { border: 1px solid #e3e3e3; }
.ranked { display: flex; flex-wrap: wrap; gap: 24px; }
caption { text-align: left; font-weight: bold; padding: 2px 0; }
.note { color: #a04000; }
.scroll { overflow-x: auto; }
)";

constexpr const char* kScript = R"(
"use strict";
document.querySelectorAll("table.sortable").forEach(function (table) {
  var heads = table.tHead.rows[0].cells;
  Array.prototype.forEach.call(heads, function (th, col) {
    th.tabIndex = 0;
    function sort() {
      var dir = th.getAttribute("aria-sort") === "ascending" ? -1 : 1;
      Array.prototype.forEach.call(heads, function (h) { h.removeAttribute("aria-sort"); });
      th.setAttribute("aria-sort", dir === 1 ? "ascending" : "descending");
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      rows.sort(function (a, b) {
        var u = a.cells[col].getAttribute("data-v"), v = b.cells[col].getAttribute("data-v");
        if (u !== null && v !== null) return dir * (parseFloat(u) - parseFloat(v));
        if (u !== null) return -1;
        if (v !== null) return 1;
        return dir * a.cells[col].textContent.localeCompare(b.cells[col].textContent);
      });
      rows.forEach(function (r) { body.appendChild(r); });
    }
    th.addEventListener("click", sort);
    th.addEventListener("keydown", function (e) { if (e.key === "Enter") sort(); });
  });
});
)";

std::string Value(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

void SummaryTable(std::string& o, const ReportPage& page) {
  // The best value of each ranked column; ties are all marked.
  std::vector<double> best(page.columns.size(), NAN);
  for (size_t c = 0; c < page.columns.size(); ++c) {
    if (page.columns[c].better == 0) continue;
    for (const auto& row : page.rows) {
      if (c >= row.size() || !row[c].numeric || !std::isfinite(row[c].value)) continue;
      double v = row[c].value * page.columns[c].better;
      if (std::isnan(best[c]) || v > best[c]) best[c] = v;
    }
  }
  o += "<div class=\"scroll\"><table class=\"summary sortable\" id=\"summary-table\">\n<thead><tr>";
  for (const PageColumn& c : page.columns) {
    o += "<th title=\"";
    o += MarkupText(c.explanation) + "\">" + MarkupText(c.name) + "</th>";
  }
  o += "</tr></thead>\n<tbody>\n";
  for (const auto& row : page.rows) {
    o += "<tr>";
    for (size_t c = 0; c < row.size(); ++c) {
      const PageCell& cell = row[c];
      bool finite = cell.numeric && std::isfinite(cell.value);
      bool is_best = finite && c < best.size() && page.columns[c].better != 0 &&
                     cell.value * page.columns[c].better == best[c];
      o += "<td";
      if (cell.numeric) o += is_best ? " class=\"num best\"" : " class=\"num\"";
      if (finite) o += " data-v=\"" + Value(cell.value) + "\"";
      if (!cell.tip.empty()) {
        o += " title=\"";
        o += MarkupText(cell.tip) + "\"";
      }
      o += '>';
      o += MarkupText(cell.text);
      o += "</td>";
    }
    o += "</tr>\n";
  }
  o += "</tbody></table></div>\n";
  o += "<p>Click a heading to sort. The best value of each ranked column is marked "
       "\xE2\x98\x85.</p>\n";
  o += "<dl class=\"columns\">\n";
  for (const PageColumn& c : page.columns) {
    if (c.explanation.empty()) continue;
    o += "<dt>" + MarkupText(c.name) + "</dt><dd>" + MarkupText(c.explanation);
    if (c.better) o += c.better > 0 ? " Higher is better." : " Lower is better.";
    o += "</dd>\n";
  }
  o += "</dl>\n";
}

void Methods(std::string& o, const ReportPage& page) {
  for (size_t m = 0; m < page.methods.size(); ++m) {
    const PageMethod& method = page.methods[m];
    o += "<section class=\"method\" id=\"method-" + std::to_string(m + 1) + "\">\n<h3>" +
         MarkupText(MethodName(method.method)) + "</h3>\n";
    PlotOptions options;
    options.method = method.method;
    if (!method.curves.empty()) {
      o += "<div class=\"figures\">\n" + RenderInlineSvg(method.curves, options, "curves") +
           "</div>\n";
    }
    if (!method.distributions.empty()) {
      o += "<p>The score of each complex (bars) beside those of the complexes of random "
           "predictions of the same complex sizes (outline), the prediction's summary value "
           "(solid line) and that of the random predictions (dashed line, mean \xC2\xB1 one "
           "standard deviation shaded).</p>\n<div class=\"figures\">\n";
      for (size_t k = 0; k < method.distributions.size(); ++k) {
        const auto& d = method.distributions[k];
        o += RenderDistributionSvg(d.scores, d.marks, d.prediction, method.score_name, k);
      }
      o += "</div>\n";
    }
    o += "</section>\n";
  }
}

void RankedTable(std::string& o, const ReportPage& page, const std::vector<PageComplex>& list,
                 const char* caption) {
  o += "<table class=\"complexes sortable\"><caption>" + std::string(caption) +
       "</caption>\n<thead><tr><th title=\"data row of " + MarkupText(page.complexes_file) +
       "\">Row</th>";
  for (const std::string& c : page.complex_columns) o += "<th>" + MarkupText(c) + "</th>";
  o += "</tr></thead>\n<tbody>\n";
  for (const PageComplex& c : list) {
    o += "<tr><td class=\"num\" data-v=\"" + std::to_string(c.row) + "\"><a href=\"" +
         MarkupText(page.complexes_file) + "\" title=\"row " + std::to_string(c.row) + " of " +
         MarkupText(page.complexes_file) + "\">" + std::to_string(c.row) + "</a></td>";
    for (const std::string& cell : c.cells) o += "<td>" + MarkupText(cell) + "</td>";
    o += "</tr>\n";
  }
  o += "</tbody></table>\n";
}

void Pairs(std::string& o, const std::vector<std::pair<std::string, std::string>>& pairs,
           const char* cls, const char* a, const char* b) {
  if (pairs.empty()) return;
  o += std::string("<table class=\"") + cls + "\"><thead><tr><th>" + a + "</th><th>" + b +
       "</th></tr></thead>\n<tbody>\n";
  for (const auto& [k, v] : pairs)
    o += "<tr><td>" + MarkupText(k) + "</td><td>" + MarkupText(v) + "</td></tr>\n";
  o += "</tbody></table>\n";
}

}  // namespace

PageCell NumberCell(double value, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, value);
  return {b, value, true, {}};
}

PageCell TextCell(std::string text) { return {std::move(text), 0, false, {}}; }

std::string RenderPage(const ReportPage& page) {
  std::string o;
  o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<meta name=\"generator\" content=\"cxeval " +
       MarkupText(page.version) +
       "\">\n"
       "<title>" +
       MarkupText(page.title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  o += "<header>\n<h1>" + MarkupText(page.title) + "</h1>\n<p class=\"meta\">" +
       MarkupText(page.date) + " \xC2\xB7 cxeval " + MarkupText(page.version) + " \xC2\xB7 " +
       std::to_string(page.rows.size()) + (page.rows.size() == 1 ? " prediction" : " predictions") +
       "</p>\n<nav><a href=\"#summary\">Summary</a><a href=\"#methods\">Methods</a>"
       "<a href=\"#complexes\">Complexes</a><a href=\"#run\">Inputs and "
       "options</a></nav>\n</header>\n";

  o += "<section id=\"summary\">\n<h2>Summary</h2>\n";
  SummaryTable(o, page);
  o += "</section>\n";

  o += "<section id=\"methods\">\n<h2>Methods</h2>\n";
  if (page.methods.empty()) o += "<p>No method was run.</p>\n";
  Methods(o, page);
  o += "</section>\n";

  o += "<section id=\"complexes\">\n<h2>Complexes</h2>\n<p>Each prediction's complexes ranked by "
       "enrichment; the row number links to <a href=\"" +
       MarkupText(page.complexes_file) + "\">" + MarkupText(page.complexes_file) +
       "</a>, which has every complex.</p>\n";
  for (size_t k = 0; k < page.predictions.size(); ++k) {
    const PagePrediction& p = page.predictions[k];
    o += "<section class=\"prediction\" id=\"prediction-" + std::to_string(k + 1) + "\">\n<h3>" +
         MarkupText(p.name) + "</h3>\n";
    if (!p.note.empty()) o += "<p class=\"note\">" + MarkupText(p.note) + "</p>\n";
    o += "<div class=\"ranked\">\n";
    RankedTable(o, page, p.best, "Most enriched");
    RankedTable(o, page, p.worst, "Least enriched");
    o += "</div>\n</section>\n";
  }
  o += "</section>\n";

  o += "<section id=\"run\">\n<h2>Inputs and options</h2>\n";
  Pairs(o, page.inputs, "inputs", "Input", "File");
  Pairs(o, page.options, "options", "Option", "Value");
  o += "<p class=\"meta\">Made by cxeval " + MarkupText(page.version) + " on " +
       MarkupText(page.date) + ".</p>\n</section>\n";
  o += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return o;
}

}  // namespace cxeval::plot
