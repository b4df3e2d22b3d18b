MCL <- ex("complexes_mcl.txt")
NOISY <- ex("complexes_noisy.txt")
REF <- ex("reference_complexes.txt")

test_that("read_complexes gives what cxeval-prepare complexes writes", {
  cx <- read_complexes(MCL)
  expect_type(cx, "list")
  lines <- readLines(MCL)
  expect_length(cx, length(lines))
  expect_identical(names(cx)[1:2], vapply(strsplit(lines[1:2], " "), `[[`, "", 1L))
  got <- paste(names(cx), vapply(cx, paste, "", collapse = " "))
  want <- run_program("cxeval-prepare", c("complexes", "--from", "go", "-g", OBO, "-a", GAF))
  go <- read_complexes(format = "go", obo = OBO, gaf = GAF)
  expect_identical(paste(names(go), vapply(go, paste, "", collapse = " ")), want)
})

test_that("match gives cxeval-match's values, from paths and from lists alike", {
  m <- cxeval::match(MCL, REF)
  expect_true(is.numeric(m) && !is.null(names(m)))
  expect_identical(names(m)[1:3], c("sn", "ppv", "acc"))
  expect_identical(cxeval::match(read_complexes(MCL), read_complexes(REF)), m)
  out <- run_program("cxeval-match", c(MCL, REF))
  f <- strsplit(out, "\t", fixed = TRUE)
  want <- setNames(as.numeric(vapply(f, `[[`, "", 2L)), vapply(f, `[[`, "", 1L))
  expect_lte(max(abs(m[names(want)] - want)), 5e-5 + 1e-12)  # printed with four decimals
  covered <- cxeval::match(MCL, REF, preset = "covered", min_overlap = 0.25)
  expect_false(identical(covered, m))
})

# Every warning and message of `expr`, muffled, with its value.
conditions <- function(expr) {
  warnings <- character(0)
  notes <- character(0)
  value <- withCallingHandlers(expr, warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  }, message = function(m) {
    notes <<- c(notes, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  list(value = value, warnings = warnings, notes = notes)
}

test_that("match checks layouts and names as cxeval-match does", {
  counted <- tempfile("counted")
  ref_counted <- tempfile("ref")
  for (p in list(c(MCL, counted), c(REF, ref_counted))) {
    f <- strsplit(readLines(p[[1]]), "[ \t]+")
    writeLines(vapply(f, function(x) paste(c(x[1], length(x) - 1L, x[-1]), collapse = " "), ""),
               p[[2]])
  }
  plain <- cxeval::match(MCL, REF)
  misread <- conditions(cxeval::match(counted, ref_counted))
  expect_false(identical(misread$value, plain))
  expect_identical(misread$warnings, sprintf(
    "file %s looks like the counted layout (an id, the member count, then the members): on %d of the %d lines sampled the second field counts the members after it, but is read as cxeval (a label, then the members): give %s\"counted\"",
    c(ref_counted, counted), c(length(readLines(REF)), length(readLines(MCL))),
    c(length(readLines(REF)), length(readLines(MCL))), c("reference_format=", "format=")))
  # The program says the same of the same files.
  err <- tempfile()
  suppressWarnings(system2(program("cxeval-match"), shQuote(c(counted, ref_counted)),
                           stdout = FALSE, stderr = err))
  expect_identical(sub(": give --[a-z-]+ counted$", "", sub("^Warning: ", "", readLines(err))),
                   sub(": give [a-z_]+=\"counted\"$", "", misread$warnings))

  auto <- conditions(cxeval::match(counted, ref_counted, format = "auto"))
  expect_identical(auto$value, plain)
  expect_identical(auto$warnings, character(0))
  expect_identical(auto$notes, sprintf(
    "File %s read as counted (an id, the member count, then the members)\n",
    c(ref_counted, counted)))
  expect_identical(conditions(cxeval::match(counted, ref_counted, format = "counted"))$warnings,
                   character(0))
  read <- conditions(read_complexes(counted, format = "auto"))
  expect_identical(read$value, read_complexes(MCL))
  expect_identical(read$notes, sprintf(
    "File %s read as counted (an id, the member count, then the members)\n", counted))

  other <- tempfile("other")
  writeLines(c("C1 YAL001C YBR123C", "C2 YGR047C YDR362C"), other)
  expect_warning(cxeval::match(other, REF),
                 "^only 0 of the 4 proteins of file .*other.* occur in reference file .*: are the names of one kind\\? .* has YAL001C, YBR123C, YGR047C; ",
                 class = "cxeval_warning")
})

test_that("match_table has one row per prediction, as match gives them", {
  t <- match_table(list(mcl = MCL, noisy = read_complexes(NOISY)), REF, threads = 2)
  expect_s3_class(t, "data.frame")
  expect_identical(t$prediction, c("mcl", "noisy"))
  expect_identical(unlist(t[2, -1]), cxeval::match(NOISY, REF))
  expect_identical(match_table(c(MCL, NOISY), REF)$prediction, c(MCL, NOISY))
  expect_true(all(presets()$name %in% c(presets()$name)) && "clusterone" %in% presets()$name)
})

test_that("score gives complexes.tsv's columns; report writes the directory", {
  s <- score(MCL, "GO", ex("gosim.txt"))
  expect_identical(names(s), c("label", "size", "go_members", "go_pairs", "go_mean"))
  expect_identical(nrow(s), length(readLines(MCL)))
  expect_identical(score(read_complexes(MCL), "GO", ex("gosim.txt")), s)
  all <- score(MCL, terms = ex("terms.txt"), locations = ex("loc.txt"), references = REF)
  expect_identical(all$label, s$label)
  expect_true(all(c("igo_term", "loc_location", "ref1_best", "ref1_omega") %in% names(all)))

  dir <- tempfile()
  out <- suppressWarnings(report(list(mine = read_complexes(MCL), theirs = NOISY), dir,
                                 similarity = ex("gosim.txt"), random = 3))
  expect_identical(out, dir)
  expect_true(all(file.exists(file.path(dir, c("complexes.tsv", "summary.tsv", "index.html",
                                                "predictions/mine")))))
  summary <- read.delim(file.path(dir, "summary.tsv"), check.names = FALSE)
  expect_identical(summary[[1]], c("predictions/mine", NOISY))
})

test_that("a failed report writes nothing of the user's", {
  dir <- tempfile()
  bad <- tempfile(fileext = ".gz")
  writeBin(as.raw(c(0x1f, 0x8b, 8, 0, 1, 2, 3)), bad)
  expect_error(suppressWarnings(report(list(mine = read_complexes(MCL)), dir, terms = bad,
                                       random = 0)), class = "cxeval_error")
  expect_false(file.exists(file.path(dir, "predictions")))
})
