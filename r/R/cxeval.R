# cxeval from R: arguments checked and converted here, the work done by the
# library of the programs (src/binding.cpp), its "Error: " and "Warning: "
# lines turned into R conditions.

# ------------------------------------------------------------------ conditions

.condition <- function(class, message) {
  structure(class = c(class, "condition"), list(message = message, call = NULL))
}

# The library's messages as conditions: every "Warning: " line a warning
# (without "Warning: ", which R's printing adds back), a layout note a message, the
# first "Error: " line (without its prefix, which R's printing adds back) an
# error when the run failed.
.signal <- function(res) {
  lines <- strsplit(res$messages, "\n", fixed = TRUE)[[1]]
  # The layout a file was read in under format = "auto", as the programs
  # say it on standard error: a message.
  for (m in lines[grepl("^File .* read as ", lines)]) {
    message(.condition(c("cxeval_layout_note", "message"), paste0(m, "\n")))
  }
  for (w in lines[startsWith(lines, "Warning: ")]) {
    warning(.condition(c("cxeval_warning", "warning"), substring(w, 10L)))
  }
  if (!isTRUE(res$ok)) {
    e <- lines[startsWith(lines, "Error: ")]
    msg <- if (length(e)) substring(e[[1L]], 8L) else "the run failed"
    stop(.condition(c("cxeval_error", "error"), msg))
  }
  res$value
}

.type <- function(x) {
  if (is.null(x)) "NULL" else if (is.factor(x)) "a factor" else class(x)[[1L]]
}

.arg_error <- function(arg, expected, value) {
  stop(sprintf("%s must be %s, not %s", arg, expected, .type(value)), call. = FALSE)
}

.string <- function(x, arg) {
  if (!is.character(x) || length(x) != 1L || is.na(x)) .arg_error(arg, "a string", x)
  x
}

.flag <- function(x, arg) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) .arg_error(arg, "TRUE or FALSE", x)
  x
}

# A whole number in [lo, hi], as a double (counts may pass 2^31).
.count <- function(x, arg, lo = 0, hi = 2^53) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != round(x)) {
    .arg_error(arg, "a whole number", x)
  }
  if (x < lo || x > hi) {
    stop(sprintf("%s must be from %s to %s, not %s", arg, format(lo), format(hi), format(x)),
         call. = FALSE)
  }
  as.double(x)
}

.number <- function(x, arg) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x)) .arg_error(arg, "a number", x)
  as.double(x)
}

.choice <- function(x, arg, choices) {
  .string(x, arg)
  if (!x %in% choices) {
    stop(sprintf("%s must be one of %s, not \"%s\"", arg, paste(choices, collapse = ", "), x),
         call. = FALSE)
  }
  x
}

.threads <- function(x) .count(x, "threads", 0, 1024)

# An input file: its path, or an error naming it when nothing is there.
.input <- function(x, arg) {
  .string(x, arg)
  path <- path.expand(x)
  if (!file.exists(path)) {
    stop(.condition(c("cxeval_error", "error"), sprintf("cannot open file %s for read", x)))
  }
  path
}

.optional_input <- function(x, arg) if (is.null(x)) NULL else .input(x, arg)

.inputs <- function(x, arg) {
  if (!is.character(x) || anyNA(x)) .arg_error(arg, "a character vector of paths", x)
  vapply(x, .input, "", arg = arg, USE.NAMES = FALSE)
}

# Absolute, so that it still names the same place after setwd.
.absolute <- function(path) {
  path <- path.expand(path)
  if (startsWith(path, "/")) path else file.path(getwd(), path)
}

# Gene names: a character vector or a factor; NA left out with a warning (as
# GOSemSim leaves out genes it does not know).
.genes <- function(x, arg) {
  if (is.factor(x)) x <- as.character(x)
  if (!is.character(x)) .arg_error(arg, "a character vector of gene names", x)
  if (anyNA(x)) {
    warning(.condition(c("cxeval_warning", "warning"),
                       sprintf("%s: %d NA gene name(s) left out", arg, sum(is.na(x)))))
    x <- x[!is.na(x)]
  }
  x
}

