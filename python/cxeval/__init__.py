"""cxeval from Python: predicted protein complexes read, matched against known
complexes, scored against GO semantic similarity, term coherence and
co-localization, with the numbers the programs print.

Complexes are given as a path (read as the programs read it), a list of
``(label, [members])`` pairs, or a dict ``label -> members``. Member names are
compared as the programs compare them (ASCII letter case ignored).

Failures raise :class:`cxeval.Error` with the programs' "Error: " message;
the programs' "Warning: " lines (the checks of what was read: a file that
looks like another layout, names shared with too few of the reference...)
are :class:`UserWarning`\ s with the same text, without "Warning: ";
``format="auto"`` says which layout it read each file in as a
:class:`cxeval.LayoutNote` (a ``UserWarning``:
``warnings.simplefilter("ignore", cxeval.LayoutNote)`` silences it);
a missing input file raises :class:`FileNotFoundError`; an argument of the
wrong type raises :class:`TypeError` naming it. Long calls release the GIL
and stop at Ctrl-C (:class:`KeyboardInterrupt`).
"""

from __future__ import annotations

import errno
import os
import shutil
import tempfile
import warnings
from collections.abc import Iterable, Mapping

from . import _core
from ._core import Error, LayoutNote

__version__ = _core.__version__

__all__ = [
    "Error",
    "LayoutNote",
    "read_complexes",
    "match",
    "match_table",
    "presets",
    "similarity",
    "Similarity",
    "distance",
    "score",
    "report",
]

_PathTypes = (str, bytes, os.PathLike)


def _type_error(arg, expected, value):
    return TypeError(f"{arg} must be {expected}, not {type(value).__name__}")


def _path(value, arg):
    if not isinstance(value, _PathTypes):
        raise _type_error(arg, "a path (str or os.PathLike)", value)
    return os.fsencode(value)


def _input(value, arg):
    """The path as bytes; FileNotFoundError when nothing is there."""
    path = _path(value, arg)
    try:
        os.stat(path)
    except FileNotFoundError:
        name = os.fsdecode(path)
        raise FileNotFoundError(errno.ENOENT, f"Error: cannot open file {name} for read") from None
    except OSError:
        pass  # the library says what is wrong with it
    return path


def _inputs(value, arg):
    """One path or a list of them, as a list of bytes."""
    if isinstance(value, _PathTypes):
        return [_input(value, arg)]
    if isinstance(value, Iterable):
        return [_input(p, arg) for p in value]
    raise _type_error(arg, "a path or a list of paths", value)


def _optional_input(value, arg):
    return None if value is None else _input(value, arg)


def _complexes(value, arg):
    """A path (bytes), or a list of (label, members) that the module checks."""
    if isinstance(value, _PathTypes):
        return _input(value, arg)
    if isinstance(value, Mapping):
        return list(value.items())
    if isinstance(value, (list, tuple)):
        return value
    if isinstance(value, Iterable):
        return list(value)
    raise _type_error(arg, "a path, a list of (label, members) or a dict", value)


def _checked_complexes(value, arg):
    """_complexes, with the names of a list checked here."""
    value = _complexes(value, arg)
    if isinstance(value, bytes):
        return value
    out = []
    for item in value:
        if not isinstance(item, (tuple, list)) or len(item) != 2:
            raise TypeError(f"{arg}: each complex must be a (label, members) pair, not {item!r:.60}")
        label, members = item
        if not isinstance(label, str):
            raise TypeError(f"{arg}: a complex label must be str, not {type(label).__name__}")
        if isinstance(members, (str, bytes)) or not isinstance(members, Iterable):
            raise TypeError(f"{arg}: the members of complex {label!r} must be a list of str, "
                            f"not {type(members).__name__}")
        members = list(members)
        for m in members:
            if not isinstance(m, str):
                raise TypeError(f"{arg}: a member of complex {label!r} must be str, "
                                f"not {type(m).__name__}")
        out.append((label, members))
    return out


def _column(value, arg):
    if isinstance(value, bool) or not isinstance(value, (str, int)):
        raise _type_error(arg, "a str or an int", value)
    return str(value)


