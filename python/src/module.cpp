// cxeval._core: the libraries of the programs as Python calls. The Python
// layer (cxeval/__init__.py) checks and normalises the arguments; this one
// runs the work with the GIL released, turns the "Error: " lines of the
// libraries into exceptions and stops long work at Ctrl-C.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/complex_formats.h"
#include "common/input_checks.h"
#include "common/name_index.h"
#include "common/outputs.h"
#include "common/program.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/stop.h"
#include "common/thread_pool.h"
#include "common/writer.h"
#include "match/cliques.h"
#include "match/compare.h"
#include "match/distance.h"
#include "match/match.h"
#include "prepare/complexes.h"
#include "prepare/similarity.h"
#include "report/report.h"
#include "report/run.h"

namespace py = pybind11;
using namespace cxeval;

namespace {

// ---------------------------------------------------------------- strings

// Names are bytes: those that are not UTF-8 come through as surrogates and
// go back as the same bytes.
py::str ToStr(std::string_view s) {
  // The length is passed, so a NUL inside a name survives. A byte such as 0xE9 that does not
  // decode becomes U+DCE9, which FromStr turns back into 0xE9.
  PyObject* o =
      PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// Copies a str or bytes object into a std::string; `what` names the argument in the TypeError.
// Like the other helpers that touch Python objects, it needs the GIL.
std::string FromStr(py::handle h, const char* what) {
  if (PyUnicode_Check(h.ptr())) {
    Py_ssize_t size;
    // The UTF-8 form belongs to the str object, so it is copied out. A null result means that the
    // str holds surrogates, and it leaves an exception set that must be cleared before the second
    // try.
    if (const char* data = PyUnicode_AsUTF8AndSize(h.ptr(), &size))
      return std::string(data, static_cast<size_t>(size));
    PyErr_Clear();  // surrogates: the bytes they stand for
    PyObject* b = PyUnicode_AsEncodedString(h.ptr(), "utf-8", "surrogateescape");
    // Only U+DC80 to U+DCFF stand for bytes; another lone surrogate fails here, and its
    // UnicodeEncodeError is raised on.
    if (!b) throw py::error_already_set();
    std::string s(PyBytes_AS_STRING(b), static_cast<size_t>(PyBytes_GET_SIZE(b)));
    Py_DECREF(b);
    return s;
  }
  if (PyBytes_Check(h.ptr()))
    return std::string(PyBytes_AS_STRING(h.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(h.ptr())));
  throw py::type_error(std::string(what) + " must be str, not " + Py_TYPE(h.ptr())->tp_name);
}

// ----------------------------------------------------------- one library run

// The libraries print to one message stream and keep one run state: calls
// take turns.
std::mutex g_run;

// What a run printed, kept in memory.
class Messages {
 public:
  // Redirects the process-wide message stream into a buffer that open_memstream allocates and
  // grows. Run constructs it while holding g_run, as two at once would swap each other's streams.
  Messages() {
    stream_ = open_memstream(&buf_, &size_);
    if (!stream_) throw std::bad_alloc();
    previous_ = MessageStream();
    SetMessageStream(stream_);
    FinishOutputs(false);
  }
  // The old stream goes back first, so that nothing can be printed to a closed one. The buffer is
  // freed after fclose, because the stream still writes to it until then, and freeing it is left
  // to the caller of open_memstream.
  ~Messages() {
    SetMessageStream(previous_);
    std::fclose(stream_);
    std::free(buf_);
  }
  std::string Text() {
    // buf_ and size_ are up to date only after a flush or a close.
    std::fflush(stream_);
    return std::string(buf_, size_);
  }

 private:
  FILE* stream_ = nullptr;
  FILE* previous_ = nullptr;
  char* buf_ = nullptr;
  size_t size_ = 0;
};

// Both are empty until the module's initialisation at the end of the file fills them; RaiseOrWarn
// relies on that.
py::object g_error;        // cxeval.Error
py::object g_layout_note;  // cxeval.LayoutNote

// Raises the first "Error: " line of `text` (without its line end), and
// issues each "Warning: " line as a Python warning.
void RaiseOrWarn(const std::string& text, bool failed) {
  // Walks the lines once, issuing warnings as they come and holding the error back to the end, so
  // that warnings printed after the error are issued too.
  std::string first_error;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without LF runs to the end of the text; `at` then becomes size + 1 and the loop
    // ends.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.rfind("Error: ", 0) == 0 && first_error.empty()) first_error = line;
    // The text of a warning without its "Warning: ", as Python's own
    // warnings read; the note of a layout read under format="auto" as a
    // LayoutNote.
    const bool warning = line.rfind("Warning: ", 0) == 0;
    // For example "File a.txt read as counted" is a note: it is passed on whole, while a warning
    // loses its 9-character prefix.
    const bool note = line.rfind("File ", 0) == 0 && line.find(" read as ") != line.npos;
    if (warning || note) {
      std::string w(warning ? line.substr(9) : line);
      // Stack level 2 places the warning at the caller of the Python function that called this
      // module. A nonzero result means that a warnings filter turned the warning into an
      // exception, which is then raised instead of the run's own error.
      if (PyErr_WarnEx(warning ? PyExc_UserWarning : g_layout_note.ptr(), w.c_str(), 2) != 0)
        throw py::error_already_set();
    }
  }
  // A printed error line raises even if the run reported success, and a failure that printed none
  // gets a general text below.
  if (!failed && first_error.empty()) return;
  if (first_error.empty()) first_error = "Error: the run failed";
  PyErr_SetObject(g_error.ptr(), ToStr(first_error).ptr());
  throw py::error_already_set();
}

// The Python exception (KeyboardInterrupt, or whatever a signal handler
// raised) that stopped a run.
struct Cancel {
  // Owned references from PyErr_Fetch. PyErr_Restore in Run takes them over, so nothing here
  // releases them.
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  bool stop = false;
};

// Runs `body` with the GIL released, the run state to itself and its
// messages caught; `body` returns false after a failure it printed. The
// library polls for signals between blocks of the work (common/stop.h),
// asking Python on this thread only, with the GIL. Raises the failure, or
// the Python exception that stopped the run once it is wound up (its outputs
// removed, its threads ended).
void Run(const std::function<bool()>& body) {
  // These three outlive the block below: they are filled without the GIL and turned into Python
  // exceptions after it is held again.
  Cancel cancel;
  std::string text;
  bool ok = false;
  {
    // The GIL is released before the lock is taken. A thread waiting for g_run with the GIL in
    // hand would block the running one as soon as its stop check asks for the GIL. On the way out
    // the order is reversed: the lock is given up before the GIL is taken back.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(g_run);
    Messages messages;
    // Returns true once a signal handler has raised. PyErr_CheckSignals runs handlers on Python's
    // main thread alone, so a run called from another Python thread gets 0 here. Fetching also
    // clears the error, leaving Python without a pending exception while the run winds up.
    SetStopCheck([&cancel] {
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() == 0) return false;
      PyErr_Fetch(&cancel.type, &cancel.value, &cancel.trace);
      return cancel.stop = true;
    });
    // Removes the check on every way out of the block, exceptions included, since the check refers
    // to the local `cancel`. It is destroyed before `messages` and `lock`, so the next run cannot
    // meet it.
    struct Unset {
      ~Unset() { SetStopCheck(nullptr); }
    } unset;
    try {
      ok = body();
    } catch (const Stopped&) {
      // cancel holds the exception
    } catch (const std::bad_alloc&) {
      // Reported while `messages` still catches the stream, so the line ends up in `text` and
      // RaiseOrWarn makes a cxeval.Error of it.
      ReportError("Error: out of memory\n");
    } catch (const std::length_error&) {
      // A container asked to grow beyond its largest possible size throws length_error; that
      // counts as lack of memory as well.
      ReportError("Error: out of memory\n");
    } catch (const ReadFailure&) {
      // printed by the reader
    }
    // A Ctrl-C while the work ran stops it before its outputs replace
    // anything: raised after they are in place, it would tell of a run that
    // did not happen.
    FinishOutputs(ok && !cancel.stop);
    ProgressDone();
    // Copied last, because the buffer goes away with `messages` at the end of this block.
    text = messages.Text();
  }
  // A stopped run raises the signal's exception alone; the warnings and errors in `text` are
  // dropped.
  if (cancel.stop) {
    PyErr_Restore(cancel.type, cancel.value, cancel.trace);
    throw py::error_already_set();
  }
  RaiseOrWarn(text, !ok);
}