.drop <- function(x) {
  if (is.null(x) || length(x) == 0L) return(character(0))
  if (!is.character(x) || anyNA(x)) .arg_error("drop", "a character vector of evidence codes", x)
  if (length(x) == 1L && tolower(x) == "none") return(character(0))
  toupper(unlist(strsplit(x, ",", fixed = TRUE)))
}

# A complex set: a path (a string), or a list of character vectors named by
# their labels (C1, C2, ... for a list without names). NA members are left
# out with a warning.
.complexes <- function(x, arg) {
  if (is.character(x) && length(x) == 1L && !is.na(x)) return(.input(x, arg))
  if (!is.list(x)) .arg_error(arg, "a path or a list of character vectors", x)
  labels <- names(x)
  if (is.null(labels)) labels <- paste0("C", seq_along(x))
  labels[is.na(labels)] <- ""
  na <- 0L
  x <- lapply(seq_along(x), function(i) {
    m <- x[[i]]
    if (is.factor(m)) m <- as.character(m)
    if (!is.character(m)) {
      stop(sprintf("%s: the members of complex %s must be a character vector, not %s", arg,
                   labels[[i]], .type(m)), call. = FALSE)
    }
    na <<- na + sum(is.na(m))
    m[!is.na(m)]
  })
  if (na > 0L) {
    warning(.condition(c("cxeval_warning", "warning"),
                       sprintf("%s: %d NA member name(s) left out", arg, na)))
  }
  names(x) <- labels
  x
}

# Complexes in memory as a complex file, for the report's readers.
.write_complexes <- function(x, path, arg) {
  bad <- function(s) !nzchar(s) | grepl("[[:space:]]", s)
  lines <- vapply(seq_along(x), function(i) {
    words <- c(names(x)[[i]], x[[i]])
    if (any(bad(words))) {
      stop(sprintf("%s: complex %s: a name that is empty or holds a blank cannot be written to a complex file",
                   arg, names(x)[[i]]), call. = FALSE)
    }
    paste(words, collapse = " ")
  }, "")
  writeLines(lines, path, useBytes = TRUE)
  path
}

# ---------------------------------------------------------------- similarity

.measures <- c("Wang", "Resnik", "Lin", "Rel", "Jiang")
.combines <- c("BMA", "max", "avg", "rcmax")

.data <- function(x) {
  if (!inherits(x, "cxeval_go_data")) .arg_error("data", "GO data made by go_data()", x)
  x$ptr
}

go_data <- function(obo, gaf, ontology = "BP", drop = "IEA", gosemsim = FALSE, ic_terms = NULL,
                    id_column = 3L, weights = NULL, threads = 0L) {
  obo <- .input(obo, "obo")
  gaf <- .input(gaf, "gaf")
  ontology <- .choice(ontology, "ontology", c("BP", "MF", "CC"))
  drop <- .drop(drop)
  gosemsim <- .flag(gosemsim, "gosemsim")
  ic_terms <- .optional_input(ic_terms, "ic_terms")
  id_column <- .count(id_column, "id_column", 2, 11)
  if (!id_column %in% c(2, 3, 11)) stop("id_column must be 2, 3 or 11", call. = FALSE)
  weights <- if (is.null(weights)) "" else .string(weights, "weights")
  threads <- .threads(threads)
  ptr <- .signal(.cx_go_data(obo, gaf, ic_terms, ontology, gosemsim, drop, as.integer(id_column),
                             weights, as.integer(threads)))
  structure(list(ptr = ptr, obo = obo, gaf = gaf, ontology = ontology, drop = drop,
                 gosemsim = gosemsim, ic_terms = ic_terms),
            class = "cxeval_go_data")
}

print.cxeval_go_data <- function(x, ...) {
  cat(sprintf("<cxeval GO data: %s, %s; %s; drop %s%s>\n", basename(x$obo), basename(x$gaf),
              x$ontology, if (length(x$drop)) paste(x$drop, collapse = ",") else "none",
              if (x$gosemsim) "; GOSemSim's values" else ""))
  invisible(x)
}

go_genes <- function(data) .cx_genes(.data(data))

