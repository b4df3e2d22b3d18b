\name{cxeval-package}
\alias{cxeval-package}
\alias{cxeval}
\docType{package}
\title{Evaluate predicted protein complexes; GO semantic similarity on every core}
\description{
The library of the cxeval programs from R. \code{\link{go_data}} reads a Gene
Ontology file and an annotation file once; \code{\link{mgene_sim}},
\code{\link{gene_sim}} and \code{\link{cluster_sim}} then give the GO semantic
similarity of genes (the values of \command{cxeval-prepare similarity}, or
with \code{gosemsim = TRUE} those of GOSemSim 2.24's \code{mgeneSim}).
\code{\link{read_complexes}} reads predictors' outputs and catalogues,
\code{\link{match}} and \code{\link{match_table}} compare predicted complexes
with known ones, \code{\link{score}} and \code{\link{report}} score every
complex as \command{cxeval-report} does.

A failure signals an error of class \code{cxeval_error} whose message is the
programs' \dQuote{Error: } line (R prints the \dQuote{Error: } itself); the
programs' \dQuote{Warning: } lines become warnings of class
\code{cxeval_warning}. An argument of the wrong type gives an error naming
it. Every call checks for an interrupt (Ctrl-C) between blocks of its work
(chunks of a file being read, complexes, random predictions, gene pairs) and
then signals R's interrupt condition, its threads ended, with nothing written:
a \code{report} directory is left as it was.
}
\keyword{package}