// Runs work(worker, k) for k = 0 .. n-1 on up to `threads` threads (worker
// 0 .. threads-1) while the calling thread (GIL released) checks for signals
// every 50 ms; with no thread to be had, it does the work itself and checks
// between tasks. After a signal whose handler raised, no new k is started,
// and Stopped is thrown once every thread is through.
void RunTasks(size_t n, unsigned threads, const std::function<void(unsigned, size_t)>& work) {
  // The shared counter of tasks: fetch_add gives every k to one loop, so no lock is needed to
  // claim work.
  std::atomic<size_t> next{0};
  std::mutex m;
  std::condition_variable done_cv;
  std::exception_ptr failure;
  // No more loops than tasks, and at least one: n = 3 with 8 threads gives 3, n = 0 gives 1, and
  // threads = 0 counts as 1.
  const size_t want = std::max<size_t>(1, std::min<size_t>(threads ? threads : 1, n));
  // pool.size() counts the calling thread, so want = 3 asks for 4 and leaves 3 helpers. The pool
  // may come out smaller than asked; `running` is taken from its real size.
  ThreadPool pool(static_cast<unsigned>(want) + 1);  // the helpers, and this thread watching
  size_t running = pool.size() - 1;                  // loops not yet ended
  // Without helpers the tasks run here in order as worker 0, and an exception from a task leaves
  // directly.
  if (running == 0) {
    for (size_t k = 0; k < n; ++k) {
      PollStop();
      work(0, k);
    }
    return;
  }
  // Hands out one loop per helper and goes on to the watching below. The loops use this function's
  // locals by reference, so Finish must come before any return or throw that follows.
  pool.Start(running, [&](size_t, unsigned who) {
    try {
      // The counter may run past n, by one step for each loop that finds no more work; such values
      // are discarded.
      for (size_t k; (k = next.fetch_add(1)) < n;) {
        PollStop();  // the flag this thread set
        // Helpers are numbered from 1, the calling thread being 0, so workers are 0 to threads-1.
        work(who - 1, k);
      }
    } catch (...) {
      // The first exception is kept for the calling thread. Setting the counter to n ends the
      // other loops at their next claim, while tasks already begun run to their end.
      std::lock_guard<std::mutex> lock(m);
      if (!failure) failure = std::current_exception();
      next = n;
    }
    // Changed under the mutex, so that the watching thread cannot miss the last wake-up between
    // its test and its wait. The lock of the catch block is gone by now, so the mutex is not taken
    // twice.
    std::lock_guard<std::mutex> lock(m);
    --running;
    done_cv.notify_all();
  });
  bool stopped = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m);
      // Ends early when the last loop does; otherwise it times out after 50 ms. The lock's scope
      // closes before StopAsked, which may wait for the GIL and run a Python signal handler while
      // helpers need the mutex.
      if (done_cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return running == 0; }))
        break;
    }
    // After a stop the signals are not asked about again, but the waiting goes on until `running`
    // is 0.
    if (!stopped && StopAsked()) stopped = true;
  }
  pool.Finish();  // every loop has ended: nothing is left to claim
  // A stop wins over an exception that a helper stored.
  if (stopped) throw Stopped();
  if (failure) std::rethrow_exception(failure);
}