mgene_sim <- function(genes, data, measure = "Wang", combine = "BMA") {
  ptr <- .data(data)
  genes <- unique(.genes(genes, "genes"))
  measure <- .choice(measure, "measure", .measures)
  combine <- .choice(combine, "combine", .combines)
  m <- .signal(.cx_matrix(ptr, genes, measure, combine))
  dimnames(m) <- list(genes, genes)
  keep <- rowSums(!is.na(m)) > 0
  m[keep, keep, drop = FALSE]
}

gene_sim <- function(a, b, data, measure = "Wang", combine = "BMA") {
  ptr <- .data(data)
  if (is.factor(a)) a <- as.character(a)
  if (is.factor(b)) b <- as.character(b)
  if (!is.character(a)) .arg_error("a", "a character vector of gene names", a)
  if (!is.character(b)) .arg_error("b", "a character vector of gene names", b)
  n <- max(length(a), length(b))
  if (length(a) == 0L || length(b) == 0L) n <- 0L
  if (n > 0L && (n %% length(a) != 0L || n %% length(b) != 0L)) {
    stop("a and b must be of the same length (or one of length 1)", call. = FALSE)
  }
  a <- rep_len(a, n)
  b <- rep_len(b, n)
  measure <- .choice(measure, "measure", .measures)
  combine <- .choice(combine, "combine", .combines)
  na <- is.na(a) | is.na(b)
  if (any(na)) {
    warning(.condition(c("cxeval_warning", "warning"),
                       sprintf("%d pair(s) with an NA gene name left NA", sum(na))))
  }
  out <- rep(NA_real_, n)
  if (any(!na)) out[!na] <- .signal(.cx_pairs(ptr, a[!na], b[!na], measure, combine))
  out
}

cluster_sim <- function(cluster1, cluster2, data, measure = "Wang", combine = "BMA") {
  ptr <- .data(data)
  cluster1 <- .genes(cluster1, "cluster1")
  cluster2 <- .genes(cluster2, "cluster2")
  # GOSemSim's clusterSim counts a gene given twice twice.
  if (!isTRUE(data$gosemsim)) {
    cluster1 <- unique(cluster1)
    cluster2 <- unique(cluster2)
  }
  measure <- .choice(measure, "measure", .measures)
  combine <- .choice(combine, "combine", .combines)
  .signal(.cx_sets(ptr, cluster1, cluster2, measure, combine))
}

# ------------------------------------------------------------------ complexes

.formats <- c("cxeval", "members", "counted", "rows", "corum", "complexportal", "humap", "go",
              "auto")

read_complexes <- function(path = NULL, format = "cxeval", obo = NULL, gaf = NULL, names = NULL,
                           organism = NULL, min_size = 1, max_size = NULL, dedup = FALSE,
                           map = NULL, map_gaf = NULL, map_to = 3L, sets = "none",
                           max_confidence = NULL, complex_column = "1", member_column = "2",
                           drop = character(0), id_column = 3L, min_genes = 3, max_genes = 100) {
  if (!is.null(format)) format <- .choice(format, "format", .formats)
  if (identical(format, "go")) {
    if (!is.null(path)) stop("format \"go\" reads obo and gaf, not a path", call. = FALSE)
    if (is.null(obo) || is.null(gaf)) stop("format \"go\" needs obo and gaf", call. = FALSE)
    paths <- character(0)
  } else {
    if (is.null(path)) stop("read_complexes() needs a path", call. = FALSE)
    paths <- .inputs(path, "path")
    if (!is.null(obo) || !is.null(gaf)) stop("obo and gaf go with format \"go\"", call. = FALSE)
  }
  column <- function(x, arg) {
    if (is.numeric(x) && length(x) == 1L && !is.na(x)) return(format(x, scientific = FALSE))
    .string(x, arg)
  }
  o <- list(
    obo = .optional_input(obo, "obo"), gaf = .optional_input(gaf, "gaf"),
    map = .optional_input(map, "map"), map_gaf = .optional_input(map_gaf, "map_gaf"),
    map_to = as.integer(.count(map_to, "map_to", 3, 11)),
    names = if (is.null(names)) NULL else .choice(names, "names", c("uniprot", "symbol", "entrez")),
    organism = if (is.null(organism)) NULL else .string(organism, "organism"),
    min_size = .count(min_size, "min_size"),
    max_size = if (is.null(max_size)) NULL else .count(max_size, "max_size"),
    dedup = .flag(dedup, "dedup"),
    all_set_members = .choice(sets, "sets", c("all", "none")) == "all",
    max_confidence = if (is.null(max_confidence)) NULL else .count(max_confidence, "max_confidence", 1),
    complex_column = column(complex_column, "complex_column"),
    member_column = column(member_column, "member_column"),
    drop = .drop(drop),
    id_column = as.integer(.count(id_column, "id_column", 2, 11)),
    min_genes = .count(min_genes, "min_genes"),
    max_genes = .count(max_genes, "max_genes"))
  if (!o$map_to %in% c(3L, 11L)) stop("map_to must be 3 or 11", call. = FALSE)
  if (!o$id_column %in% c(2L, 3L, 11L)) stop("id_column must be 2, 3 or 11", call. = FALSE)
  .signal(.cx_read_complexes(paths, if (is.null(format)) "" else format, o))
}

