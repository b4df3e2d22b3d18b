#include "common/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/reader.h"

namespace cxeval {

namespace {

using Clock = std::chrono::steady_clock;

// A run shorter than this never shows the line (CXEVAL_PROGRESS_AFTER_MS
// changes it); after it, the line is redrawn at most once per kMinGap, so a
// fast reader pays one clock read per block.
constexpr auto kFirstDraw = std::chrono::milliseconds(1000);
constexpr auto kMinGap = std::chrono::milliseconds(200);

struct State {
  Clock::time_point start = Clock::now();
  Clock::time_point last_draw{};
  Clock::duration first_draw = kFirstDraw;
  int enabled = -1;   // -1: not yet decided
  bool dumb = false;  // no clear-to-end-of-line: blank out with spaces
  bool stdout_tty = false;
  bool shown = false;
  size_t shown_width = 0;
  const char* step = nullptr;
  const ByteReader* current = nullptr;
  std::string line;
  std::string last;
};

State& S() {
  static State s;
  return s;
}

bool Enabled() {
  State& s = S();
  if (s.enabled < 0) {
    s.enabled = isatty(STDERR_FILENO) ? 1 : 0;
    const char* term = std::getenv("TERM");
    s.dumb = term && std::strcmp(term, "dumb") == 0;
    s.stdout_tty = isatty(STDOUT_FILENO);
    if (const char* after = std::getenv("CXEVAL_PROGRESS_AFTER_MS")) {
      char* end;
      long ms = std::strtol(after, &end, 10);
      if (end != after && *end == '\0' && ms >= 0) s.first_draw = std::chrono::milliseconds(ms);
    }
  }
  return s.enabled == 1;
}

void WriteAll(const std::string& bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(STDERR_FILENO, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      S().enabled = 0;  // a terminal that went away: stay quiet from now on
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

size_t Columns() {
  struct winsize ws;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// The file name as the line shows it: its last path component, with control
// bytes shown as '?' so that a name can never move the cursor.
void AppendName(std::string& out, const std::string& path) {
  size_t slash = path.find_last_of('/');
  const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  for (const char* q = name; *q; ++q) {
    unsigned char c = static_cast<unsigned char>(*q);
    out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  }
}

// Start of the UTF-8 character at or before `i`.
size_t CharStart(const std::string& s, size_t i) {
  while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// Fits "step: name share" into fewer bytes than the terminal has columns, so
// the line never wraps: the name loses its start first, then the step its end;
// the share always stays.
std::string FitWidth(const std::string& step, std::string name, const std::string& share) {
  size_t limit = Columns() - 1;
  size_t sep = !step.empty() && !name.empty() ? 2 : 0;
  if (step.size() + sep + name.size() + share.size() > limit) {
    size_t room =
        limit > step.size() + sep + share.size() ? limit - step.size() - sep - share.size() : 0;
    if (room >= 8) {
      size_t from = name.size() - (room - 3);  // the end of the name, from a character start
      while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
      name = "..." + name.substr(from);
    } else {
      name.clear();
      sep = 0;
    }
  }
  std::string text = step;
  if (sep) text += ": ";
  text += name;
  if (text.size() + share.size() > limit) {  // a very narrow terminal: the step gives way
    text.resize(CharStart(text, limit > share.size() ? limit - share.size() : 0));
  }
  text += share;
  if (text.size() > limit) text.resize(CharStart(text, limit));
  return text;
}

void Erase() {
  State& s = S();
  if (!s.shown) return;
  if (s.dumb) {
    s.line.assign(s.shown_width + 2, ' ');
    s.line.front() = '\r';
    s.line.back() = '\r';
    WriteAll(s.line);
  } else {
    WriteAll("\r\033[K");
  }
  s.shown = false;
  s.last.clear();
}

void Draw(bool force) {
  State& s = S();
  Clock::time_point now = Clock::now();
  if (now - s.start < s.first_draw) return;
  if (!force && s.shown && now - s.last_draw < kMinGap) return;

  std::string step = s.step ? s.step : "";
  std::string name;
  char share[48] = "";
  if (s.current) {
    AppendName(name, s.current->path());
    uint64_t off = s.current->file_offset();
    uint64_t size = s.current->file_size();
    if (size > 0) {
      uint64_t pct = off >= size ? 100 : off * 100 / size;
      std::snprintf(share, sizeof share, " %3u%%", static_cast<unsigned>(pct));
    } else {  // a pipe or a device: its size is unknown
      std::snprintf(share, sizeof share, " %.1f MB", static_cast<double>(off) / 1e6);
    }
  }
  std::string text = FitWidth(step, std::move(name), share);
  if (text.empty()) return;
  if (s.shown && text == s.last) return;
  // What the run has printed so far comes first, so the line never splits it.
  if (s.stdout_tty) std::fflush(stdout);
  s.line.resize(1 + text.size());
  s.line[0] = '\r';
  text.copy(s.line.data() + 1, text.size());
  if (s.dumb) {
    if (s.shown_width > text.size()) s.line.append(s.shown_width - text.size(), ' ');
  } else {
    s.line += "\033[K";
  }
  WriteAll(s.line);
  s.shown = true;
  s.shown_width = text.size();
  s.last = std::move(text);
  s.last_draw = now;
}

// With CXEVAL_STEP_TIMES set, the wall time of each step goes to standard
// error as it ends: benchmarks time the passes of a run with it.
void TimeStep(const char* next) {
  static int on = -1;
  static const char* current = nullptr;
  static Clock::time_point since;
  if (on < 0) on = std::getenv("CXEVAL_STEP_TIMES") != nullptr;
  if (!on) return;
  Clock::time_point now = Clock::now();
  if (current)
    std::fprintf(stderr, "step %s: %.3f s\n", current,
                 std::chrono::duration<double>(now - since).count());
  current = next;
  since = now;
}

}  // namespace

void ProgressStep(const char* step) {
  TimeStep(step);
  if (!Enabled()) return;
  S().step = step;
  Draw(true);
}

void ProgressStartFile(const ByteReader* reader) {
  if (!Enabled()) return;
  S().current = reader;
  Draw(true);  // a handful per run: the line names each file as it starts
}

void ProgressUpdate(const ByteReader* reader) {
  if (!Enabled()) return;
  S().current = reader;
  Draw(false);
}

void ProgressEndFile(const ByteReader* reader) {
  if (!Enabled()) return;
  State& s = S();
  if (s.current == reader) s.current = nullptr;
  // Count lines follow the end of a file: when they share the terminal, they
  // must start on a clean line.
  if (s.stdout_tty) Erase();
}

void ProgressClear() {
  if (Enabled()) Erase();
}

void ProgressDone() {
  TimeStep(nullptr);
  if (!Enabled()) return;
  Erase();
}

}  // namespace cxeval