// Zero or a negative number means as many threads as there are cores available.
unsigned Threads(int threads) {
  return threads > 0 ? static_cast<unsigned>(threads) : AvailableCores();
}

// ------------------------------------------------------------- complexes

using ComplexList = std::vector<match::ListedComplex>;

// A list of (label, members) from Python, every name checked to be str.
ComplexList ComplexesFrom(py::handle seq, const char* what) {
  ComplexList out;
  // PySequence_Fast hands back a list or tuple itself and copies another iterable into a list. The
  // items read from it below are borrowed, so `items` must stay alive through the loop.
  py::object items = py::reinterpret_steal<py::object>(PySequence_Fast(seq.ptr(), what));
  if (!items) throw py::error_already_set();
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.ptr());
  out.reserve(static_cast<size_t>(n));
  const std::string where = what;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.ptr(), i);
    // The type is tested as well as the length: a two-letter str is also a sequence of size 2 and
    // would pass as a label and members.
    if (!(PyTuple_Check(item) || PyList_Check(item)) || PySequence_Fast_GET_SIZE(item) != 2)
      throw py::type_error(where + ": each complex must be a (label, members) pair, not " +
                           Py_TYPE(item)->tp_name);
    PyObject* label = PySequence_Fast_GET_ITEM(item, 0);
    PyObject* members = PySequence_Fast_GET_ITEM(item, 1);
    auto& c = out.emplace_back();
    // FromStr would take bytes too, so the rule that names are str is kept here and again for the
    // members.
    if (!PyUnicode_Check(label))
      throw py::type_error(where + ": a complex label must be str, not " + Py_TYPE(label)->tp_name);
    c.label = FromStr(label, what);
    // A str is itself a sequence: "P1" would otherwise be read as the two members "P" and "1".
    if (PyUnicode_Check(members) || PyBytes_Check(members))
      throw py::type_error(where + ": the members of complex " + c.label +
                           " must be a list of str, not " + Py_TYPE(members)->tp_name);
    py::object list = py::reinterpret_steal<py::object>(PySequence_Fast(members, what));
    if (!list) {
      // Not a sequence: said so; an error of its own items is raised on.
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
      // The TypeError of PySequence_Fast is replaced by one that names the complex.
      PyErr_Clear();
      throw py::type_error(where + ": the members of complex " + c.label +
                           " must be a list of str, not " + Py_TYPE(members)->tp_name);
    }
    const Py_ssize_t m = PySequence_Fast_GET_SIZE(list.ptr());
    c.members.reserve(static_cast<size_t>(m));
    for (Py_ssize_t j = 0; j < m; ++j) {
      PyObject* name = PySequence_Fast_GET_ITEM(list.ptr(), j);
      if (!PyUnicode_Check(name))
        throw py::type_error(where + ": a member of complex " + c.label + " must be str, not " +
                             Py_TYPE(name)->tp_name);
      c.members.push_back(FromStr(name, what));
    }
  }
  return out;
}

// Gives a list of (label, [member, ...]) tuples. It creates Python objects, so it belongs after
// Run and not inside its body.
py::list ComplexesTo(const std::vector<prepare::RawComplex>& complexes) {
  py::list out(complexes.size());
  for (size_t i = 0; i < complexes.size(); ++i) {
    py::list members(complexes[i].members.size());
    for (size_t j = 0; j < complexes[i].members.size(); ++j)
      members[j] = ToStr(complexes[i].members[j]);
    out[i] = py::make_tuple(ToStr(complexes[i].label), members);
  }
  return out;
}

