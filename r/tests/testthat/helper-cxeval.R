# The bundled examples, and the built programs when the project's tests run
# these ($CXEVAL_BIN): the values are checked against the programs' output.
ex <- function(...) system.file("extdata", ..., package = "cxeval", mustWork = TRUE)
OBO <- ex("go-subset.obo.gz")
GAF <- ex("human-subset.gaf.gz")

program <- function(name) {
  bin <- Sys.getenv("CXEVAL_BIN")
  path <- file.path(bin, name)
  if (!nzchar(bin) || !file.exists(path)) skip(paste("no built", name, "($CXEVAL_BIN)"))
  path
}

run_program <- function(name, args) {
  out <- suppressWarnings(system2(program(name), shQuote(args), stdout = TRUE, stderr = FALSE))
  expect_null(attr(out, "status"))
  out
}

# "A B value" lines as a named vector, names "A B" with A, B in either order.
pair_values <- function(lines) {
  f <- strsplit(lines, " ", fixed = TRUE)
  v <- as.numeric(vapply(f, `[[`, "", 3L))
  a <- vapply(f, `[[`, "", 1L)
  b <- vapply(f, `[[`, "", 2L)
  c(setNames(v, paste(a, b)), setNames(v, paste(b, a)))
}