# ---------------------------------------------------------------------- match

presets <- function() .cx_presets()

.match_formats <- c("cxeval", "members", "counted", "auto")

.match_settings <- function(preset, min_overlap, mmr_overlap, inclusive, ppv, duplicates,
                            skip_numeric_proteins, min_size, format, reference_format,
                            restrict_to, threads) {
  all <- .cx_presets()
  preset <- .choice(if (is.null(preset)) "clusterone" else preset, "preset", all$name)
  s <- as.list(all[all$name == preset, , drop = FALSE])
  overlap <- function(x, arg) {
    x <- .number(x, arg)
    if (x < 0 || x >= 1) stop(sprintf("%s must be from 0 to below 1, not %s", arg, format(x)),
                              call. = FALSE)
    x
  }
  if (!is.null(min_overlap)) s$min_overlap <- overlap(min_overlap, "min_overlap")
  if (!is.null(mmr_overlap)) s$mmr_overlap <- overlap(mmr_overlap, "mmr_overlap")
  if (!is.null(inclusive)) s$inclusive <- .flag(inclusive, "inclusive")
  if (!is.null(ppv)) s$ppv <- .choice(ppv, "ppv", c("marginal", "covered"))
  if (!is.null(duplicates)) {
    s$duplicates <- .choice(duplicates, "duplicates", c("keep-first", "keep-all", "drop-all"))
  }
  if (!is.null(skip_numeric_proteins)) {
    s$skip_numeric_proteins <- .flag(skip_numeric_proteins, "skip_numeric_proteins")
  }
  format <- .choice(format, "format", .match_formats)
  reference_format <- if (is.null(reference_format)) format else
    .choice(reference_format, "reference_format", .match_formats)
  list(min_overlap = s$min_overlap, mmr_overlap = s$mmr_overlap, inclusive = s$inclusive,
       ppv = s$ppv, duplicates = s$duplicates, skip_numeric_proteins = s$skip_numeric_proteins,
       min_size = .count(min_size, "min_size", 1), format = format,
       reference_format = reference_format, restrict_to = .optional_input(restrict_to, "restrict_to"),
       threads = as.integer(.threads(threads)))
}

.match_call <- function(predictions, reference, s) {
  .signal(.cx_match(predictions, reference, s$min_overlap, s$mmr_overlap, s$inclusive, s$ppv,
                    s$duplicates, s$skip_numeric_proteins, s$min_size, s$format,
                    s$reference_format, s$restrict_to, s$threads))
}

match <- function(predicted, reference, preset = "clusterone", min_overlap = NULL,
                  mmr_overlap = NULL, inclusive = NULL, ppv = NULL, duplicates = NULL,
                  skip_numeric_proteins = NULL, min_size = 1, format = "cxeval",
                  reference_format = NULL, restrict_to = NULL, threads = 0L) {
  s <- .match_settings(preset, min_overlap, mmr_overlap, inclusive, ppv, duplicates,
                       skip_numeric_proteins, min_size, format, reference_format, restrict_to,
                       threads)
  .match_call(list(.complexes(predicted, "predicted")), .complexes(reference, "reference"), s)[[1L]]
}

