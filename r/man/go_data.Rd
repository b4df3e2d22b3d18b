\name{go_data}
\alias{go_data}
\alias{go_genes}
\alias{print.cxeval_go_data}
\title{Read the Gene Ontology and its annotations once}
\description{
Reads an ontology (OBO) and an annotation file (GAF), plain or gzip, for any
number of \code{\link{mgene_sim}}, \code{\link{gene_sim}} and
\code{\link{cluster_sim}} calls.
}
\usage{
go_data(obo, gaf, ontology = "BP", drop = "IEA", gosemsim = FALSE,
        ic_terms = NULL, id_column = 3L, weights = NULL, threads = 0L)
go_genes(data)
}
\arguments{
\item{obo}{Path of the ontology, as \command{cxeval-prepare -g} reads it.}
\item{gaf}{Path of the annotations (GAF 2.x).}
\item{ontology}{\code{"BP"}, \code{"MF"} or \code{"CC"}.}
\item{drop}{Evidence codes whose annotations are left out; \code{"none"},
  \code{NULL} or \code{character(0)} for none.}
\item{gosemsim}{\code{TRUE} for GOSemSim 2.24's values, quirks included. Its
  Wang values come from the graph it ships (\file{gosemsim-dag.obo}), its
  information content from GO.db's graph restricted to the terms of that
  table (\code{obo} the GO release, \code{ic_terms} its graph).}
\item{ic_terms}{An OBO file; only its terms get an information content.}
\item{id_column}{GAF column naming the genes: 2 (database id), 3 (symbol) or
  11 (synonym).}
\item{weights}{Wang's edge weights, \code{"is_a=0.8,part_of=0.6,other=0.7"}.}
\item{threads}{Threads of the computations; 0 for every core.}
\item{data}{GO data made by \code{go_data}.}
}
\value{
\code{go_data}: an object of class \code{cxeval_go_data}, valid in this R
session. \code{go_genes}: the genes that have annotations in the ontology
chosen, as first written in the GAF.
}
\seealso{\code{\link{mgene_sim}}}
\examples{
ex <- system.file("extdata", package = "cxeval")
d <- go_data(file.path(ex, "go-subset.obo.gz"), file.path(ex, "human-subset.gaf.gz"))
d
head(go_genes(d))
}