// Fills the library's options from the dict, reads with the GIL released and converts the result.
// A key that the dict lacks leaves the library's default in place.
py::list ReadComplexesCall(const std::vector<std::string>& paths, const std::string& format,
                           py::dict o) {
  prepare::ComplexesOptions opt;
  // Three cases: "auto" lets the library pick the layout, a name fixes it, and an empty format
  // sets neither flag.
  if (format == "auto") {
    opt.layout_auto = true;
  } else if (!format.empty()) {
    if (!prepare::ParseLayout(format, opt.layout))
      throw py::value_error(
          "format must be one of cxeval, members, counted, rows, corum, "
          "complexportal, humap, go, auto; not " +
          format);
    opt.layout_given = true;
  }
  // The options hold plain pointers into `paths`, which lives until this call returns.
  for (const std::string& p : paths) opt.files.push_back(p.c_str());
  // These strings own the text that opt.map, opt.map_gaf, opt.obo and opt.gaf point to, so they
  // are declared outside the lambda and must outlive Run.
  std::string map, map_gaf, obo, gaf;
  auto text = [&](const char* key, std::string& to) -> const char* {
    // A missing key and None both give a null pointer, meaning not given. The casts further down
    // make no such exception for None.
    if (!o.contains(key) || o[key].is_none()) return nullptr;
    to = FromStr(o[key], key);
    return to.c_str();
  };
  opt.map = text("map", map);
  opt.map_gaf = text("map_gaf", map_gaf);
  opt.obo = text("obo", obo);
  opt.gaf = text("gaf", gaf);
  if (o.contains("map_to")) opt.map_to = o["map_to"].cast<int>();
  if (o.contains("names")) {
    std::string n = o["names"].cast<std::string>();
    // Any other text falls back to kDefault without an error.
    opt.catalogue.names = n == "uniprot"  ? prepare::NameKind::kUniprot
                          : n == "symbol" ? prepare::NameKind::kSymbol
                          : n == "entrez" ? prepare::NameKind::kEntrez
                                          : prepare::NameKind::kDefault;
  }
  if (o.contains("organism")) opt.catalogue.organism = o["organism"].cast<std::string>();
  if (o.contains("max_confidence"))
    opt.catalogue.max_confidence = o["max_confidence"].cast<uint64_t>();
  if (o.contains("all_set_members"))
    opt.catalogue.all_set_members = o["all_set_members"].cast<bool>();
  if (o.contains("complex_column"))
    opt.catalogue.complex_column = o["complex_column"].cast<std::string>();
  if (o.contains("member_column"))
    opt.catalogue.member_column = o["member_column"].cast<std::string>();
  if (o.contains("min_size")) opt.min_size = o["min_size"].cast<uint64_t>();
  if (o.contains("max_size")) opt.max_size = o["max_size"].cast<uint64_t>();
  if (o.contains("dedup")) opt.dedup = o["dedup"].cast<bool>();
  if (o.contains("drop")) opt.annotations.drop = o["drop"].cast<std::vector<std::string>>();
  if (o.contains("id_column")) opt.annotations.id_column = o["id_column"].cast<int>();
  if (o.contains("min_genes")) opt.min_genes = o["min_genes"].cast<uint64_t>();
  if (o.contains("max_genes")) opt.max_genes = o["max_genes"].cast<uint64_t>();

  // Filled without the GIL, hence plain C++ values that become Python objects afterwards. The
  // summary text is dropped.
  std::vector<prepare::RawComplex> complexes;
  Run([&] {
    std::string summary;
    return prepare::MakeComplexes(opt, complexes, summary);
  });
  return ComplexesTo(complexes);
}

// ------------------------------------------------------------------ match

// A complex set given as a path (read as cxeval-match reads it) or a list.
match::ComplexSource SourceFrom(py::handle h, const char* what) {
  // A str or bytes object is a path, anything else is read as a list of complexes. `path` stays
  // unset for a list, and the callers tell the two apart by that.
  match::ComplexSource s;
  if (PyBytes_Check(h.ptr()) || PyUnicode_Check(h.ptr())) {
    s.path = FromStr(h, what);
  } else {
    s.listed = ComplexesFrom(h, what);
  }
  return s;
}

// Two clusterings, compared on the proteins they share (cxeval-match
// --distance).
py::dict DistanceCall(py::handle a, py::handle b, const std::string& format,
                      const std::string& b_format) {
  // Converted before Run, since its body may not touch Python objects without the GIL.
  const match::ComplexSource sources[2] = {SourceFrom(a, "a"), SourceFrom(b, "b")};
  ComplexFormat formats[2];
  if (!ParseComplexFormat(format, formats[0]) || !ParseComplexFormat(b_format, formats[1]))
    throw py::value_error("format must be cxeval, members or counted");
  match::Distances d;
  Run([&] {
    // One index for both sets, so that a number means the same protein in each.
    NameIndex proteins;
    match::ReadOptions read;
    // With repeats kept, a complex listed twice is not quietly merged: its proteins then show up
    // in the overlap test below.
    read.duplicates = match::Duplicates::kKeepAll;
    match::ComplexSet sets[2];
    match::DropCounts drops[2];
    for (int k = 0; k < 2; ++k) {
      if (sources[k].path) {
        if (!match::ReadComplexFile(sources[k].path->c_str(), proteins, read, sets[k], drops[k],
                                    formats[k]))
          return false;
      } else {
        match::AddListed(
            sources[k].listed,
            [&](std::string& key) {
              // Offers the current size as the number of a new name, so proteins are numbered 0,
              // 1, 2 in order of appearance, continuing from the first set into the second.
              return proteins.FindOrInsert(key, static_cast<int32_t>(proteins.Size()));
            },
            read, sets[k], drops[k]);
      }
    }
    // The measures are defined on partitions. Complexes {P1,P2} and {P2,P3} in one set share P2,
    // so the run fails with a message naming the protein, both labels and the input.
    for (int k = 0; k < 2; ++k) {
      int32_t protein;
      size_t first, second;
      if (match::FindOverlap(sets[k], proteins.Size(), protein, first, second)) {
        const std::string name(proteins.NameAt(static_cast<size_t>(protein)));
        const std::string x(sets[k].Label(first)), y(sets[k].Label(second));
        const std::string where = sources[k].path ? " of file " + *sources[k].path
                                  : k == 0        ? " of a"
                                                  : " of b";
        ReportError(
            "Error: protein %s is in complexes %s and %s%s: a distance compares "
            "partitions, each protein in one complex\n",
            name.c_str(), x.c_str(), y.c_str(), where.c_str());
        return false;
      }
    }
    d = match::CompareClusterings(sets[0], sets[1], proteins.Size());
    return true;
  });
  // Reached only after success, as Run raises otherwise; the GIL is held again, so the dict can be
  // built.
  py::dict out;
  out["vi"] = d.vi;
  out["vi_a"] = d.vi_a;
  out["vi_b"] = d.vi_b;
  out["split_join"] = d.sj;
  out["split_join_a"] = d.sj_a;
  out["split_join_b"] = d.sj_b;
  out["mirkin"] = d.mirkin;
  out["rand"] = d.rand;
  out["adjusted_rand"] = d.adjusted_rand;
  out["jaccard"] = d.jaccard;
  out["proteins"] = d.proteins;
  out["clusters_a"] = d.clusters_a;
  out["clusters_b"] = d.clusters_b;
  out["only_a"] = d.only_a;
  out["only_b"] = d.only_b;
  return out;
}

