# Times GOSemSim's mgeneSim on a list of gene symbols (BP, BMA, drop IEA) and
# writes its values, for bench/similarity.sh to set beside cxeval-prepare's.
#
#   Rscript bench/gosemsim_speed.R GENES OUTDIR [MEASURES]
#
# GENES: symbols separated by white space. MEASURES: comma-separated, default
# Wang,Lin,Resnik (Wang on godata without information content, the others on
# godata with it, loaded once). Writes OUTDIR/times.tsv (step, seconds of
# elapsed time, pairs) and OUTDIR/<measure>.txt ("A B 0.xxx" for every pair
# i <= j that GOSemSim kept, in the order of its matrix; NA as "NA").
suppressPackageStartupMessages({
  t_lib <- system.time(library(GOSemSim))[["elapsed"]]
})
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2) {
  message("usage: Rscript gosemsim_speed.R GENES OUTDIR [MEASURES]")
  quit(status = 2)
}
genes <- scan(args[1], what = "", quiet = TRUE)
out <- args[2]
measures <- if (length(args) > 2) strsplit(args[3], ",")[[1]] else c("Wang", "Lin", "Resnik")
times <- data.frame(step = "library(GOSemSim)", seconds = t_lib, pairs = NA)
add <- function(step, seconds, pairs = NA) {
  times[nrow(times) + 1, ] <<- list(step, seconds, pairs)
}

load_data <- function(ic) {
  d <- NULL
  t <- system.time(suppressMessages(
    d <- godata("org.Hs.eg.db", keytype = "SYMBOL", ont = "BP", computeIC = ic)
  ))[["elapsed"]]
  add(sprintf("godata(computeIC=%s)", ic), t)
  d
}

write_pairs <- function(m, file) {
  g <- rownames(m)
  lines <- character(0)
  for (i in seq_along(g)) {
    for (j in i:length(g)) {
      v <- m[i, j]
      lines <- c(lines, paste(g[i], g[j], if (is.na(v)) "NA" else sprintf("%.3f", v)))
    }
  }
  writeLines(lines, file)
}

data_noic <- NULL
data_ic <- NULL
for (ms in measures) {
  if (ms == "Wang") {
    if (is.null(data_noic)) data_noic <- load_data(FALSE)
    d <- data_noic
  } else {
    if (is.null(data_ic)) data_ic <- load_data(TRUE)
    d <- data_ic
  }
  m <- NULL
  t <- system.time(
    m <- mgeneSim(genes, semData = d, measure = ms, combine = "BMA", drop = "IEA", verbose = FALSE)
  )[["elapsed"]]
  n <- nrow(m)
  add(sprintf("mgeneSim(%s)", ms), t, n * (n + 1) / 2)
  write_pairs(m, file.path(out, paste0(ms, ".txt")))
}
write.table(times, file.path(out, "times.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
