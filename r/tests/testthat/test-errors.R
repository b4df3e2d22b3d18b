test_that("wrong types name the argument", {
  d <- go_data(OBO, GAF, threads = 1)
  cases <- list(
    list(quote(go_data(1, GAF)), "obo"),
    list(quote(go_data(OBO, GAF, ontology = "XX")), "ontology"),
    list(quote(go_data(OBO, GAF, gosemsim = "yes")), "gosemsim"),
    list(quote(go_data(OBO, GAF, threads = -1)), "threads"),
    list(quote(mgene_sim(list("A"), d)), "genes"),
    list(quote(mgene_sim("A", list())), "data"),
    list(quote(mgene_sim("A", d, measure = "TCSS")), "measure"),
    list(quote(gene_sim(1, "A", d)), "a"),
    list(quote(gene_sim(c("A", "B", "C"), c("A", "B"), d)), "same length"),
    list(quote(cluster_sim("A", 2, d)), "cluster2"),
    list(quote(read_complexes(MCL <- ex("complexes_mcl.txt"), format = "nope")), "format"),
    list(quote(read_complexes(ex("complexes_mcl.txt"), min_size = 1.5)), "min_size"),
    list(quote(cxeval::match(42, ex("reference_complexes.txt"))), "predicted"),
    list(quote(cxeval::match(list(a = 1:3), ex("reference_complexes.txt"))), "predicted"),
    list(quote(cxeval::match(ex("complexes_mcl.txt"), ex("reference_complexes.txt"),
                             min_overlap = 2)), "min_overlap"),
    list(quote(match_table(list(ex("complexes_mcl.txt")), ex("reference_complexes.txt"))),
         "predictions"),
    list(quote(score(ex("complexes_mcl.txt"), "GO", ex("gosim.txt"), alpha = 0)), "alpha"),
    list(quote(report(ex("complexes_mcl.txt"), 3, similarity = ex("gosim.txt"))), "output"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})

test_that("a missing or damaged file is a cxeval_error naming it", {
  e <- expect_error(go_data("no/such.obo", GAF), class = "cxeval_error")
  expect_identical(conditionMessage(e), "cannot open file no/such.obo for read")
  expect_error(read_complexes("no/such.txt"), "no/such.txt", class = "cxeval_error")
  bad <- tempfile(fileext = ".gz")
  writeBin(as.raw(c(0x1f, 0x8b, 8, 0, 1, 2, 3)), bad)
  e <- expect_error(go_data(OBO, bad), class = "cxeval_error")
  expect_match(conditionMessage(e), bad, fixed = TRUE)
  expect_false(startsWith(conditionMessage(e), "Error: "))
  expect_error(cxeval::match(bad, ex("reference_complexes.txt")), class = "cxeval_error")
})

test_that("warnings of the library are R warnings", {
  empty <- tempfile()
  writeLines("C1", empty)
  expect_warning(cxeval::match(empty, ex("reference_complexes.txt")), class = "cxeval_warning")
})

test_that("hostile bytes in every layout give a value or an error, never a crash", {
  set.seed(31)
  f <- tempfile()
  alphabet <- charToRaw(" \t\n\r,;|:()\"'#ABCxyz019-_\x01\xff")
  for (i in 1:60) {
    bytes <- sample(alphabet, sample(0:400, 1), replace = TRUE)
    if (i %% 7 == 0) bytes <- c(as.raw(c(0xef, 0xbb, 0xbf)), bytes)
    writeBin(bytes, f)
    for (format in c("cxeval", "members", "counted", "rows", "corum", "complexportal", "humap")) {
      r <- tryCatch(suppressWarnings(read_complexes(f, format = format)),
                    cxeval_error = function(e) NULL)
      expect_true(is.null(r) || is.list(r))
    }
    r <- tryCatch(suppressWarnings(cxeval::match(f, f, format = "members")),
                  cxeval_error = function(e) NULL)
    expect_true(is.null(r) || is.numeric(r))
    r <- tryCatch(suppressWarnings(go_data(f, f, threads = 2)), cxeval_error = function(e) NULL)
    expect_true(is.null(r) || inherits(r, "cxeval_go_data"))
  }
})
