data_bp <- go_data(OBO, GAF)

test_that("mgene_sim and gene_sim give cxeval-prepare similarity's values", {
  genes <- head(go_genes(data_bp), 40)
  list_file <- tempfile()
  writeLines(genes, list_file)
  for (measure in c("Wang", "Resnik", "Lin")) {
    for (combine in c("BMA", "rcmax")) {
      want <- pair_values(run_program("cxeval-prepare", c(
        "similarity", "-g", OBO, "-a", GAF, "--measure", measure, "--combine", combine,
        "--genes", list_file)))
      m <- mgene_sim(genes, data_bp, measure, combine)
      got <- m[upper.tri(m, diag = TRUE)]
      names(got) <- outer(rownames(m), colnames(m), paste)[upper.tri(m, diag = TRUE)]
      expect_equal(2 * length(got), length(want))  # want: both orders
      expect_identical(got, want[names(got)], label = paste(measure, combine))
      pairs <- strsplit(names(got), " ", fixed = TRUE)
      g <- gene_sim(vapply(pairs, `[[`, "", 1L), vapply(pairs, `[[`, "", 2L), data_bp,
                    measure, combine)
      expect_identical(setNames(g, names(got)), got)
    }
  }
})

test_that("mgene_sim is shaped as mgeneSim: names as given, unknown genes dropped", {
  m <- mgene_sim(c("nphp1", "NPHP4", "NOT-A-GENE", "CEP63", "NPHP4"), data_bp)
  expect_identical(dimnames(m), list(c("nphp1", "NPHP4", "CEP63"), c("nphp1", "NPHP4", "CEP63")))
  expect_true(isSymmetric(m))
  expect_identical(m[["nphp1", "NPHP4"]], 0.768)
  expect_identical(diag(m), c(nphp1 = 1, NPHP4 = 1, CEP63 = 1))
  expect_identical(gene_sim(c("NPHP1", "CEP63", "NOT-A-GENE"), c("NPHP4", "CEP152", "CEP63"),
                            data_bp), c(0.768, 0.731, NA))
  expect_identical(dim(mgene_sim(character(0), data_bp)), c(0L, 0L))
  expect_warning(m2 <- mgene_sim(c("NPHP1", NA, "NPHP4"), data_bp), "NA gene")
  expect_identical(rownames(m2), c("NPHP1", "NPHP4"))
  expect_warning(g <- gene_sim(c("NPHP1", NA), "NPHP4", data_bp), "NA gene")
  expect_identical(g, c(0.768, NA))
  expect_identical(mgene_sim(factor(c("NPHP1", "NPHP4")), data_bp),
                   mgene_sim(c("NPHP1", "NPHP4"), data_bp))
})

test_that("cluster_sim takes each set as one gene with its members' terms", {
  expect_identical(cluster_sim("NPHP1", "NPHP4", data_bp), 0.768)
  v <- cluster_sim(c("NPHP1", "NPHP4"), c("CEP63", "CEP152"), data_bp, "Lin", "max")
  expect_true(v >= 0 && v <= 1)
  expect_identical(cluster_sim(c("NOT-A-GENE"), c("NPHP1"), data_bp), NA_real_)
})

test_that("another ontology and drop read other annotations", {
  cc <- go_data(OBO, GAF, ontology = "CC", drop = "none", threads = 1)
  expect_output(print(cc), "CC; drop none")
  expect_false(identical(go_genes(cc), go_genes(data_bp)))
})

test_that("mgene_sim and cluster_sim give GOSemSim's values with gosemsim = TRUE", {
  go <- Sys.getenv("CXEVAL_GO_DATA")
  if (!nzchar(go) || !file.exists(file.path(go, "gosemsim-dag.obo.gz"))) {
    skip("no real GO files ($CXEVAL_GO_DATA)")
  }
  skip_if_not_installed("GOSemSim")
  skip_if_not_installed("org.Hs.eg.db")
  gaf <- file.path(go, "human.gaf.gz")
  wang <- go_data(file.path(go, "gosemsim-dag.obo.gz"), gaf, gosemsim = TRUE)
  ic <- go_data(file.path(go, "go-basic.obo.gz"), gaf, gosemsim = TRUE,
                ic_terms = file.path(go, "gosemsim-dag.obo.gz"))
  set.seed(35)
  genes <- sample(go_genes(wang), 40)
  suppressMessages({
    peer_wang <- GOSemSim::godata("org.Hs.eg.db", keytype = "SYMBOL", ont = "BP",
                                  computeIC = FALSE)
    peer_ic <- GOSemSim::godata("org.Hs.eg.db", keytype = "SYMBOL", ont = "BP",
                                computeIC = TRUE)
  })
  want <- GOSemSim::mgeneSim(genes, peer_wang, measure = "Wang", verbose = FALSE)
  expect_identical(mgene_sim(genes, wang, "Wang"), want)
  want <- GOSemSim::mgeneSim(genes, peer_ic, measure = "Resnik", verbose = FALSE)
  expect_identical(mgene_sim(genes, ic, "Resnik"), want)
  # clusterSim: the members' term lists joined, a term shared by two members
  # counted twice, the first cluster's terms as rows.
  c1 <- genes[1:5]
  c2 <- c(genes[6:12], genes[6])
  for (combine in c("BMA", "avg", "rcmax")) {
    expect_identical(cluster_sim(c1, c2, wang, "Wang", combine),
                     GOSemSim::clusterSim(c1, c2, peer_wang, "Wang", combine = combine),
                     label = paste("Wang", combine))
    expect_identical(cluster_sim(c2, c1, ic, "Lin", combine),
                     GOSemSim::clusterSim(c2, c1, peer_ic, "Lin", combine = combine),
                     label = paste("Lin", combine))
  }
})
