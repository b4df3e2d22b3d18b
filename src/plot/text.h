// Text from the command line or from data files (labels, file names, titles,
// term names) made safe for the documents the plots and the report write.
// Every such text in an SVG or HTML page goes through MarkupText, so that a
// label "<script>" shows as text and any bytes give a valid document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cxeval::plot {

// Valid UTF-8 without control characters: each byte that does not start a
// valid sequence becomes U+FFFD, each control character '?'.
std::string CleanText(std::string_view s);

// CleanText with the markup characters & < > " ' as entities: fit for the
// character data and the double-quoted attribute values of SVG and HTML.
std::string MarkupText(std::string_view s);

// The number of characters (code points) of a CleanText result.
size_t CharCount(std::string_view clean);

// What the legend shows for a file: its name without the directories and
// without the extension (".gz" and then one more: "out/mcl/go.txt.gz" is
// "go"); the whole name where that would leave nothing.
std::string FileLabel(std::string_view path);

// FileLabel of each path; where two labels are equal, each takes on its
// directories, nearest first, until they differ or the path is used up.
std::vector<std::string> FileLabels(const std::vector<std::string>& paths);

}  // namespace cxeval::plot
