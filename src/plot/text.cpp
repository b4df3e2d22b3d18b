/*
 * Makes text of any bytes fit for XML and turns file paths into short labels that differ where the
 * paths allow it. CleanText and MarkupText share one scanner, which replaces control characters
 * and invalid UTF-8, and differ only in what they do with printable ASCII. FileLabels builds on
 * FileLabel: it adds directories until clashes end or directories run out, then drops the endings
 * a group has in common.
 */
#include "plot/text.h"

#include <algorithm>
#include <cstdint>

namespace cxeval::plot {

namespace {

// The length of the valid UTF-8 sequence at s[i] that XML allows (no overlong
// forms, no surrogates, no U+FFFE or U+FFFF), or 0.
size_t SequenceLength(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length. C0 and C1 could only start overlong forms, and F5 and above
  // lie past U+10FFFF, so they get 0, as do stray continuation bytes.
  size_t len = c >= 0xF0 && c <= 0xF4   ? 4
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xC2 && c <= 0xDF ? 2
                                        : 0;
  // This bound must come before the reads of s[i + 1] and beyond, since a text may be cut off
  // inside a sequence.
  if (len == 0 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  unsigned char d = static_cast<unsigned char>(s[i + 1]);
  if (len == 3) {
    unsigned char e = static_cast<unsigned char>(s[i + 2]);
    // In order: E0 with a second byte below A0 is overlong, ED with A0 or more is a surrogate, and
    // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) ||
        (c == 0xEF && d == 0xBF && e >= 0xBE))
      return 0;
  } else if (len == 4) {
    // F0 below 90 is overlong; F4 from 90 on is past U+10FFFF.
    if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) return 0;
  }
  return len;
}

// Hands printable ASCII to `ascii`, which appends what it wants, and copies valid longer sequences
// whole. The result is valid UTF-8 as long as `ascii` appends valid text.
template <typename Ascii>
std::string Clean(std::string_view s, Ascii ascii) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Tab and newline count as control characters too, so the result stays on one line.
      if (c < 0x20 || c == 0x7f) {
        out += '?';
      } else {
        ascii(out, static_cast<char>(c));
      }
      ++i;
    } else if (size_t len = SequenceLength(s, i)) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Moves on by one byte only, so a valid character after a broken sequence is kept. The
      // surrogate ED A0 80 thus becomes three U+FFFD.
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string CleanText(std::string_view s) {
  return Clean(s, [](std::string& out, char c) { out += c; });
}

std::string MarkupText(std::string_view s) {
  return Clean(s, [](std::string& out, char c) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  });
}

// Counts code points by skipping continuation bytes (10xxxxxx), which is right only for valid
// UTF-8 such as CleanText returns.
size_t CharCount(std::string_view clean) {
  size_t n = 0;
  for (char c : clean) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string FileLabel(std::string_view path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  size_t slash = name.rfind('/');
  if (slash != std::string_view::npos && slash + 1 < name.size()) name.remove_prefix(slash + 1);
  std::string_view stem = name;
  // ".gz" goes first so that the extension below it goes too: "out/go.txt.gz" gives "go". The size
  // test keeps a file named just ".gz" from becoming empty.
  if (stem.size() > 3 && stem.substr(stem.size() - 3) == ".gz") stem.remove_suffix(3);
  size_t dot = stem.rfind('.');
  // Only the last extension is cut, so "go.v1.txt" gives "go.v1"; a leading dot starts a name, not
  // an extension.
  if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
  return std::string(stem.empty() ? name : stem);
}

std::vector<std::string> FileLabels(const std::vector<std::string>& paths) {
  // Labels that clash take on directories, nearest first, until they differ
  // (out/mcl/go.txt and out/noisy/go.txt are "mcl/go" and "noisy/go").
  std::vector<std::vector<std::string_view>> dirs(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string_view p(paths[i]);
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    size_t slash = p.rfind('/');
    p = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash);
    while (!p.empty()) {
      slash = p.rfind('/');
      std::string_view part = slash == std::string_view::npos ? p : p.substr(slash + 1);
      // Empty parts (from "//") and "." tell no files apart. dirs[i] holds the rest, nearest
      // directory first.
      if (!part.empty() && part != ".") dirs[i].push_back(part);
      p = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash);
    }
  }
  // depth[i] is how many directories label i carries. It only grows and is bounded by
  // dirs[i].size(), so the loop ends even for identical paths, whose labels stay equal.
  std::vector<size_t> depth(paths.size(), 0);
  std::vector<std::string> labels(paths.size());
  for (bool changed = true; changed;) {
    for (size_t i = 0; i < paths.size(); ++i) {
      labels[i] = FileLabel(paths[i]);
      for (size_t d = 0; d < depth[i]; ++d) labels[i] = std::string(dirs[i][d]) + "/" + labels[i];
    }
    changed = false;
    // The clashing labels are collected before any depth changes, so both sides of a clash grow in
    // the same round.
    std::vector<size_t> grow;
    for (size_t i = 0; i < paths.size(); ++i)
      for (size_t j = 0; j < paths.size(); ++j)
        if (j != i && labels[j] == labels[i] && depth[i] < dirs[i].size()) {
          grow.push_back(i);
          break;
        }
    for (size_t i : grow) ++depth[i];
    changed = !grow.empty();
  }
  // Files of one name told apart by their directories are named by those
  // alone: the parts all of them share (the file name "go", a "run" below
  // each) say nothing in a legend. Kept whole where the shorter name would
  // meet another label.
  std::vector<std::string> shortened = labels;
  std::vector<char> done(paths.size(), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    // Depth 0 means the label never grew, so there is no directory to name it by.
    if (done[i] || depth[i] == 0) continue;
    std::vector<size_t> group;
    for (size_t j = i; j < paths.size(); ++j)
      if (!done[j] && depth[j] > 0 && FileLabel(paths[j]) == FileLabel(paths[i]))
        group.push_back(j);
    for (size_t j : group) done[j] = 1;
    // With "go.txt" and "a/go.txt" only the second could grow, so it is alone here and stays
    // "a/go".
    if (group.size() < 2) continue;
    // The trailing "/part"s every label of the group ends with.
    auto parts = [](const std::string& s) {
      std::vector<std::string> v;
      size_t at = 0;
      for (size_t slash; (slash = s.find('/', at)) != std::string::npos; at = slash + 1)
        v.push_back(s.substr(at, slash - at));
      v.push_back(s.substr(at));
      return v;
    };
    std::vector<std::vector<std::string>> split;
    size_t least = SIZE_MAX;
    for (size_t j : group)
      split.push_back(parts(labels[j])), least = std::min(least, split.back().size());
    size_t common = 0;
    // Stops one part short of the shortest label, so that no name becomes empty. "mcl/go" and
    // "noisy/go" share one ending part and become "mcl" and "noisy".
    while (common + 1 < least) {
      bool same = true;
      for (const auto& v : split)
        same = same && v[v.size() - 1 - common] == split[0][split[0].size() - 1 - common];
      if (!same) break;
      ++common;
    }
    for (size_t g = 0; g < group.size(); ++g) {
      std::string s;
      // split[g] belongs to group[g], as both were filled in the same order.
      for (size_t k = 0; k + common < split[g].size(); ++k) s += (k ? "/" : "") + split[g][k];
      shortened[group[g]] = s;
    }
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    bool clash = false;
    for (size_t j = 0; j < paths.size(); ++j)
      clash = clash || (j != i && (shortened[i] == shortened[j] || shortened[i] == labels[j]));
    if (!clash) labels[i] = shortened[i];
  }
  return labels;
}

}  // namespace cxeval::plot
