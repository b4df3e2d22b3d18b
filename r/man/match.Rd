\name{match}
\alias{match}
\alias{match_table}
\alias{presets}
\title{How well predicted complexes match known ones}
\description{
The measures of \command{cxeval-match}: sensitivity, PPV, accuracy,
separation, FRAC, MMR, precision, recall, F1 and the counts they rest on.
\code{match_table} compares many predictions with one reference set, read
once, on every core: the rows of \command{cxeval-match -r}.
}
\usage{
match(predicted, reference, preset = "clusterone", min_overlap = NULL,
      mmr_overlap = NULL, inclusive = NULL, ppv = NULL, duplicates = NULL,
      skip_numeric_proteins = NULL, min_size = 1, format = "cxeval",
      reference_format = NULL, restrict_to = NULL, threads = 0L)
match_table(predictions, reference, preset = "clusterone", min_overlap = NULL,
      mmr_overlap = NULL, inclusive = NULL, ppv = NULL, duplicates = NULL,
      skip_numeric_proteins = NULL, min_size = 1, format = "cxeval",
      reference_format = NULL, restrict_to = NULL, threads = 0L)
presets()
}
\arguments{
\item{predicted, reference}{Complexes: a path, or a list of character
  vectors named by the complexes' labels (as \code{\link{read_complexes}}
  returns).}
\item{predictions}{A named list of complex sets (paths or lists), or a
  character vector of paths (named by their path).}
\item{preset}{A published convention, one of \code{presets()$name}
  (\code{"clusterone"}: the program's defaults); the arguments below win over
  it, as the program's options do.}
\item{min_overlap, mmr_overlap}{Thresholds of the overlap score omega, in
  [0, 1).}
\item{inclusive}{Omega equal to a threshold passes too.}
\item{ppv}{\code{"marginal"} or \code{"covered"}.}
\item{duplicates}{\code{"keep-first"}, \code{"keep-all"} or \code{"drop-all"}.}
\item{skip_numeric_proteins}{With \code{restrict_to}, tokens that read as
  numbers are left out of the protein list.}
\item{min_size}{Predictions of fewer proteins are ignored.}
\item{format, reference_format}{Layouts of files given as paths
  (\code{"cxeval"}, \code{"members"}, \code{"counted"}, or \code{"auto"}:
  the layout each file looks like, said in a message). As in
  \command{cxeval-match}, a file that looks like another layout than the one
  given gives a warning naming the argument to give, as do predictions that
  share fewer than 10\% of their proteins with the reference file.}
\item{restrict_to}{A file of proteins the references are cut to.}
\item{threads}{Threads for several predictions; 0 for every core.}
}
\value{
\code{match}: a named numeric vector, the measures at full precision (the
program prints four decimals) and then the counts. \code{match_table}: a
data frame, one row per prediction, its name in column \code{prediction}.
\code{presets}: a data frame of the conventions.
}
\note{
Attaching the package masks \code{base::match}; call \code{base::match} or
\code{cxeval::match} by their full names where both are needed.
}
\examples{
ex <- system.file("extdata", package = "cxeval")
ref <- file.path(ex, "reference_complexes.txt")
cxeval::match(file.path(ex, "complexes_mcl.txt"), ref)
match_table(list(mcl = file.path(ex, "complexes_mcl.txt"),
                 noisy = read_complexes(file.path(ex, "complexes_noisy.txt"))),
            ref, preset = "covered")
}