match_table <- function(predictions, reference, preset = "clusterone", min_overlap = NULL,
                        mmr_overlap = NULL, inclusive = NULL, ppv = NULL, duplicates = NULL,
                        skip_numeric_proteins = NULL, min_size = 1, format = "cxeval",
                        reference_format = NULL, restrict_to = NULL, threads = 0L) {
  if (is.character(predictions)) {
    if (anyNA(predictions)) .arg_error("predictions", "a character vector of paths", predictions)
    labels <- predictions
    sets <- as.list(predictions)
  } else if (is.list(predictions) && !is.null(names(predictions)) &&
             all(nzchar(names(predictions)))) {
    labels <- names(predictions)
    sets <- predictions
  } else {
    .arg_error("predictions", "a named list of complex sets or a character vector of paths",
               predictions)
  }
  s <- .match_settings(preset, min_overlap, mmr_overlap, inclusive, ppv, duplicates,
                       skip_numeric_proteins, min_size, format, reference_format, restrict_to,
                       threads)
  sets <- lapply(sets, .complexes, arg = "predictions")
  rows <- .match_call(sets, .complexes(reference, "reference"), s)
  table <- as.data.frame(do.call(rbind, rows), stringsAsFactors = FALSE)
  data.frame(prediction = labels, table, stringsAsFactors = FALSE, check.names = FALSE)
}

# ------------------------------------------------------------- score, report

# The report's options, values attached to their names so that no path can
# be read as an option.
.evidence_args <- function(similarity, terms, locations, obo, gaf, ontology, references,
                           match_preset, background, alpha, format, reference_format, threads) {
  args <- character(0)
  opt <- function(name, value) paste0("--", name, "=", value)
  for (name in c("similarity", "terms", "locations", "background")) {
    value <- get(name)
    if (!is.null(value)) args <- c(args, opt(name, .absolute(.input(value, name))))
  }
  if (is.null(obo) != is.null(gaf)) stop("obo and gaf go together", call. = FALSE)
  if (!is.null(obo)) {
    args <- c(args, opt("obo", .absolute(.input(obo, "obo"))),
              opt("gaf", .absolute(.input(gaf, "gaf"))))
  }
  args <- c(args, opt("ontology", .choice(ontology, "ontology", c("BP", "MF", "CC"))))
  for (r in .inputs(references, "references")) args <- c(args, opt("reference", .absolute(r)))
  if (!is.null(match_preset)) {
    args <- c(args, opt("match-preset", .choice(match_preset, "match_preset", .cx_presets()$name)))
  }
  alpha <- .number(alpha, "alpha")
  if (!(alpha > 0 && alpha <= 1)) {
    stop(sprintf("alpha must be above 0 and at most 1, not %s", format(alpha)), call. = FALSE)
  }
  args <- c(args, opt("alpha", format(alpha, digits = 17)),
            opt("format", .choice(format, "format", .match_formats)))
  if (!is.null(reference_format)) {
    args <- c(args, opt("reference-format",
                        .choice(reference_format, "reference_format", .match_formats)))
  }
  threads <- .threads(threads)
  if (threads > 0) args <- c(args, opt("threads", threads))
  args
}

.methods <- c(GO = "similarity", iGO = "terms", `Huh-loc` = "locations")
.method_columns <- c(GO = "go_", iGO = "igo_", `Huh-loc` = "loc_")

