\name{score}
\alias{score}
\alias{report}
\title{Score every complex as cxeval-report does}
\description{
\code{score} gives each complex's row of \command{cxeval-report}'s
\file{complexes.tsv} at full precision; \code{report} writes the report
directory (\file{complexes.tsv}, \file{summary.tsv}, \file{index.html}).
}
\usage{
score(complexes, method = NULL, evidence = NULL, similarity = NULL,
      terms = NULL, locations = NULL, obo = NULL, gaf = NULL,
      ontology = "BP", references = character(0), match_preset = NULL,
      background = NULL, alpha = 0.01, format = "cxeval",
      reference_format = NULL, threads = 0L)
report(predictions, output, similarity = NULL, terms = NULL,
       locations = NULL, obo = NULL, gaf = NULL, ontology = "BP",
       references = character(0), match_preset = NULL, background = NULL,
       alpha = 0.01, random = 100, random_from = "prediction", seed = 1,
       format = "cxeval", reference_format = NULL, threads = 0L)
}
\arguments{
\item{complexes}{Complexes: a path, or a list of character vectors named by
  their labels.}
\item{method, evidence}{One method (\code{"GO"}, \code{"iGO"},
  \code{"Huh-loc"}) and its evidence file (similarity triples, a term file, a
  localization file): only that method's columns come back.}
\item{similarity, terms, locations}{Evidence files of the three methods.}
\item{obo, gaf}{The GO files: the evidence not given is made from them, as
  \command{cxeval-report -g -a} makes it, with enrichment.}
\item{ontology}{Terms tested for enrichment: \code{"BP"}, \code{"MF"} or
  \code{"CC"}.}
\item{references}{Files of known complexes; each gives the best match of
  every complex.}
\item{match_preset, background, alpha, random, random_from, seed, format,
  reference_format, threads}{The options of \command{cxeval-report} of the
  same names (\code{format = "auto"}: each file in the layout it looks like;
  \code{reference_format} defaults to \code{format}).}
\item{predictions}{Paths, or a named list of complex sets (paths or lists);
  complexes given as lists are copied to \file{output/predictions/NAME}
  once the report is written, and the tables name them so.}
\item{output}{The report directory, made when missing.}
}
\value{
\code{score}: a data frame, one row per complex, \code{NA} where the table
says NA. \code{report}: the path of the directory, invisibly.
}
\examples{
ex <- system.file("extdata", package = "cxeval")
s <- score(file.path(ex, "complexes_mcl.txt"), "GO", file.path(ex, "gosim.txt"))
head(s)
}
