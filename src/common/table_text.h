// Names written into tab-separated tables (prediction files, labels,
// reference files): a tab or a line end in one would shift the columns or
// start a row, so each becomes a space. Every table writer goes through here.
#pragma once

#include <string>
#include <string_view>

namespace cxeval {

inline void AppendTableText(std::string& out, std::string_view s) {
  for (char c : s) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
}

}  // namespace cxeval
