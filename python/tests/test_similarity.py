"""similarity(...).pairs and .matrix against cxeval-prepare similarity."""
import _thread
import threading
import time

import numpy as np
import pytest

import cxeval
from conftest import EXAMPLES, GAF, OBO, run

MCL = EXAMPLES / "complexes_mcl.txt"


def triples(text):
    rows = [line.split(" ") for line in text.decode().splitlines()]
    return [(a, b) for a, b, _ in rows], [v for _, _, v in rows]


@pytest.fixture(scope="module")
def wang():
    return cxeval.similarity(OBO, GAF)


@pytest.mark.parametrize("options, kwargs", [
    ([], {}),
    (["--measure", "Resnik", "--combine", "max", "--ontology", "MF"],
     dict(measure="Resnik", combine="max", ontology="MF")),
    (["--gosemsim", "--measure", "Lin", "--drop", "none"],
     dict(gosemsim=True, measure="Lin", drop="none")),
    (["--weights", "is_a=0.7", "--combine", "rcmax"],
     dict(weights="is_a=0.7", combine="rcmax")),
])
def test_pairs_are_the_programs_values(options, kwargs, tmp):
    """The pairs within the example complexes, and the same pairs asked
    again with some the annotations lack: NaN there, the rest unchanged."""
    out = run("cxeval-prepare", "similarity", "-g", OBO, "-a", GAF, "--pairs-from", MCL, *options)
    pairs, values = triples(out)
    assert len(pairs) > 100
    sim = cxeval.similarity(OBO, GAF, **kwargs)
    got = sim.pairs(pairs)
    assert got.dtype == np.float64 and got.shape == (len(pairs),)
    assert [f"{v:.3f}" for v in got] == values
    mixed = [("NOT_A_GENE", pairs[0][0])] + pairs[:50] + [(pairs[1][1], "nope")]
    got = sim.pairs(mixed)
    assert np.isnan(got[0]) and np.isnan(got[-1])
    assert [f"{v:.3f}" for v in got[1:-1]] == values[:50]


def test_matrix_is_every_pair_of_a_gene_list(wang, tmp):
    genes = wang.genes()[:40] + ["NOT_A_GENE", wang.genes()[3].lower()]
    (tmp / "genes").write_text("\n".join(genes))
    out = run("cxeval-prepare", "similarity", "-g", OBO, "-a", GAF, "--genes", tmp / "genes")
    m = wang.matrix(genes)
    assert m.shape == (42, 42) and np.array_equal(m, m.T, equal_nan=True)
    assert np.isnan(m[40]).all()
    assert np.array_equal(m[41], m[3], equal_nan=True)  # names fold as the programs fold them
    position = {g: i for i, g in enumerate(genes[:40])}
    pairs, values = triples(out)
    assert len(pairs) > 0
    for (a, b), v in zip(pairs, values):
        assert f"{m[position[a], position[b]]:.3f}" == v
    written = {position[a] for a, _ in pairs} | {position[b] for _, b in pairs}
    for i in set(range(40)) - written:
        assert np.isnan(m[i]).all()  # genes without a usable term
    same = cxeval.similarity(OBO, GAF, genes=genes[:40])
    assert np.array_equal(same.values, m[:40, :40], equal_nan=True)


def test_ctrl_c_stops_a_long_call(wang):
    genes = wang.genes()
    pairs = [(a, b) for a in genes[:1000] for b in genes[:1000]]
    started = time.monotonic()
    wang.pairs(pairs[:200000])
    one_fifth = time.monotonic() - started
    timer = threading.Timer(0.05, _thread.interrupt_main)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        wang.pairs(pairs)
    assert time.monotonic() - started < max(2.0, 4 * one_fifth)
    timer.join()
    assert wang.pairs(pairs[:3]).shape == (3,)  # still usable


def test_similarity_errors(tmp):
    with pytest.raises(FileNotFoundError):
        cxeval.similarity(tmp / "nope.obo", GAF)
    with pytest.raises(cxeval.Error, match=r"^Error: .*swapped"):
        cxeval.similarity(GAF, OBO)
    with pytest.raises(TypeError, match="obo"):
        cxeval.similarity(1, GAF)
    with pytest.raises(TypeError, match="gosemsim"):
        cxeval.similarity(OBO, GAF, gosemsim="yes")
    with pytest.raises(ValueError, match="measure"):
        cxeval.similarity(OBO, GAF, measure="cosine")
    with pytest.raises(ValueError, match="weights"):
        cxeval.similarity(OBO, GAF, measure="Lin", weights="is_a=0.5")
    sim = cxeval.similarity(OBO, GAF)
    with pytest.raises(TypeError, match="pairs"):
        sim.pairs([("A", 1)])
    with pytest.raises(TypeError, match="pairs"):
        sim.pairs("AB")
    with pytest.raises(TypeError, match="genes"):
        sim.matrix([b"A"])
    assert sim.pairs([]).shape == (0,)