score <- function(complexes, method = NULL, evidence = NULL, similarity = NULL, terms = NULL,
                  locations = NULL, obo = NULL, gaf = NULL, ontology = "BP",
                  references = character(0), match_preset = NULL, background = NULL,
                  alpha = 0.01, format = "cxeval", reference_format = NULL, threads = 0L) {
  if (!is.null(method)) {
    method <- .choice(method, "method", names(.methods))
    if (is.null(evidence)) {
      if (is.null(obo)) {
        stop(sprintf("method \"%s\" needs its evidence file, or obo and gaf", method),
             call. = FALSE)
      }
    } else {
      given <- list(similarity = similarity, terms = terms, locations = locations)
      if (!is.null(given[[.methods[[method]]]])) {
        stop(sprintf("give the evidence of \"%s\" once", method), call. = FALSE)
      }
      assign(.methods[[method]], evidence)
    }
  } else if (!is.null(evidence)) {
    stop("evidence goes with a method", call. = FALSE)
  }
  if (is.null(similarity) && is.null(terms) && is.null(locations) && is.null(obo) &&
      length(references) == 0L) {
    stop("nothing to score: give a method and its evidence, or obo and gaf", call. = FALSE)
  }
  args <- .evidence_args(similarity, terms, locations, obo, gaf, ontology, references,
                         match_preset, background, alpha, format, reference_format, threads)
  source <- .complexes(complexes, "complexes")
  tmp <- tempfile("cxeval-")
  dir.create(tmp)
  on.exit(unlink(tmp, recursive = TRUE), add = TRUE)
  if (is.list(source)) source <- .write_complexes(source, file.path(tmp, "complexes.txt"), "complexes")
  res <- .cx_report(c(args, "--random=0", paste0("--output=", file.path(tmp, "out")), "--",
                      .absolute(source)), TRUE)
  # The methods left out were left out on purpose.
  lines <- strsplit(res$messages, "\n", fixed = TRUE)[[1]]
  res$messages <- paste(lines[!grepl("^Warning: no --[a-z]+ file", lines)], collapse = "\n")
  rows <- as.data.frame(.signal(res), stringsAsFactors = FALSE, check.names = FALSE)
  if (!is.null(method)) {
    keep <- names(rows) %in% c("label", "size") | startsWith(names(rows), .method_columns[[method]])
    rows <- rows[, keep, drop = FALSE]
  }
  rows
}

report <- function(predictions, output, similarity = NULL, terms = NULL, locations = NULL,
                   obo = NULL, gaf = NULL, ontology = "BP", references = character(0),
                   match_preset = NULL, background = NULL, alpha = 0.01, random = 100,
                   random_from = "prediction", seed = 1, format = "cxeval",
                   reference_format = NULL, threads = 0L) {
  output <- .absolute(.string(output, "output"))
  args <- .evidence_args(similarity, terms, locations, obo, gaf, ontology, references,
                         match_preset, background, alpha, format, reference_format, threads)
  random <- .count(random, "random", 0, 1e6)
  random_from <- .choice(random_from, "random_from", c("prediction", "evidence"))
  seed <- .count(seed, "seed", 0, 2^53)
  if (is.null(similarity) && is.null(terms) && is.null(locations) && is.null(obo) &&
      length(references) == 0L) {
    stop("nothing to report: give similarity, terms, locations, obo and gaf, or references",
         call. = FALSE)
  }
  args <- c(args, paste0("--random=", format(random, scientific = FALSE)),
            paste0("--random-from=", random_from),
            paste0("--seed=", format(seed, scientific = FALSE)), paste0("--output=", output))
  # Complexes given in memory are written to a staging directory and run as
  # predictions/NAME from there (the tables name them so); they join
  # output/predictions only once the report is written.
  stage <- NULL
  if (is.list(predictions)) {
    labels <- names(predictions)
    if (is.null(labels) || anyNA(labels) || !all(nzchar(labels)) || any(grepl("/", labels)) ||
        any(labels %in% c(".", ".."))) {
      stop("predictions: every prediction needs a name that can name a file", call. = FALSE)
    }
    files <- character(0)
    for (name in labels) {
      source <- .complexes(predictions[[name]], "predictions")
      if (is.list(source)) {
        if (is.null(stage)) {
          stage <- tempfile("cxeval-")
          dir.create(file.path(stage, "predictions"), recursive = TRUE)
        }
        .write_complexes(source, file.path(stage, "predictions", name), "predictions")
        files <- c(files, file.path("predictions", name))
      } else {
        files <- c(files, .absolute(source))
      }
    }
  } else {
    files <- .inputs(predictions, "predictions")
  }
  if (length(files) == 0L) stop("give at least one prediction", call. = FALSE)
  if (!is.null(stage)) {
    on.exit(unlink(stage, recursive = TRUE), add = TRUE)
    old <- setwd(stage)
    on.exit(setwd(old), add = TRUE, after = FALSE)
  }
  .signal(.cx_report(c(args, "--", files), FALSE))
  if (!is.null(stage)) {
    dir.create(file.path(output, "predictions"), showWarnings = FALSE)
    staged <- list.files(file.path(stage, "predictions"), full.names = TRUE)
    file.copy(staged, file.path(output, "predictions"), overwrite = TRUE)
  }
  invisible(output)
}
