\name{read_complexes}
\alias{read_complexes}
\title{Read complexes from a predictor's output, a catalogue or GO}
\description{
Reads complexes as \command{cxeval-prepare complexes --from FORMAT} does and
returns what it would write.
}
\usage{
read_complexes(path = NULL, format = "cxeval", obo = NULL, gaf = NULL,
               names = NULL, organism = NULL, min_size = 1, max_size = NULL,
               dedup = FALSE, map = NULL, map_gaf = NULL, map_to = 3L,
               sets = "none", max_confidence = NULL, complex_column = "1",
               member_column = "2", drop = character(0), id_column = 3L,
               min_genes = 3, max_genes = 100)
}
\arguments{
\item{path}{A file, or several read one after another (plain or gzip).}
\item{format}{\code{"cxeval"} (a label, then the members), \code{"members"}
  (every token a member; labels C1, C2, ... by line), \code{"counted"} (an
  id, the number of members, the members), \code{"rows"} (one member per
  row), \code{"corum"}, \code{"complexportal"}, \code{"humap"}, or
  \code{"go"} (GO's complexes from \code{obo} and \code{gaf}; no path);
  \code{NULL} recognises the catalogues by their header; \code{"auto"}
  recognises them too and reads any other file as \code{"cxeval"},
  \code{"members"} or \code{"counted"}, as its lines look, with a message
  saying which.}
\item{obo, gaf}{The ontology and annotations, for \code{format = "go"}.}
\item{names, organism, min_size, max_size, dedup, map, map_gaf, map_to, sets,
  max_confidence, complex_column, member_column, drop, id_column, min_genes,
  max_genes}{The options of \command{cxeval-prepare complexes} of the same
  names (see its man page).}
}
\value{
A list of character vectors (the members, each once, without blanks) named
by the complexes' labels, in file order.
}
\examples{
ex <- system.file("extdata", package = "cxeval")
cx <- read_complexes(file.path(ex, "complexes_mcl.txt"))
length(cx)
cx[1:2]
}
