/*
 * Builds a report as one HTML page in a single string, with its style sheet, script and SVG
 * figures inside it. RenderPage lays out the sections in order and passes the same string to the
 * helpers, each of which appends its part; they share no other state. Text from the report goes
 * through MarkupText on its way into the markup, while the finished SVG is inserted as it comes.
 * Cells made by NumberCell keep the unrounded value next to the printed text, and that value
 * decides the marks for the best result and the sorting in the browser. The script finds its
 * tables and buttons by the classes, ids and data attributes written here, so both sides have to
 * change together.
 */
#include "plot/page.h"

#include <cmath>
#include <cstdio>

#include "plot/text.h"

namespace cxeval::plot {

namespace {

// A raw string, so the backslash escapes for the arrows and the star reach the browser as CSS
// escapes. The textareas with the text to copy are moved off the page instead of being hidden with
// display: none, because the script has to be able to select their content.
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
h3 { overflow-wrap: anywhere; }
td .wrap { max-width: 32em; overflow-wrap: anywhere; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td .sub { display: block; font-size: 0.78em; color: #555; font-weight: normal; }
table.summary th { font-size: 0.95em; }
table.paper td, table.paper th { padding: 2px 10px; }
textarea.copy { position: absolute; left: -9999px; width: 1px; height: 1px; }
.paper-view button { margin: 0 8px 4px 0; }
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
)";

// Sorting reads the old direction before clearing the marks, so a second activation of the same
// heading reverses it. Cells with data-v compare as numbers and stay ahead of cells without it in
// either direction; two cells without it compare as text. Copying uses the clipboard interface
// where the browser offers it in a secure context, and otherwise selects the textarea and runs the
// older copy command; the tick appears only after a copy that succeeded.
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
document.querySelectorAll("button[data-copy]").forEach(function (button) {
  button.addEventListener("click", function () {
    var text = document.getElementById(button.getAttribute("data-copy"));
    function done() { button.textContent = button.getAttribute("data-label") + " \u2713"; }
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text.value).then(done);
    } else {
      text.select();
      if (document.execCommand("copy")) done();
    }
  });
});
)";