// The keyword arguments of match() that are not complex sets.
struct MatchSettings {
  // `compare` holds plain pointers to the two members below once MatchCall has set them, so the
  // whole struct must stay in place during the run.
  match::CompareSettings compare;
  std::optional<std::string> restrict_to;
  std::optional<match::ComplexSource> exclude;
};

// Compares each prediction with the reference and returns one dict per prediction, in the order
// given.
py::list MatchCall(py::list predictions, py::handle reference, MatchSettings& m) {
  std::vector<match::ComplexSource> sources;
  for (py::handle p : predictions) sources.push_back(SourceFrom(p, "predicted"));
  const match::ComplexSource ref = SourceFrom(reference, "reference");
  match::CompareSettings& s = m.compare;
  // Points into `m`, which the caller keeps for the whole call. Null means that the option was not
  // given.
  s.restrict_to = m.restrict_to ? m.restrict_to->c_str() : nullptr;
  s.exclude = m.exclude ? &*m.exclude : nullptr;
  // The library is given these options in their Python spelling.
  s.format_option = "format=";
  s.reference_format_option = "reference_format=";
  s.restrict_option = "restrict_to";
  std::vector<std::vector<match::NamedValue>> rows(sources.size());
  Run([&] {
    // Sends the library's parallel tasks through RunTasks, so that Ctrl-C is noticed while they
    // run. Their worker numbers are not needed here.
    s.for_each = [&](size_t n, const std::function<void(size_t)>& task) {
      RunTasks(n, s.threads, [&](unsigned, size_t k) { task(k); });
      return true;
    };
    match::Comparison c;
    if (!match::ComparePredictions(ref, sources, s, c)) return false;
    // Predictions come back in the order of `sources`, so position k is enough to match them.
    for (size_t k = 0; k < rows.size(); ++k) rows[k] = std::move(c.predictions[k].values);
    return true;
  });
  py::list out;
  for (const auto& row : rows) {
    py::dict d;
    for (const match::NamedValue& v : row) {
      // A value marked empty becomes None, which keeps it apart from a real 0; counts become int
      // and the rest float.
      if (v.empty) {
        d[v.name] = py::none();
      } else if (v.is_count) {
        d[v.name] = v.count;
      } else {
        d[v.name] = v.value;
      }
    }
    out.append(d);
  }
  return out;
}

// ------------------------------------------------------------- similarity

// The ontology and annotations read once; values of gene pairs on demand.
class Similarity {
 public:
  Similarity(const std::string& obo, const std::string& gaf, py::object ic_terms,
             const std::string& measure, const std::string& combine, const std::string& ontology,
             bool gosemsim, const std::vector<std::string>& drop, int id_column,
             const std::string& weights, int threads)
      : obo_(obo), gaf_(gaf) {
    // The options keep plain pointers into obo_, gaf_ and ic_terms_. Those members must not be
    // changed or moved while sim_ is in use.
    prepare::SimilarityOptions& o = options_;
    o.obo = obo_.c_str();
    o.gaf = gaf_.c_str();
    if (!ic_terms.is_none()) {
      ic_terms_ = FromStr(ic_terms, "ic_terms");
      o.ic_terms = ic_terms_.c_str();
    }
    if (!prepare::ParseMeasure(measure.c_str(), o.setup.measure))
      throw py::value_error("measure must be Wang, Resnik, Lin, Rel or Jiang, not " + measure);
    if (!prepare::ParseCombine(combine.c_str(), o.combine))
      throw py::value_error("combine must be BMA, max, avg or rcmax, not " + combine);
    // Places 1, 2 and 3 stand for BP, MF and CC. Exactly one must be set: a text that selects two
    // of them gives a sum of 2 and is refused.
    std::array<bool, 4> sel{};
    if (!prepare::ParseAspects(ontology.c_str(), sel) || sel[1] + sel[2] + sel[3] != 1)
      throw py::value_error("ontology must be BP, MF or CC, not " + ontology);
    o.annotations.aspect = sel[1] ? Aspect::kBP : sel[2] ? Aspect::kMF : Aspect::kCC;
    // Both parts of the options carry the aspect, and gosemsim likewise; they must agree.
    o.setup.aspect = o.annotations.aspect;
    o.setup.gosemsim = o.annotations.gosemsim = gosemsim;
    o.annotations.drop = drop;
    o.annotations.id_column = id_column;
    if (!weights.empty()) {
      // `twice` tells the two failures apart: it names a weight that was given more than once and
      // stays empty for other bad text.
      unsigned given = 0;
      std::string twice;
      if (!prepare::ParseWeights(weights.c_str(), o.setup.weights, given, twice))
        throw py::value_error(twice.empty() ? "bad weights " + weights
                                            : "weights gives " + twice + " twice");
      // Tested after the measure has been parsed above, as it depends on it.
      if (gosemsim || o.setup.measure != prepare::Measure::kWang)
        throw py::value_error("weights are for Wang's measure without gosemsim");
    }
    // Resolved once here. Pairs and Matrix pass the same number to RunTasks, so the worker numbers
    // that reach Block stay below it.
    o.threads = static_cast<int>(Threads(threads));
    sim_ = std::make_unique<prepare::PairSimilarity>(o);
    // The information content too, as the R package's loading does: calls
    // then pay only for their pairs.
    Run([&] {
      if (!sim_->Load()) return false;
      sim_->PrepareMeasures();
      return true;
    });
  }

  // The annotated genes, as first written.
  py::list Genes() const {
    // Place g in this list is the gene number that Gene returns for that name.
    const auto& names = sim_->genes().names;
    py::list out(names.size());
    for (size_t g = 0; g < names.size(); ++g) out[g] = ToStr(names[g]);
    return out;
  }

