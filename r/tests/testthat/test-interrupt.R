# Ctrl-C stops a long call between blocks of its work: a child R session
# runs the call, gets SIGINT once the call is under way, catches R's
# interrupt condition, and goes on.

# Runs `code` in a child Rscript. For each of its `calls` long calls, the
# child notes "started K" as the call begins, gets SIGINT `after` seconds
# later, and notes "interrupted K" when it has caught the interrupt; it notes
# "done" at its end. Returns the notes and the seconds from each signal to
# its "interrupted K".
interrupt_child <- function(code, calls = 1L, after = 0.5) {
  skip_if(.Platform$OS.type != "unix", "signals")
  dir <- tempfile("cxeval-interrupt-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  notes <- file.path(dir, "notes")
  log <- file.path(dir, "log")
  script <- file.path(dir, "child.R")
  writeLines(c(
    "suppressPackageStartupMessages(library(cxeval))",
    sprintf("note <- function(...) cat(..., '\\n', file = %s, append = TRUE)", deparse(notes)),
    "threads <- function() grep('^Threads:', readLines('/proc/self/status'), value = TRUE)",
    code), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  pid <- as.integer(system(sprintf("R_LIBS=%s %s %s > %s 2>&1 & echo $!",
                                   shQuote(paste(.libPaths(), collapse = ":")), shQuote(rscript),
                                   shQuote(script), shQuote(log)), intern = TRUE))
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE, after = FALSE)
  read <- function() if (file.exists(notes)) trimws(readLines(notes, warn = FALSE)) else character(0)
  wait_for <- function(line, seconds) {
    end <- Sys.time() + seconds
    while (!(line %in% read()) && Sys.time() < end) Sys.sleep(0.05)
    line %in% read()
  }
  said <- function() paste(c(read(), if (file.exists(log)) readLines(log)), collapse = "\n")
  seconds <- numeric(0)
  for (k in seq_len(calls)) {
    if (!wait_for(paste("started", k), 120)) break
    Sys.sleep(after)  # well inside the call
    sent <- Sys.time()
    tools::pskill(pid, tools::SIGINT)
    if (!wait_for(paste("interrupted", k), 60)) break
    seconds[k] <- as.numeric(Sys.time() - sent, units = "secs")
  }
  expect_true(length(seconds) == calls && wait_for("done", 120), info = said())
  list(notes = read(), seconds = seconds)
}

test_that("Ctrl-C stops a report with many random baselines and leaves DIR as it was", {
  out <- file.path(tempfile("cxeval-report-"))
  dir.create(out)
  on.exit(unlink(out, recursive = TRUE), add = TRUE)
  writeLines("old", file.path(out, "summary.tsv"))
  r <- interrupt_child(c(
    sprintf("out <- %s", deparse(out)),
    sprintf("ex <- function(f) system.file('extdata', f, package = 'cxeval', mustWork = TRUE)"),
    "before <- threads()",
    "r <- tryCatch({",
    "  note('started', 1)",
    "  report(ex('complexes_mcl.txt'), out, obo = ex('go-subset.obo.gz'),",
    "         gaf = ex('human-subset.gaf.gz'), random = 1e5, threads = 2)",
    "  'finished'",
    "}, interrupt = function(e) 'interrupted 1')",
    "note(r)",
    "note('threads', identical(threads(), before))",
    "s <- score(ex('complexes_mcl.txt'), method = 'GO', obo = ex('go-subset.obo.gz'),",
    "           gaf = ex('human-subset.gaf.gz'))",
    "note('after', nrow(s) > 0)",
    "note('done')"), after = 3)
  expect_true(all(r$seconds < 10))
  expect_true("threads TRUE" %in% r$notes)
  expect_true("after TRUE" %in% r$notes)
  # Nothing written, nothing left behind: no new table, no temporary.
  expect_identical(list.files(out, all.files = TRUE, no.. = TRUE), "summary.tsv")
  expect_identical(readLines(file.path(out, "summary.tsv")), "old")
})

test_that("Ctrl-C stops go_data on the real GO files and mgene_sim on many genes", {
  go <- Sys.getenv("CXEVAL_GO_DATA")
  if (!nzchar(go) || !file.exists(file.path(go, "human.gaf.gz"))) {
    skip("no real GO files ($CXEVAL_GO_DATA)")
  }
  obo <- file.path(go, "go-basic.obo.gz")
  gaf <- file.path(go, "human.gaf.gz")
  # Loading takes a second or two: loaded over and over, the signal finds
  # the loop inside a load.
  r <- interrupt_child(c(
    "before <- threads()",
    "r <- tryCatch({",
    "  note('started', 1)",
    sprintf("  repeat go_data(%s, %s)", deparse(obo), deparse(gaf)),
    "}, interrupt = function(e) 'interrupted 1')",
    "note(r)",
    "note('threads', identical(threads(), before))",
    sprintf("d <- go_data(%s, %s)", deparse(obo), deparse(gaf)),
    "g <- go_genes(d)",
    "note('loaded')",
    "r <- tryCatch({",
    "  note('started', 2)",
    "  mgene_sim(g[seq_len(4000)], d)",
    "  'finished 2'",
    "}, interrupt = function(e) 'interrupted 2')",
    "note(r)",
    "m <- mgene_sim(g[1:3], d)",
    "note('after', identical(dim(m), c(3L, 3L)))",
    "note('done')"), calls = 2L)
  expect_true(all(r$seconds < 10))
  expect_true("threads TRUE" %in% r$notes)
  expect_true("after TRUE" %in% r$notes)
})