// 17 significant digits are enough to get the same double back, so cells that look equal after
// rounding still sort by their true values. 0.1 is written as 0.10000000000000001.
std::string Value(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Goes over the rows twice: a cell can be marked as best only once its whole column has been seen.
// The index, counted from 0, becomes the id of the table, counted from 1.
void SummaryTable(std::string& o, const SummaryGroup& group, size_t index) {
  // The best value of each ranked column; ties are all marked.
  std::vector<double> best(group.columns.size(), NAN);
  // NAN means that no value has been seen yet, and it stays for unranked columns and for columns
  // without a finite number.
  for (size_t c = 0; c < group.columns.size(); ++c) {
    if (group.columns[c].better == 0) continue;
    for (const auto& row : group.rows) {
      // A row may be shorter than the list of columns, and cells that are text or not finite take
      // no part in the ranking.
      if (c >= row.size() || !row[c].numeric || !std::isfinite(row[c].value)) continue;
      // The sign of `better` turns both kinds of column into a search for the largest product.
      // With better -1, the values 0.2 and 0.5 become -0.2 and -0.5, and 0.2 wins.
      double v = row[c].value * group.columns[c].better;
      if (std::isnan(best[c]) || v > best[c]) best[c] = v;
    }
  }
  o += "<h3>" + MarkupText(group.title) + "</h3>\n";
  if (!group.note.empty()) o += "<p class=\"meta\">" + MarkupText(group.note) + "</p>\n";
  o += "<table class=\"summary sortable\" id=\"summary-" + std::to_string(index + 1) +
       "\">\n<thead><tr>";
  for (const PageColumn& c : group.columns) {
    o += "<th title=\"";
    o += MarkupText(c.explanation) + "\">" + MarkupText(c.name) + "</th>";
  }
  o += "</tr></thead>\n<tbody>\n";
  for (const auto& row : group.rows) {
    o += "<tr>";
    for (size_t c = 0; c < row.size(); ++c) {
      const PageCell& cell = row[c];
      bool finite = cell.numeric && std::isfinite(cell.value);
      // Repeats the product stored above, so the exact comparison holds for the winner and for
      // each value equal to it. Values that only look equal after rounding are not ties. The size
      // test comes first because it guards the access to group.columns.
      bool is_best = finite && c < best.size() && group.columns[c].better != 0 &&
                     cell.value * group.columns[c].better == best[c];
      o += "<td";
      if (cell.numeric) o += is_best ? " class=\"num best\"" : " class=\"num\"";
      // A numeric cell that is not finite gets no data-v, so the script places it after the
      // numbers.
      if (finite) o += " data-v=\"" + Value(cell.value) + "\"";
      if (!cell.tip.empty()) {
        o += " title=\"";
        o += MarkupText(cell.tip) + "\"";
      }
      o += '>';
      o += MarkupText(cell.text);
      if (!cell.sub.empty()) {
        o += "<span class=\"sub\">";
        size_t from = 0;
        // Each line is escaped on its own and the break added afterwards; escaping the whole text
        // would turn the breaks into visible characters. "a" and "b" with a newline between them
        // become a, a break and b.
        for (size_t nl; (nl = cell.sub.find('\n', from)) != std::string::npos; from = nl + 1)
          o += MarkupText(cell.sub.substr(from, nl - from)) + "<br>";
        o += MarkupText(cell.sub.substr(from)) + "</span>";
      }
      o += "</td>";
    }
    o += "</tr>\n";
  }
  o += "</tbody></table>\n";
  o += "<dl class=\"columns\">\n";
  // Repeats the explanations from the headings' tooltips as visible text, for print and for
  // screens without a pointer, and adds which direction is better.
  for (const PageColumn& c : group.columns) {
    if (c.explanation.empty()) continue;
    o += "<dt>" + MarkupText(c.name) + "</dt><dd>" + MarkupText(c.explanation);
    if (c.better) o += c.better > 0 ? " Higher is better." : " Lower is better.";
    o += "</dd>\n";
  }
  o += "</dl>\n";
}

// For each view, writes the visible table, two buttons, and the same content as TSV and LaTeX in
// textareas that are kept out of sight, out of the tab order and away from screen readers.
void PaperTables(std::string& o, const ReportPage& page) {
  o += "<section id=\"paper\">\n<h2>Paper table</h2>\n<p>One row per prediction, one column "
       "per measure, each value rounded half-up to three decimals as published tables print "
       "them; the buttons copy a table as TSV or as LaTeX";
  if (!page.paper_file.empty())
    o += " (all of them are in <a href=\"" + MarkupText(page.paper_file) + "\">" +
         MarkupText(page.paper_file) + "</a>)";
  o += ".</p>\n";
  for (size_t k = 0; k < page.paper.size(); ++k) {
    const PaperView& v = page.paper[k];
    // The base of three ids: for the first view, paper-1 is the table, and paper-1-tsv and
    // paper-1-latex are the textareas. The buttons name these in data-copy, where the script looks
    // them up.
    const std::string id = "paper-" + std::to_string(k + 1);
    o += "<div class=\"paper-view\">\n<h3>" + MarkupText(v.title) + "</h3>\n";
    o += "<button type=\"button\" data-copy=\"" + id +
         "-tsv\" data-label=\"Copy TSV\">Copy "
         "TSV</button><button type=\"button\" data-copy=\"" +
         id + "-latex\" data-label=\"Copy LaTeX\">Copy LaTeX</button>\n";
    o += "<table class=\"paper\" id=\"" + id + "\"><thead><tr>";
    for (const std::string& h : v.head) o += "<th>" + MarkupText(h) + "</th>";
    o += "</tr></thead>\n<tbody>\n";
    for (const auto& row : v.cells) {
      o += "<tr>";
      // The first column holds the row's name and is set as text; the others are aligned as
      // numbers.
      for (size_t c = 0; c < row.size(); ++c)
        o += std::string(c ? "<td class=\"num\">" : "<td>") + MarkupText(row[c]) + "</td>";
      o += "</tr>\n";
    }
    o += "</tbody></table>\n";
    // The browser undoes the escaping when it parses the textarea, so the script copies the plain
    // text, tabs and line breaks included.
    o += "<textarea class=\"copy\" readonly tabindex=\"-1\" aria-hidden=\"true\" id=\"" + id +
         "-tsv\">" + MarkupText(v.tsv) + "</textarea>\n";
    o += "<textarea class=\"copy\" readonly tabindex=\"-1\" aria-hidden=\"true\" id=\"" + id +
         "-latex\">" + MarkupText(v.latex) + "</textarea>\n</div>\n";
  }
  o += "</section>\n";
}

// Writes one section per method, in the order given. Curves and distributions are independent:
// either may be empty, and its block is then left out together with its wrapper.
void Methods(std::string& o, const ReportPage& page) {
  for (size_t m = 0; m < page.methods.size(); ++m) {
    const PageMethod& method = page.methods[m];
    o += "<section class=\"method\" id=\"method-" + std::to_string(m + 1) + "\">\n<h3>" +
         MarkupText(MethodName(method.method)) + "</h3>\n";
    PlotOptions options;
    // The options are made afresh for each method, so nothing carries over from one figure to the
    // next.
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

// A cell's text that may be a long name without a blank (a label, a path):
// broken anywhere past a width rather than widening its table off the page.
std::string Wrapped(const std::string& text) {
  return "<div class=\"wrap\">" + MarkupText(text) + "</div>";
}

// Used for both the best and the worst list of a prediction. The link on a row number opens the
// complexes file as a whole; the number itself tells which data row to look for there.
void RankedTable(std::string& o, const ReportPage& page, const std::vector<PageComplex>& list,
                 const char* caption) {
  o += "<table class=\"complexes sortable\"><caption>" + MarkupText(caption) +
       "</caption>\n<thead><tr><th title=\"data row of " + MarkupText(page.complexes_file) +
       "\">Row</th>";
  for (const std::string& c : page.complex_columns) o += "<th>" + MarkupText(c) + "</th>";
  o += "</tr></thead>\n<tbody>\n";
  for (const PageComplex& c : list) {
    // The data-v makes this column sort as numbers; as text, 10 would come before 9.
    o += "<tr><td class=\"num\" data-v=\"" + std::to_string(c.row) + "\"><a href=\"" +
         MarkupText(page.complexes_file) + "\" title=\"row " + std::to_string(c.row) + " of " +
         MarkupText(page.complexes_file) + "\">" + std::to_string(c.row) + "</a></td>";
    // Cell 0 is the label, which can be long and without blanks, so only that one gets the
    // wrapping box.
    for (size_t k = 0; k < c.cells.size(); ++k)  // the label first
      o += "<td>" + (k == 0 ? Wrapped(c.cells[k]) : MarkupText(c.cells[k])) + "</td>";
    o += "</tr>\n";
  }
  o += "</tbody></table>\n";
}

// cls, a and b go into the markup unescaped, so they must be plain literals as in RenderPage; the
// pairs themselves are escaped. An empty list writes nothing, not even a heading row.
void Pairs(std::string& o, const std::vector<std::pair<std::string, std::string>>& pairs,
           const char* cls, const char* a, const char* b) {
  if (pairs.empty()) return;
  o += std::string("<table class=\"") + cls + "\"><thead><tr><th>" + a + "</th><th>" + b +
       "</th></tr></thead>\n<tbody>\n";
  for (const auto& [k, v] : pairs)
    o += "<tr><td>" + MarkupText(k) + "</td><td>" + Wrapped(v) + "</td></tr>\n";
  o += "</tbody></table>\n";
}

}  // namespace

// The text is rounded to `decimals`, but the cell keeps the full value for ranking and sorting.
// NaN becomes a text cell, so it is neither ranked nor given a data-v. Infinity stays numeric and
// is passed over later by the tests for finite values.
PageCell NumberCell(double value, int decimals) {
  // A value built on nothing is left empty (an en dash), never "nan".
  if (std::isnan(value)) return TextCell("\xE2\x80\x93");
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, value);
  return {b, value, true, {}, {}};
}

// The value 0 is only a filler: with `numeric` false, no code here reads it.
PageCell TextCell(std::string text) { return {std::move(text), 0, false, {}, {}}; }

std::string RenderPage(const ReportPage& page) {
  std::string o;
  o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<meta name=\"generator\" content=\"cxeval " +
       MarkupText(page.version) +
       "\">\n"
       "<title>" +
       MarkupText(page.title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  // The number in the heading is the count of rows in the first summary group, not the size of
  // page.predictions; without a group it is 0.
  const size_t count = page.summary.empty() ? 0 : page.summary[0].rows.size();
  bool ranked = false;
  // The best lists alone decide whether there is a Complexes section, and the link in the
  // navigation uses the same flag, so it cannot lead nowhere.
  for (const PagePrediction& p : page.predictions) ranked = ranked || !p.best.empty();
  o += "<header>\n<h1>" + MarkupText(page.title) + "</h1>\n<p class=\"meta\">" +
       MarkupText(page.date) + " \xC2\xB7 cxeval " + MarkupText(page.version) + " \xC2\xB7 " +
       std::to_string(count) + (count == 1 ? " prediction" : " predictions") +
       "</p>\n<nav><a href=\"#summary\">Summary</a>";
  if (!page.paper.empty()) o += "<a href=\"#paper\">Paper table</a>";
  if (!page.methods.empty()) o += "<a href=\"#methods\">Methods</a>";
  if (ranked) o += "<a href=\"#complexes\">Complexes</a>";
  o += "<a href=\"#run\">Inputs and options</a></nav>\n</header>\n";

  o += "<section id=\"summary\">\n<h2>Summary</h2>\n";
  // The position makes the id of each summary table unique on the page.
  for (size_t g = 0; g < page.summary.size(); ++g) SummaryTable(o, page.summary[g], g);
  o += "<p>Click a heading to sort. The best value of each ranked column is marked "
       "\xE2\x98\x85.";
  if (!page.summary_note.empty()) o += " " + MarkupText(page.summary_note);
  o += "</p>\n";
  // Looked at beforehand so that no empty list is written when no prediction has a note.
  bool notes = false;
  for (const PagePrediction& p : page.predictions) notes = notes || !p.note.empty();
  if (notes) {
    o += "<ul class=\"note\">\n";
    for (const PagePrediction& p : page.predictions)
      if (!p.note.empty()) o += "<li>" + MarkupText(p.name) + ": " + MarkupText(p.note) + "</li>\n";
    o += "</ul>\n";
  }
  o += "</section>\n";

  if (!page.paper.empty()) PaperTables(o, page);

  // Only what was computed: no methods, no ranked lists where none ran.
  if (!page.methods.empty()) {
    o += "<section id=\"methods\">\n<h2>Methods</h2>\n";
    Methods(o, page);
    o += "</section>\n";
  }

  if (ranked) {
    o += "<section id=\"complexes\">\n<h2>Complexes</h2>\n<p>" + MarkupText(page.ranked_note) +
         " The row number links to <a href=\"" + MarkupText(page.complexes_file) + "\">" +
         MarkupText(page.complexes_file) + "</a>, which has every complex.</p>\n";
    // Once the section exists, each prediction gets its part, even one with no lists; its name and
    // note still show.
    for (size_t k = 0; k < page.predictions.size(); ++k) {
      const PagePrediction& p = page.predictions[k];
      o += "<section class=\"prediction\" id=\"prediction-" + std::to_string(k + 1) + "\">\n<h3>" +
           MarkupText(p.name) + "</h3>\n";
      if (!p.note.empty()) o += "<p class=\"note\">" + MarkupText(p.note) + "</p>\n";
      o += "<div class=\"ranked\">\n";
      if (!p.best.empty()) RankedTable(o, page, p.best, page.best_caption.c_str());
      if (!p.worst.empty()) RankedTable(o, page, p.worst, page.worst_caption.c_str());
      o += "</div>\n</section>\n";
    }
    o += "</section>\n";
  }

  // Written in every report, so its link in the navigation is unconditional, as is that of the
  // summary.
  o += "<section id=\"run\">\n<h2>Inputs and options</h2>\n";
  Pairs(o, page.inputs, "inputs", "Input", "File");
  Pairs(o, page.options, "options", "Option", "Value");
  o += "<p class=\"meta\">Made by cxeval " + MarkupText(page.version) + " on " +
       MarkupText(page.date) + ".</p>\n</section>\n";
  // Stands at the end of the body because it runs as soon as it is read and looks up tables and
  // buttons at once; in the head it would find none. It is inserted unescaped, as a browser does
  // not decode entities inside a script.
  o += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return o;
}

}  // namespace cxeval::plot