def _one_of_ints(value, arg, choices):
    if _int(value, arg) not in choices:
        raise ValueError(f"{arg} must be one of {', '.join(map(str, choices))}, not {value!r}")
    return value


_INT64_MAX = 2**63 - 1


def _int(value, arg, largest=_INT64_MAX):
    """An int argument, no larger in size than the programs count (64 bits,
    or `largest`)."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise _type_error(arg, "an int", value)
    if value > largest:
        raise OverflowError(f"{arg} is too large: {value} (at most {largest})")
    if value < -_INT64_MAX - 1:
        raise OverflowError(f"{arg} is too small: {value} (at least {-_INT64_MAX - 1})")
    return value


def _threads(value):
    if not 0 <= _int(value, "threads") <= 1024:
        raise ValueError(f"threads must be from 0 to 1024, not {value}")
    return value


def _float(value, arg):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise _type_error(arg, "a number", value)
    return float(value)


def _bool(value, arg):
    if not isinstance(value, bool):
        raise _type_error(arg, "a bool", value)
    return value


def _str(value, arg):
    if not isinstance(value, str):
        raise _type_error(arg, "a str", value)
    return value


def _choice(value, arg, choices):
    _str(value, arg)
    if value not in choices:
        raise ValueError(f"{arg} must be one of {', '.join(choices)}, not {value!r}")
    return value


# ------------------------------------------------------------------ complexes

_FORMATS = ("cxeval", "members", "counted", "rows", "corum", "complexportal", "humap", "go",
            "auto")


def read_complexes(path=None, format="cxeval", *, obo=None, gaf=None, names=None,
                   organism=None, min_size=1, max_size=None, dedup=False, map=None,
                   map_gaf=None, map_to=3, sets="none", max_confidence=None,
                   complex_column="1", member_column="2", drop=(), id_column=3,
                   min_genes=3, max_genes=100):
    """Reads a complex file, a predictor's output or a catalogue.

    Returns a list of ``(label, [members])``, the complexes that
    ``cxeval-prepare complexes --from FORMAT`` writes: members without blanks,
    each once per complex, complexes without members left out.

    path: a file, or a list of files read one after another.
    format: "cxeval" (a label, then the members), "members" (every token a
        member; labels C1, C2, ... by line), "counted" (an id, the number of
        members, the members), "rows" (one member per row), "corum",
        "complexportal", "humap", or "go" (GO's complexes from ``obo`` and
        ``gaf``; no path); None recognises the catalogues by their header;
        "auto" recognises them too, and reads any other file as cxeval,
        members or counted, as its lines look (a LayoutNote says which).
    The other arguments are the options of ``cxeval-prepare complexes``:
    names ("uniprot", "symbol", "entrez"), organism, min_size, max_size,
    dedup, map (a file of "FROM TO" lines), map_gaf and map_to, sets ("all"
    or "none"), max_confidence, complex_column, member_column, and for
    "go" drop (evidence codes), id_column (2, 3 or 11), min_genes, max_genes.
    """
    opts = {}
    if format is not None:
        _choice(format, "format", _FORMATS)
    if format == "go":
        if path is not None:
            raise ValueError("format='go' reads obo and gaf, not a path")
        if obo is None or gaf is None:
            raise ValueError("format='go' needs obo and gaf")
        paths = []
    else:
        if path is None:
            raise TypeError("read_complexes() needs a path")
        paths = _inputs(path, "path")
        if obo is not None or gaf is not None:
            raise ValueError("obo and gaf go with format='go'")
    opts["obo"] = _optional_input(obo, "obo")
    opts["gaf"] = _optional_input(gaf, "gaf")
    opts["map"] = _optional_input(map, "map")
    opts["map_gaf"] = _optional_input(map_gaf, "map_gaf")
    opts["map_to"] = _one_of_ints(map_to, "map_to", (3, 11))
    if names is not None:
        opts["names"] = _choice(names, "names", ("uniprot", "symbol", "entrez"))
    if organism is not None:
        opts["organism"] = _str(organism, "organism")
    opts["min_size"] = _int(min_size, "min_size")
    if max_size is not None:
        opts["max_size"] = _int(max_size, "max_size")
    if opts["min_size"] < 0 or opts.get("max_size", 0) < 0:
        raise ValueError("min_size and max_size must not be negative")
    opts["dedup"] = _bool(dedup, "dedup")
    opts["all_set_members"] = _choice(sets, "sets", ("all", "none")) == "all"
    if max_confidence is not None:
        if _int(max_confidence, "max_confidence") < 1:
            raise ValueError("max_confidence must be at least 1")
        opts["max_confidence"] = max_confidence
    opts["complex_column"] = _column(complex_column, "complex_column")
    opts["member_column"] = _column(member_column, "member_column")
    if isinstance(drop, str):
        drop = [] if drop.lower() == "none" else drop.split(",")
    opts["drop"] = [_str(c, "drop").upper() for c in drop]
    opts["id_column"] = _one_of_ints(id_column, "id_column", (2, 3, 11))
    opts["min_genes"] = _int(min_genes, "min_genes")
    opts["max_genes"] = _int(max_genes, "max_genes")
    if opts["min_genes"] < 0 or opts["max_genes"] < 0:
        raise ValueError("min_genes and max_genes must not be negative")
    return _core.read_complexes(paths, "" if format is None else format, opts)


# ---------------------------------------------------------------------- match

presets = {p["name"]: p for p in _core.presets}
"""The published conventions of ``cxeval-match --preset``, by name."""

_MATCH_FORMATS = ("cxeval", "members", "counted", "auto")


def _match_settings(preset, min_overlap, mmr_overlap, inclusive, ppv, duplicates,
                    skip_numeric_proteins, min_size, format, reference_format, restrict_to,
                    threads, cliques=False, max_clique=None, exclude=None):
    if preset is None:
        base = presets["clusterone"]  # the program's own defaults
    else:
        base = presets[_choice(preset, "preset", tuple(presets))]
    s = dict(base)

    def given(name, value, check):
        if value is not None:
            s[name] = check(value, name)

    def overlap(value, name):
        value = _float(value, name)
        if not 0 <= value < 1:
            raise ValueError(f"{name} must be a number from 0 to below 1, not {value!r}")
        return value

    given("min_overlap", min_overlap, overlap)
    given("mmr_overlap", mmr_overlap, overlap)
    given("inclusive", inclusive, _bool)
    given("ppv", ppv, lambda v, n: _choice(v, n, ("marginal", "covered")))
    given("duplicates", duplicates,
          lambda v, n: _choice(v, n, ("keep-first", "keep-all", "drop-all")))
    given("skip_numeric_proteins", skip_numeric_proteins, _bool)
    if _int(min_size, "min_size") < 1:
        raise ValueError("min_size must be at least 1")
    _choice(format, "format", _MATCH_FORMATS)
    if reference_format is None:
        reference_format = format
    _choice(reference_format, "reference_format", _MATCH_FORMATS)
    _threads(threads)
    cliques = _bool(cliques, "cliques")
    if max_clique is not None:
        if not 2 <= _int(max_clique, "max_clique") <= 1000000:
            raise ValueError(f"max_clique must be a whole number from 2 to 1000000, not {max_clique!r}")
        cliques = True
    if exclude is not None:
        exclude = _complexes(exclude, "exclude")
        cliques = True
    return dict(cliques=cliques, max_clique=0 if max_clique is None else max_clique,
                exclude=exclude, min_overlap=s["min_overlap"], mmr_overlap=s["mmr_overlap"],
                inclusive=s["inclusive"], ppv=s["ppv"], duplicates=s["duplicates"],
                skip_numeric_proteins=s["skip_numeric_proteins"], min_size=min_size,
                format=format, reference_format=reference_format,
                restrict_to=_optional_input(restrict_to, "restrict_to"), threads=threads)


def match(predicted, reference, preset="clusterone", *, min_overlap=None, mmr_overlap=None,
          inclusive=None, ppv=None, duplicates=None, skip_numeric_proteins=None, min_size=1,
          format="cxeval", reference_format=None, restrict_to=None, threads=0, cliques=False,
          max_clique=None, exclude=None):
    """How well predicted complexes match known ones, as ``cxeval-match`` measures it.

    Returns a dict of the measures (sn, ppv, acc, sep_co, sep_cl, sep, frac,
    mmr, precision, recall, f1, composite; floats at full precision, the
    program prints them with four decimals) and the counts they rest on
    (ints), in the program's order.

    predicted, reference: complexes (a path, a list of (label, members) or a
        dict).
    preset: a published convention, one of ``cxeval.presets``
        ("clusterone": the program's defaults); the keyword arguments below
        win over it, as the program's options do.
    min_overlap, mmr_overlap: thresholds of the overlap score omega, in [0, 1).
    inclusive: omega equal to a threshold passes too.
    ppv: "marginal" or "covered".
    duplicates: "keep-first", "keep-all" or "drop-all".
    skip_numeric_proteins: with restrict_to, tokens that read as numbers are
        left out of the protein list.
    min_size: predictions of fewer proteins are ignored.
    format, reference_format: layouts of files given as paths ("cxeval",
        "members", "counted", or "auto": the layout each file looks like,
        said as a LayoutNote). A file that looks like another layout than
        the one given gives a UserWarning, as do predictions that share fewer
        than 10% of their proteins with the reference.
    restrict_to: a file of proteins the references are cut to.
    threads: threads for several predictions (0: every core).
    cliques: also the k-clique summary of ``cxeval-match --cliques``
        (clique_max_k, clique_precision_per_complex, ... , mmr_best, pwmmr,
        mmr_best_pwmmr_hmean, predictions_without_reference_proteins); a mean
        with no k to count is None.
    max_clique: the largest k (2 or more; implies cliques).
    exclude: exclusion complexes (a path, a list or a dict; implies cliques).
    """
    settings = _match_settings(preset, min_overlap, mmr_overlap, inclusive, ppv, duplicates,
                               skip_numeric_proteins, min_size, format, reference_format,
                               restrict_to, threads, cliques, max_clique, exclude)
    return _core.match([_complexes(predicted, "predicted")], _complexes(reference, "reference"),
                       **settings)[0]


def distance(a, b, *, format="cxeval", b_format=None):
    """How far two clusterings are apart, as ``cxeval-match --distance`` prints it.

    a, b: complexes (a path, a list of (label, members) or a dict), each a
        partition: no protein in two complexes (else ``cxeval.Error``).
    format, b_format: layouts of files given as paths (b_format: as format
        when None).
    Returns a dict: vi, vi_a, vi_b (variation of information, natural log,
    and its two parts: the distances from a and from b to their meet),
    split_join, split_join_a, split_join_b, mirkin, rand, adjusted_rand,
    jaccard (NaN when 0/0), then the counts: proteins (shared, the values
    rest on these), clusters_a, clusters_b, only_a, only_b (proteins of one
    clustering only, left out). The definitions are those of ``clm dist``.
    """
    fmt = _choice(format, "format", _MATCH_FORMATS)
    b_fmt = fmt if b_format is None else _choice(b_format, "b_format", _MATCH_FORMATS)
    return _core.distance(_complexes(a, "a"), _complexes(b, "b"), fmt, b_fmt)


def match_table(predictions, reference, preset="clusterone", **conventions):
    """``match`` for many predictions against one reference, read once.

    predictions: a dict ``name -> complexes`` (a path, a list or a dict each),
        or a list of paths (named by their path).
    Returns one dict per prediction, in order, with its name under
    "prediction" and then the values of ``match``: the rows of
    ``cxeval-match -r`` and of a table, ``pandas.DataFrame(match_table(...))``.
    The keyword arguments are those of ``match``.
    """
    if isinstance(predictions, Mapping):
        names = list(predictions.keys())
        sets = list(predictions.values())
        for n in names:
            if not isinstance(n, _PathTypes):
                raise TypeError(f"predictions: a name must be str, not {type(n).__name__}")
        names = [os.fsdecode(n) for n in names]
    elif isinstance(predictions, Iterable) and not isinstance(predictions, _PathTypes):
        sets = list(predictions)
        for p in sets:
            if not isinstance(p, _PathTypes):
                raise TypeError("predictions must be a dict name -> complexes or a list of paths, "
                                f"not a list of {type(p).__name__}")
        names = [os.fsdecode(p) for p in sets]
    else:
        raise _type_error("predictions", "a dict name -> complexes or a list of paths",
                          predictions)
    known = {"min_overlap", "mmr_overlap", "inclusive", "ppv", "duplicates",
             "skip_numeric_proteins", "min_size", "format", "reference_format", "restrict_to",
             "threads", "cliques", "max_clique", "exclude"}
    for k in conventions:
        if k not in known:
            raise TypeError(f"match_table() got an unexpected keyword argument {k!r}")
    args = {k: conventions.get(k) for k in known}
    args.setdefault("min_size", 1)
    args["min_size"] = conventions.get("min_size", 1)
    args["format"] = conventions.get("format", "cxeval")
    args["threads"] = conventions.get("threads", 0)
    args["cliques"] = conventions.get("cliques", False)
    settings = _match_settings(preset, **args)
    rows = _core.match([_complexes(p, "predictions") for p in sets],
                       _complexes(reference, "reference"), **settings)
    return [{"prediction": n, **r} for n, r in zip(names, rows)]


# ----------------------------------------------------------------- similarity

class Similarity:
    """GO semantic similarity of genes: the ontology and the annotations are
    read once, then ``pairs`` and ``matrix`` compute the values that
    ``cxeval-prepare similarity`` writes (thousandths, as floats) straight
    into NumPy arrays. Made by :func:`similarity`."""

    def __init__(self, core, genes, pairs):
        self._core = core
        self.values = None
        """``pairs(pairs)`` or ``matrix(genes)`` when :func:`similarity` was given them."""
        if pairs is not None:
            self.values = self.pairs(pairs)
        elif genes is not None:
            self.values = self.matrix(genes)

    def genes(self):
        """The genes the annotations name in the chosen ontology, as first written."""
        return self._core.genes()

    def pairs(self, pairs):
        """A float64 array: the similarity of each ``(gene, gene)`` pair, in order.

        NaN for a pair whose gene the annotations lack or has no usable term
        (the program leaves such a pair out; cxeval reads it as 0).
        """
        if isinstance(pairs, (str, bytes)) or not isinstance(pairs, Iterable):
            raise _type_error("pairs", "a list of (gene, gene) pairs", pairs)
        if not isinstance(pairs, (list, tuple)):
            pairs = list(pairs)
        return self._core.pairs(pairs)

    def matrix(self, genes=None):
        """A square float64 array: every pair of ``genes`` (default: ``genes()``),
        NaN in the rows and columns of genes without a usable term."""
        if genes is None:
            genes = self.genes()
        if isinstance(genes, (str, bytes)) or not isinstance(genes, Iterable):
            raise _type_error("genes", "a list of str", genes)
        return self._core.matrix(list(genes))


def similarity(obo, gaf, pairs=None, genes=None, measure="Wang", combine="BMA", ontology="BP",
               gosemsim=False, threads=0, *, drop=("IEA",), id_column=3, weights=None,
               ic_terms=None):
    """Reads the ontology and the annotations once for the similarity of gene pairs.

    Returns a :class:`Similarity`: ``.pairs([(a, b), ...])`` gives a NumPy
    array of the values ``cxeval-prepare similarity`` writes for those pairs,
    ``.matrix(genes)`` every pair of a gene list, ``.genes()`` the annotated
    genes. Given ``pairs`` or ``genes``, their values are in ``.values``.

    obo, gaf: the ontology (OBO) and the annotations (GAF), plain or gzip.
    measure: "Wang", "Resnik", "Lin", "Rel" or "Jiang".
    combine: "BMA", "max", "avg" or "rcmax".
    ontology: "BP", "MF" or "CC".
    gosemsim: GOSemSim 2.24's values (mgeneSim), to match published work.
    threads: 0 for every core.
    drop: evidence codes left out ("none" or () for none).
    id_column: GAF column naming the genes: 2 database id, 3 symbol, 11 synonym.
    weights: Wang's edge weights, "is_a=0.8,part_of=0.6,other=0.7".
    ic_terms: an OBO file; only its terms get an information content.
    """
    obo = _input(obo, "obo")
    gaf = _input(gaf, "gaf")
    _str(measure, "measure")
    _str(combine, "combine")
    _str(ontology, "ontology")
    _bool(gosemsim, "gosemsim")
    _threads(threads)
    if isinstance(drop, str):
        drop = [] if drop.lower() == "none" else drop.split(",")
    drop = [_str(c, "drop").upper() for c in drop]
    _one_of_ints(id_column, "id_column", (2, 3, 11))
    weights = "" if weights is None else _str(weights, "weights")
    if pairs is not None and genes is not None:
        raise ValueError("give pairs or genes, not both")
    core = _core.Similarity(obo, gaf, _optional_input(ic_terms, "ic_terms"), measure, combine,
                            ontology, gosemsim, drop, id_column, weights, threads)
    return Similarity(core, genes, pairs)


# ------------------------------------------------------------- score, report

_BLANKS = frozenset(" \t\n\r\v\f")


def _write_complexes(complexes, path, arg):
    """A list of complexes as a complex file, for the programs' readers."""
    lines = []
    for label, members in complexes:
        for name in [label, *members]:
            if not name or not _BLANKS.isdisjoint(name):
                raise ValueError(f"{arg}: complex {label!r}: a name that is empty or holds a "
                                 f"blank cannot be written to a complex file: {name!r}")
        lines.append(" ".join([label, *members]) + "\n")
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.writelines(lines)
    return os.fsencode(path)


class _Staged:
    """Writes the predictions given in memory to their files in
    ``output/predictions`` for the run; when the run fails (or is
    interrupted before its outputs are in place, which ``done`` tells), the
    files that were there before are put back and what was made is removed,
    so that a failed report leaves its directory as it was."""

    def __init__(self, output, staged):
        self.output, self.staged = output, staged
        self.made = []   # folders made, deepest last
        self.saved = None
        self.done = []   # [True] once the run's outputs are in place

    def __enter__(self):
        if not self.staged:
            return self
        folder = os.path.join(self.output, b"predictions")
        for d in (self.output, folder):
            if not os.path.isdir(d):
                os.mkdir(d)
                self.made.append(d)
        self.saved = tempfile.mkdtemp(prefix=b".cxeval-old-", dir=folder)
        try:
            for k, (target, complexes) in enumerate(self.staged):
                if os.path.lexists(target):
                    os.rename(target, os.path.join(self.saved, str(k).encode()))
                _write_complexes(complexes, target, "predictions")
        except BaseException:
            self._restore()
            raise
        return self

    def _restore(self):
        for k, (target, _) in enumerate(self.staged):
            old = os.path.join(self.saved, str(k).encode())
            if os.path.lexists(old):
                os.replace(old, target)
            elif os.path.lexists(target):
                os.remove(target)
        os.rmdir(self.saved)
        for d in reversed(self.made):
            try:
                os.rmdir(d)
            except OSError:
                pass  # the report left something there

    def __exit__(self, kind, value, trace):
        if self.saved is None:
            return False
        if kind is None or self.done:  # a Ctrl-C after the run: it stands
            shutil.rmtree(self.saved)
        else:
            self._restore()
        return False


def _evidence_args(similarity, terms, locations, obo, gaf, ontology, references, match_preset,
                   background, alpha, format, threads, network=None, penalty=2,
                   reference_format=None):
    args = []
    for option, value, arg in (("--similarity", similarity, "similarity"),
                               ("--terms", terms, "terms"),
                               ("--locations", locations, "locations"),
                               ("--network", network, "network"),
                               ("--background", background, "background")):
        if value is not None:
            args += [option.encode(), _input(value, arg)]
    if (obo is None) != (gaf is None):
        raise ValueError("obo and gaf go together")
    if obo is not None:
        args += [b"-g", _input(obo, "obo"), b"-a", _input(gaf, "gaf")]
    args += [b"--ontology", _choice(ontology, "ontology", ("BP", "MF", "CC")).encode()]
    for r in _inputs(references, "references"):
        args += [b"-r", r]
    if match_preset is not None:
        args += [b"--match-preset", _choice(match_preset, "match_preset", tuple(presets)).encode()]
    alpha = _float(alpha, "alpha")
    if not 0 < alpha <= 1:
        raise ValueError(f"alpha must be above 0 and at most 1, not {alpha!r}")
    args += [b"--alpha", repr(alpha).encode()]
    args += [b"--format", _choice(format, "format", _MATCH_FORMATS).encode()]
    if reference_format is not None:
        args += [b"--reference-format",
                 _choice(reference_format, "reference_format", _MATCH_FORMATS).encode()]
    _threads(threads)
    if threads:
        args += [b"--threads", str(threads).encode()]
    penalty = _float(penalty, "penalty")
    if not penalty >= 0 or penalty == float("inf"):
        raise ValueError(f"penalty must be a number of at least 0, not {penalty!r}")
    if network is not None:
        args += [b"--penalty", repr(penalty).encode()]
    return args


_METHOD_EVIDENCE = {"GO": "similarity", "iGO": "terms", "Huh-loc": "locations"}
_METHOD_COLUMNS = {"GO": "go_", "iGO": "igo_", "Huh-loc": "loc_"}


def score(complexes, method=None, evidence=None, *, similarity=None, terms=None,
          locations=None, obo=None, gaf=None, ontology="BP", references=(), match_preset=None,
          background=None, alpha=0.01, format="cxeval", reference_format=None, threads=0,
          network=None, penalty=2):
    """Scores every complex as ``cxeval-report`` does, one dict per complex in order.

    ``score(complexes, "GO", "gosim.txt")`` scores by one method from its
    evidence file ("GO": similarity triples, "iGO": a term file, "Huh-loc":
    a localization file) and returns that method's columns; ``method=None``
    with any of ``similarity``, ``terms``, ``locations``, ``obo`` and ``gaf``
    (the evidence files not given are made from the GO files, as
    ``cxeval-report -g -a`` does) returns every column ``complexes.tsv``
    has: label, size, go_members, go_pairs, go_mean, igo_annotated,
    igo_term, igo_term_name, igo_overlap, igo_coherent, loc_localized,
    loc_location, loc_overlap, the enrichment (enr_...) and, per reference
    set, ref1_best and ref1_omega. Values are at full precision (the table
    rounds them); None or NaN where the table says NA.

    ``network`` (an edge list "A B [weight]") adds how each complex sits in
    it: net_members, net_edges, net_w_in, net_w_bound, net_density,
    net_cohesiveness (``penalty`` per member, default 2) and net_p, the
    one-sided rank-sum p of its members' in- against out-weights.
    """
    if method is not None:
        _choice(method, "method", tuple(_METHOD_EVIDENCE))
        if evidence is None:
            if obo is None:
                raise ValueError(f"method {method!r} needs its evidence file, or obo and gaf")
        else:
            given = {"similarity": similarity, "terms": terms, "locations": locations}
            if given[_METHOD_EVIDENCE[method]] is not None:
                raise ValueError(f"give the evidence of {method!r} once")
            given[_METHOD_EVIDENCE[method]] = evidence
            similarity, terms, locations = given["similarity"], given["terms"], given["locations"]
    elif evidence is not None:
        raise ValueError("evidence goes with a method")
    if similarity is None and terms is None and locations is None and obo is None \
            and not references and network is None:
        raise ValueError("nothing to score: give a method and its evidence, obo and gaf, "
                         "or a network")
    args = _evidence_args(similarity, terms, locations, obo, gaf, ontology, references,
                          match_preset, background, alpha, format, threads, network, penalty,
                          reference_format)
    with tempfile.TemporaryDirectory(prefix="cxeval-") as tmp:
        source = _checked_complexes(complexes, "complexes")
        if not isinstance(source, bytes):
            source = _write_complexes(source, os.path.join(tmp, "complexes.txt"), "complexes")
        with warnings.catch_warnings():
            # The methods left out were left out on purpose.
            warnings.filterwarnings("ignore", message=r"no --\w+ file")
            # The file after "--": a path such as "--help" is no option.
            rows = _core.report(args + [b"--random", b"0", b"-o",
                                        os.fsencode(os.path.join(tmp, "out")), b"--", source],
                                True)
    if method is not None:
        prefix = (_METHOD_COLUMNS[method], "net_")
        rows = [{k: v for k, v in r.items() if k in ("label", "size") or k.startswith(prefix)}
                for r in rows]
    return rows


def report(predictions, output, *, similarity=None, terms=None, locations=None, obo=None,
           gaf=None, ontology="BP", references=(), match_preset=None, background=None,
           alpha=0.01, random=100, random_from="prediction", seed=1, format="cxeval",
           reference_format=None, threads=0, network=None, penalty=2):
    """Writes the report directory of ``cxeval-report``: complexes.tsv,
    summary.tsv and index.html in ``output`` (made when missing).

    predictions: a path, a list of paths, or a dict ``name -> complexes``;
        complexes given as lists are written to ``output/predictions/NAME``
        first, and the tables name them so.
    The other arguments are the program's options: the evidence files
    (similarity, terms, locations; obo and gaf make the ones not given),
    ontology, references (files of known complexes), match_preset,
    background, alpha, random (random predictions per prediction), random_from
    ("prediction" or "evidence"), seed, format ("auto": the layout each file
    looks like), reference_format (default: format), threads (0: every core),
    network (an edge list: the network columns) and penalty (of cohesiveness).
    Returns the path of the directory. Ctrl-C during the run raises
    KeyboardInterrupt with the directory as it was; once the new tables are
    in place the call returns.
    """
    output = _path(output, "output")
    args = _evidence_args(similarity, terms, locations, obo, gaf, ontology, references,
                          match_preset, background, alpha, format, threads, network, penalty,
                          reference_format)
    if _int(random, "random") < 0 or random > 1000000:
        raise ValueError("random must be from 0 to 1000000")
    _choice(random_from, "random_from", ("prediction", "evidence"))
    if _int(seed, "seed", 2**64 - 1) < 0:
        raise ValueError(f"seed must not be negative, not {seed}")
    if similarity is None and terms is None and locations is None and obo is None \
            and not references and network is None:
        raise ValueError("nothing to report: give similarity, terms, locations, obo and gaf, "
                         "a network, or references")
    args += [b"--random", str(random).encode(), b"--random-from", random_from.encode(),
             b"--seed", str(seed).encode(), b"-o", output]
    if isinstance(predictions, Mapping):
        given = []  # (file, complexes to write, or None for a path)
        for name, complexes in predictions.items():
            if not isinstance(name, str) or not name or "/" in name or name in (".", ".."):
                raise ValueError(f"predictions: {name!r} cannot name a file")
            source = _checked_complexes(complexes, "predictions")
            if isinstance(source, bytes):
                given.append((source, None))
            else:
                target = os.path.join(output, b"predictions", os.fsencode(name))
                given.append((target, source))
        files = [f for f, _ in given]
        staged = [(f, c) for f, c in given if c is not None]
    else:
        files = _inputs(predictions, "predictions")
        staged = []
    if not files:
        raise ValueError("give at least one prediction")
    # An input that a prediction given in memory would overwrite is refused
    # before anything is written.
    if staged:
        written = {os.path.realpath(f) for f, _ in staged}
        for a in args + [f for f, c in given if c is None]:
            if os.path.exists(a) and os.path.realpath(a) in written:
                raise ValueError(f"{os.fsdecode(a)} is an input and would be overwritten by a "
                                 "prediction given in memory")
    # Files after "--": a path such as "-oelsewhere" is no option.
    # A Ctrl-C during the run stops it before its tables replace anything;
    # one that comes once they are in place is too late to stop it: the
    # report is whole, and the call returns it.
    staging = _Staged(output, staged)
    try:
        with staging:
            _core.report(args + [b"--"] + files, False, staging.done)
    except KeyboardInterrupt:
        if not staging.done:
            raise
    return os.fsdecode(output)
