\name{mgene_sim}
\alias{mgene_sim}
\alias{gene_sim}
\alias{cluster_sim}
\title{GO semantic similarity of genes}
\description{
\code{mgene_sim} gives every pair of a gene list as a named symmetric matrix,
shaped as GOSemSim's \code{mgeneSim} shapes it; \code{gene_sim} the pairs
\code{(a[i], b[i])}; \code{cluster_sim} two gene sets, each taken as one gene
with all its members' terms (on data made with \code{gosemsim = TRUE}, as
GOSemSim's \code{clusterSim}: a term of two members, or a member given twice,
counts twice). Values are the thousandths that
\command{cxeval-prepare similarity} writes.
}
\usage{
mgene_sim(genes, data, measure = "Wang", combine = "BMA")
gene_sim(a, b, data, measure = "Wang", combine = "BMA")
cluster_sim(cluster1, cluster2, data, measure = "Wang", combine = "BMA")
}
\arguments{
\item{genes, cluster1, cluster2}{Gene names (a character vector or a factor),
  compared as the annotations write them with ASCII letter case ignored.
  \code{NA} names are left out with a warning; repeated names count once.}
\item{a, b}{Gene names of the pairs; one of length 1 is recycled.}
\item{data}{GO data made by \code{\link{go_data}}.}
\item{measure}{\code{"Wang"}, \code{"Resnik"}, \code{"Lin"}, \code{"Rel"}
  or \code{"Jiang"}.}
\item{combine}{\code{"BMA"}, \code{"max"}, \code{"avg"} or \code{"rcmax"}.}
}
\value{
\code{mgene_sim}: a numeric matrix with the genes as row and column names,
without the genes that have no usable term (as \code{mgeneSim} drops them).
\code{gene_sim}: a numeric vector, \code{NA} where a gene has no usable term.
\code{cluster_sim}: one number, \code{NA} when a set has no usable term.
}
\details{
The pairs are computed on every core of \code{\link{go_data}}'s
\code{threads}; Ctrl-C stops them between blocks.
}
\examples{
ex <- system.file("extdata", package = "cxeval")
d <- go_data(file.path(ex, "go-subset.obo.gz"), file.path(ex, "human-subset.gaf.gz"))
mgene_sim(c("NPHP1", "NPHP4", "CEP63"), d)
gene_sim(c("NPHP1", "CEP63"), c("NPHP4", "CEP152"), d, measure = "Resnik")
cluster_sim(c("NPHP1", "NPHP4"), c("CEP63", "CEP152"), d)
}