  // The value of each pair; NaN where a gene has no usable term.
  py::array_t<double> Pairs(py::handle pairs) {
    // The request is turned into gene numbers while the GIL is held; the computing in Run works on
    // those numbers alone.
    std::vector<std::pair<uint32_t, uint32_t>> request;
    py::sequence seq = py::reinterpret_borrow<py::sequence>(pairs);
    request.reserve(seq.size());
    std::string key;
    for (py::handle item : seq) {
      PyObject* p = item.ptr();
      // A subclass may raise from __len__ or __getitem__: raised on.
      const Py_ssize_t size = PyTuple_Check(p) || PyList_Check(p) ? PySequence_Size(p) : 0;
      if (size < 0) throw py::error_already_set();
      if (size != 2)
        throw py::type_error(std::string("pairs must hold (gene, gene) pairs, not ") +
                             Py_TYPE(p)->tp_name);
      py::object a = py::reinterpret_steal<py::object>(PySequence_GetItem(p, 0));
      if (!a) throw py::error_already_set();
      py::object b = py::reinterpret_steal<py::object>(PySequence_GetItem(p, 1));
      if (!b) throw py::error_already_set();
      request.emplace_back(Gene(a, key, "pairs"), Gene(b, key, "pairs"));
    }
    const size_t n = request.size();
    py::array_t<double> out(static_cast<py::ssize_t>(n));
    // The pointer is taken with the GIL held and written to without it. The array is not handed to
    // Python until the work is done.
    double* values = out.mutable_data();
    // Pairs with an unknown gene or one without a usable term are not computed, so this NaN is
    // what they return.
    std::fill(values, values + n, std::numeric_limits<double>::quiet_NaN());
    Run([&] {
      prepare::PairRequest r;
      // A copy, because `request` is still needed to find the places below.
      r.pairs = request;
      sim_->Plan(std::move(r), {});
      std::vector<size_t> at;  // kept pair -> its place in the request
      // With four pairs of which the second is unusable, `at` is 0,2,3, so kept pair 2 is written
      // to values[3]. This needs the plan to hold the usable pairs in the order of the request.
      for (size_t i = 0; i < n; ++i)
        if (sim_->usable(request[i].first) && sim_->usable(request[i].second)) at.push_back(i);
      RunTasks(sim_->blocks(), static_cast<unsigned>(options_.threads),
               [&](unsigned worker, size_t block) {
                 // k starts at the block's first kept pair and advances with each value, so a
                 // block must deliver its values in order. Blocks write to different places, hence
                 // no lock.
                 size_t k = sim_->block_begin(block);
                 sim_->Block(static_cast<int>(worker), block, [&](uint32_t, uint32_t, int64_t v) {
                   // Values arrive as whole thousandths: 734 becomes 0.734.
                   values[at[k++]] = static_cast<double>(v) / 1000;
                 });
               });
      return true;
    });
    return out;
  }

  // Every pair of `genes` as a square matrix; NaN rows and columns for
  // genes without a usable term.
  py::array_t<double> Matrix(py::handle genes) {
    // Gene numbers in the order asked; a name may come twice, and unknown names share one number.
    std::vector<uint32_t> ids;
    std::string key;
    for (py::handle g : py::reinterpret_borrow<py::sequence>(genes))
      ids.push_back(Gene(g, key, "genes"));
    const size_t n = ids.size();
    py::array_t<double> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
    double* values = out.mutable_data();
    Run([&] {
      // A large matrix takes a while to fill: stopped between its slices.
      for (size_t at = 0; at < n * n; at += size_t{1} << 20) {
        // A slice is 2^20 = 1,048,576 values; the last one is cut at n * n.
        PollStop();
        std::fill(values + at, values + std::min(n * n, at + (size_t{1} << 20)),
                  std::numeric_limits<double>::quiet_NaN());
      }
      const size_t gene_count = sim_->genes().names.size();
      // Each gene once, at its first place; repeats are copied after.
      std::vector<int64_t> first(gene_count + 1, -1);
      prepare::PairRequest r;
      r.all_pairs = true;
      for (size_t i = 0; i < n; ++i) {
        if (first[ids[i]] < 0) {
          first[ids[i]] = static_cast<int64_t>(i);
          // Unknown names are left out of the request, so their rows and columns keep the NaN
          // filled in above.
          if (ids[i] < gene_count) r.genes.push_back(ids[i]);
        }
      }
      sim_->Plan(std::move(r), {});
      RunTasks(sim_->blocks(), static_cast<unsigned>(options_.threads),
               [&](unsigned worker, size_t block) {
                 sim_->Block(
                     static_cast<int>(worker), block, [&](uint32_t a, uint32_t b, int64_t v) {
                       // Block reports gene numbers; `first` turns them into row and column. The
                       // value goes to both halves, as the matrix is symmetric.
                       const size_t i = static_cast<size_t>(first[a]);
                       const size_t j = static_cast<size_t>(first[b]);
                       values[i * n + j] = values[j * n + i] = static_cast<double>(v) / 1000;
                     });
               });
      // For genes A, B, A the third has f = 0. Copying row 0 leaves cell (2,2) NaN, since (0,2)
      // was not filled; copying column 0 afterwards sets (0,2), (1,2) and (2,2). The row has to
      // come first, because (2,2) is taken from (2,0).
      for (size_t i = 0; i < n; ++i) {
        const size_t f = static_cast<size_t>(first[ids[i]]);
        if (f == i) continue;
        for (size_t j = 0; j < n; ++j) values[i * n + j] = values[f * n + j];
        for (size_t j = 0; j < n; ++j) values[j * n + i] = values[j * n + f];
      }
      return true;
    });
    return out;
  }

