# The R package's mgene_sim against GOSemSim's mgeneSim on the same genes, in
# one R session: N human genes with BP annotations (default 300, drawn with
# a fixed seed), Wang and Resnik, BMA, IEA dropped, the package in GOSemSim's
# mode on the files GOSemSim itself reads (see ../shared/go/README.md).
# Loading (library() and the GO data) is timed apart from the calls. Times
# are elapsed seconds and CPU seconds (user + system, every thread) of this
# process; the values are compared cell by cell.
#
#   R_LIBS=build/r/library Rscript bench/r_mgene_sim.R GO_DIR [N] [MEASURES]
#
# GO_DIR holds gosemsim-dag.obo.gz, go-basic.obo.gz and human.gaf.gz.
# Needs GOSemSim, GO.db and org.Hs.eg.db (scripts/deps.sh r). Not part of
# the tests or of CI: GOSemSim takes minutes.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) {
  message("usage: Rscript r_mgene_sim.R GO_DIR [N] [MEASURES]")
  quit(status = 2)
}
go <- args[[1]]
n <- if (length(args) > 1) as.integer(args[[2]]) else 300L
measures <- if (length(args) > 2) strsplit(args[[3]], ",")[[1]] else c("Wang", "Resnik")

rows <- data.frame(step = character(0), elapsed = numeric(0), cpu = numeric(0))
timed <- function(step, expr) {
  t <- system.time(value <- expr)
  rows[nrow(rows) + 1, ] <<- list(step, t[["elapsed"]], t[["user.self"]] + t[["sys.self"]])
  value
}

invisible(timed("library(cxeval)", suppressPackageStartupMessages(library(cxeval))))
invisible(timed("library(GOSemSim)", suppressPackageStartupMessages(library(GOSemSim))))
gaf <- file.path(go, "human.gaf.gz")
dag <- file.path(go, "gosemsim-dag.obo.gz")
cx <- list(
  Wang = timed("go_data(gosemsim-dag, gosemsim = TRUE)", go_data(dag, gaf, gosemsim = TRUE)),
  IC = timed("go_data(go-basic, ic_terms = gosemsim-dag, gosemsim = TRUE)",
             go_data(file.path(go, "go-basic.obo.gz"), gaf, gosemsim = TRUE, ic_terms = dag)))
gs <- list(
  Wang = timed("godata(computeIC = FALSE)", suppressMessages(
    godata("org.Hs.eg.db", keytype = "SYMBOL", ont = "BP", computeIC = FALSE))),
  IC = timed("godata(computeIC = TRUE)", suppressMessages(
    godata("org.Hs.eg.db", keytype = "SYMBOL", ont = "BP", computeIC = TRUE))))

set.seed(35)
genes <- sample(go_genes(cx$Wang), n)
compare <- character(0)
for (measure in measures) {
  which <- if (measure == "Wang") "Wang" else "IC"
  mine <- timed(sprintf("mgene_sim(%d genes, %s)", n, measure),
                mgene_sim(genes, cx[[which]], measure))
  peer <- timed(sprintf("mgeneSim(%d genes, %s)", n, measure),
                mgeneSim(genes, gs[[which]], measure = measure, verbose = FALSE))
  same <- identical(dimnames(mine), dimnames(peer))
  cells <- if (same) sum(mine == peer | (is.na(mine) & is.na(peer)), na.rm = TRUE) else NA
  compare <- c(compare, sprintf("%s: %d x %d genes kept (GOSemSim %d); dimnames %s; %s of %d cells identical; %d pairs i <= j",
                                measure, nrow(mine), ncol(mine), nrow(peer),
                                if (same) "identical" else "differ",
                                format(cells), length(peer), nrow(peer) * (nrow(peer) + 1) / 2))
}
cat("| step | elapsed s | CPU s |\n|---|---:|---:|\n")
cat(sprintf("| %s | %.3f | %.3f |\n", rows$step, rows$elapsed, rows$cpu), sep = "")
cat("\n", paste(compare, collapse = "\n"), "\n", sep = "")
