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