 private:
  // The gene of a name, folded as the programs fold it; the count of genes
  // for a name the annotations lack.
  uint32_t Gene(py::handle name, std::string& key, const char* what) const {
    // bytes are refused here, although FromStr would accept them.
    if (!PyUnicode_Check(name.ptr()))
      throw py::type_error(std::string(what) + " must hold gene names of type str, not " +
                           Py_TYPE(name.ptr())->tp_name);
    key = FromStr(name, what);
    // The index is searched by folded name, so spellings that fold alike find the same gene.
    ProteinNameFold(key);
    const prepare::GeneTerms& genes = sim_->genes();
    const int32_t g = genes.index.Find(key);
    // One past the last gene number, so callers can test for `< names.size()`; tables indexed by
    // it need one more place.
    return g >= 0 ? static_cast<uint32_t>(g) : static_cast<uint32_t>(genes.names.size());
  }

  // Declared before options_ and sim_, so these strings are destroyed after the object that reads
  // them through pointers.
  std::string obo_, gaf_, ic_terms_;
  prepare::SimilarityOptions options_;
  std::unique_ptr<prepare::PairSimilarity> sim_;
};

// ----------------------------------------------------------------- report

// Runs cxeval-report in this process on `args` (its options and files).
// With `rows`, the rows of the first prediction come back as dicts with the
// columns of complexes.tsv, at full precision.
py::list ReportCall(const std::vector<std::string>& args, bool rows, py::object done) {
  report::ReportData data;
  int status = 0;
  Run([&] {
    // Holds a writable copy of each argument, as argv is not const.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back("cxeval-report");
    for (const std::string& a : args) storage.push_back(a);
    // The pointers are taken after the last push_back, since a growing vector may move its
    // strings. The closing null is not counted in argc, which is storage.size().
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    status = report::RunReport(static_cast<int>(storage.size()), argv.data(), &data);
    // A nonzero status makes Run raise, so the code after it sees successful reports only.
    return status == 0;
  });
  // The outputs are in place: told before any Python code runs again (a
  // Ctrl-C now must not make the caller put back what the run replaced).
  if (!done.is_none()) done.attr("append")(true);
  py::list out;
  // The result is an empty list if rows were not asked for or there is no prediction.
  if (!rows || data.predictions.empty()) return out;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An empty text means that there is nothing to name and becomes None.
  auto text = [](const std::string& s) -> py::object {
    return s.empty() ? py::object(py::none()) : py::object(ToStr(s));
  };
  for (const report::ComplexRow& c : data.predictions[0].rows) {
    py::dict d;
    d["label"] = ToStr(c.label);
    d["size"] = c.size;
    // A group of columns is present only if its part of the report was run, so every dict of one
    // call has the same keys for it.
    if (data.go) {
      d["go_members"] = c.go.found;
      d["go_pairs"] = c.go.pairs;
      d["go_mean"] = c.go.scored ? c.go.Mean() : nan;
    }
    if (data.igo) {
      d["igo_annotated"] = c.igo.annotated;
      d["igo_term"] = text(c.igo.term);
      d["igo_term_name"] = text(c.igo.term_name);
      // None marks a complex that was not scored, as opposed to an overlap of 0.
      d["igo_overlap"] = c.igo.scored ? py::object(py::int_(c.igo.overlap)) : py::none();
      d["igo_coherent"] = c.igo.scored ? py::object(py::bool_(c.igo.coherent)) : py::none();
    }
    if (data.loc) {
      d["loc_localized"] = c.loc.localized;
      d["loc_location"] = text(c.loc.location);
      d["loc_overlap"] = c.loc.scored ? py::object(py::int_(c.loc.overlap)) : py::none();
    }
    // enr_n and enr_N are given even for an untested complex; its other numbers become None, 0 for
    // the count of terms, or NaN for the logarithms.
    if (data.enrichment) {
      const report::Enrichment& e = c.enrichment;
      d["enr_term"] = text(e.term);
      d["enr_term_name"] = text(e.term_name);
      d["enr_k"] = e.tested ? py::object(py::int_(e.k)) : py::none();
      d["enr_n"] = e.n;
      d["enr_K"] = e.tested ? py::object(py::int_(e.K)) : py::none();
      d["enr_N"] = e.N;
      d["enr_terms_tested"] = e.tested ? e.terms_tested : 0;
      d["enr_log10_p"] = e.tested ? e.log10_p : nan;
      d["enr_log10_p_bonferroni"] = e.tested ? e.log10_corrected : nan;
      d["enr_log10_q"] = e.tested ? e.log10_q : nan;
    }
    if (data.network) {
      const network::ComplexMeasures& n = c.net;
      d["net_members"] = n.found;
      d["net_edges"] = n.edges;
      d["net_w_in"] = n.w_in;
      d["net_w_bound"] = n.w_bound;
      d["net_density"] = n.density;
      d["net_cohesiveness"] = n.cohesiveness;
      d["net_p"] = n.p;
    }
    for (size_t r = 0; r < c.references.size(); ++r) {
      // References are numbered from 1: the first gives ref1_best and ref1_omega. Without a best
      // match these are None and NaN.
      const std::string ref = "ref" + std::to_string(r + 1);
      d[(ref + "_best").c_str()] = text(c.references[r].reference);
      d[(ref + "_omega").c_str()] = c.references[r].reference.empty() ? nan : c.references[r].omega;
    }
    out.append(d);
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, mod) {
  mod.doc() = "The compiled part of cxeval; use the functions of the cxeval package.";
  g_error = py::reinterpret_borrow<py::object>(
      PyErr_NewExceptionWithDoc("cxeval.Error",
                                "A failure of cxeval: damaged input, a file that cannot be read "
                                "or written, no memory. The message is the programs' "
                                "\"Error: \" line.",
                                PyExc_Exception, nullptr));
  mod.attr("Error") = g_error;
  // The base class must be a Warning, because RaiseOrWarn passes this type to PyErr_WarnEx as a
  // category.
  g_layout_note = py::reinterpret_borrow<py::object>(PyErr_NewExceptionWithDoc(
      "cxeval.LayoutNote",
      "The layout a file was read in under format=\"auto\" (\"File X read as counted "
      "(...)\"), the note the programs print on standard error. A UserWarning: "
      "warnings.simplefilter(\"ignore\", cxeval.LayoutNote) silences it.",
      PyExc_UserWarning, nullptr));
  mod.attr("LayoutNote") = g_layout_note;
  mod.attr("__version__") = ToStr(PackageVersion());

  mod.def("read_complexes", &ReadComplexesCall, py::arg("paths"), py::arg("format"),
          py::arg("options"));

  // Built once at import as plain dicts. The texts for ppv and duplicates are the spellings that
  // match() below reads back, so both places must change together.
  py::list presets;
  for (const match::Preset& p : match::Presets()) {
    py::dict d;
    d["name"] = p.name;
    d["what"] = p.what;
    d["min_overlap"] = p.conventions.min_overlap;
    d["mmr_overlap"] = p.conventions.mmr_overlap;
    d["inclusive"] = p.conventions.inclusive;
    d["ppv"] = p.conventions.ppv == match::PpvDenominator::kMarginal ? "marginal" : "covered";
    d["duplicates"] = p.duplicates == match::Duplicates::kKeepFirst ? "keep-first"
                      : p.duplicates == match::Duplicates::kKeepAll ? "keep-all"
                                                                    : "drop-all";
    d["skip_numeric_proteins"] = p.skip_numeric_proteins;
    presets.append(d);
  }
  mod.attr("presets") = presets;

  mod.def(
      "match",
      [](py::list predictions, py::handle reference, double min_overlap, double mmr_overlap,
         bool inclusive, const std::string& ppv, const std::string& duplicates,
         bool skip_numeric_proteins, int64_t min_size, const std::string& format,
         const std::string& reference_format, py::object restrict_to, int threads, bool cliques,
         int64_t max_clique, py::object exclude) {
        // Owns the converted arguments until MatchCall returns; everything taken from Python
        // objects is converted here or there, before the GIL is released.
        MatchSettings m;
        match::CompareSettings& s = m.compare;
        s.cliques = cliques;
        s.max_clique = max_clique;
        if (!exclude.is_none()) m.exclude = SourceFrom(exclude, "exclude");
        s.conventions.min_overlap = min_overlap;
        s.conventions.mmr_overlap = mmr_overlap;
        s.conventions.inclusive = inclusive;
        // Another text than "covered" gives kMarginal, and for duplicates an unknown text gives
        // kKeepFirst; neither raises here.
        s.conventions.ppv =
            ppv == "covered" ? match::PpvDenominator::kCovered : match::PpvDenominator::kMarginal;
        s.duplicates = duplicates == "keep-all"   ? match::Duplicates::kKeepAll
                       : duplicates == "drop-all" ? match::Duplicates::kDropAll
                                                  : match::Duplicates::kKeepFirst;
        s.skip_numeric_proteins = skip_numeric_proteins;
        s.min_size = min_size;
        s.format_auto = format == "auto";
        s.reference_format_auto = reference_format == "auto";
        // Each format is parsed only when it is not "auto", so "auto" leaves the parsed field at
        // its default.
        if ((!s.format_auto && !ParseComplexFormat(format, s.format)) ||
            (!s.reference_format_auto && !ParseComplexFormat(reference_format, s.reference_format)))
          throw py::value_error("format must be cxeval, members, counted or auto");
        if (!restrict_to.is_none()) m.restrict_to = FromStr(restrict_to, "restrict_to");
        s.threads = Threads(threads);
        return MatchCall(predictions, reference, m);
      },
      py::arg("predictions"), py::arg("reference"), py::arg("min_overlap"), py::arg("mmr_overlap"),
      py::arg("inclusive"), py::arg("ppv"), py::arg("duplicates"), py::arg("skip_numeric_proteins"),
      py::arg("min_size"), py::arg("format"), py::arg("reference_format"), py::arg("restrict_to"),
      py::arg("threads"), py::arg("cliques"), py::arg("max_clique"), py::arg("exclude"));

  mod.def("distance", &DistanceCall, py::arg("a"), py::arg("b"), py::arg("format"),
          py::arg("b_format"));

  // The constructor loads the files, so a bad argument or damaged input raises when the object is
  // created, and the methods work on loaded data.
  py::class_<Similarity>(mod, "Similarity")
      .def(py::init<const std::string&, const std::string&, py::object, const std::string&,
                    const std::string&, const std::string&, bool, const std::vector<std::string>&,
                    int, const std::string&, int>(),
           py::arg("obo"), py::arg("gaf"), py::arg("ic_terms"), py::arg("measure"),
           py::arg("combine"), py::arg("ontology"), py::arg("gosemsim"), py::arg("drop"),
           py::arg("id_column"), py::arg("weights"), py::arg("threads"))
      .def("genes", &Similarity::Genes)
      .def("pairs", &Similarity::Pairs, py::arg("pairs"))
      .def("matrix", &Similarity::Matrix, py::arg("genes"));

  // `done` is a list supplied by the caller: True is appended once the outputs are in place, and
  // an empty list after an exception means that this point was not reached.
  mod.def("report", &ReportCall, py::arg("args"), py::arg("rows"), py::arg("done") = py::none());
}
