"""Hostile arguments: what Python raises passes through, paths are never
read as options, and a report never rewrites a file before its run."""
import gzip
import os

import pytest

import cxeval
from conftest import EXAMPLES, GAF, OBO

MCL = EXAMPLES / "complexes_mcl.txt"
TERMS = EXAMPLES / "terms.txt"


class Boom(Exception):
    pass


class RaisingTuple(tuple):
    def __getitem__(self, k):
        raise Boom("getitem")


class RaisingLenList(list):
    def __len__(self):
        raise Boom("len")


def raising_members():
    yield "A"
    raise Boom("members")


@pytest.mark.parametrize("call", [
    lambda sim: sim.pairs([("A", "B"), RaisingTuple(("A", "B"))]),
    lambda sim: sim.pairs([RaisingLenList(["A", "B"])]),
    lambda sim: sim.matrix(raising_members()),
    lambda sim: cxeval.score([("c", raising_members())], "iGO", TERMS),
])
def test_an_exception_of_an_item_is_raised_on(call):
    sim = cxeval.similarity(OBO, GAF)
    with pytest.raises(Boom):
        call(sim)


@pytest.mark.filterwarnings("ignore:no --")
def test_paths_that_look_like_options_are_paths(tmp, monkeypatch):
    monkeypatch.chdir(tmp)
    for name in ("-oelsewhere", "--help"):
        (tmp / name).write_bytes(MCL.read_bytes())
    cxeval.report(["-oelsewhere"], "myreport", terms=TERMS, random=0)
    assert not (tmp / "elsewhere").exists()
    summary = (tmp / "myreport" / "summary.tsv").read_text().splitlines()
    assert summary[1].split("\t")[0] == "-oelsewhere"
    assert cxeval.score("--help", "iGO", TERMS) == cxeval.score(MCL, "iGO", TERMS)


@pytest.mark.filterwarnings("ignore:no --")
def test_report_rewrites_no_file_before_its_run(tmp):
    out = tmp / "out"
    cxeval.report({"mcl": MCL}, out, terms=TERMS, random=0)
    cxeval.report({"mcl": [("c1", ["A", "B"])]}, out, terms=TERMS, random=0)
    stored = out / "predictions" / "mcl"
    before = {p.name: p.read_bytes() for p in out.rglob("*") if p.is_file()}
    new = [("n1", ["X", "Y"])]
    # A stored prediction given as an input is not overwritten by another.
    with pytest.raises(ValueError, match="overwritten"):
        cxeval.report({"old": stored, "mcl": new}, out, terms=TERMS, random=0)
    # A run that fails leaves the stored prediction and the tables as they were.
    bad = tmp / "terms.gz"
    bad.write_bytes(gzip.compress(TERMS.read_bytes())[:-12])
    with pytest.raises(cxeval.Error):
        cxeval.report({"mcl": new}, out, terms=bad, random=0)
    assert {p.name: p.read_bytes() for p in out.rglob("*") if p.is_file()} == before
    assert sorted(os.listdir(out / "predictions")) == ["mcl"]
    # Nor does a run into a new directory leave one behind.
    with pytest.raises(cxeval.Error):
        cxeval.report({"mcl": new}, tmp / "fresh", terms=bad, random=0)
    assert not (tmp / "fresh").exists()


REF = EXAMPLES / "reference_complexes.txt"


@pytest.mark.parametrize("call, kind, arg", [
    (lambda o: cxeval.read_complexes(MCL, min_size=2**70), OverflowError, "min_size"),
    (lambda o: cxeval.read_complexes(MCL, max_size=-2**70), OverflowError, "max_size"),
    (lambda o: cxeval.match(MCL, REF, min_size=2**70), OverflowError, "min_size"),
    (lambda o: cxeval.match(MCL, REF, threads=2**40), ValueError, "threads"),
    (lambda o: cxeval.score(MCL, "iGO", TERMS, threads=2**70), OverflowError, "threads"),
    (lambda o: cxeval.report(MCL, o, terms=TERMS, seed=2**70), OverflowError, "seed"),
    (lambda o: cxeval.report(MCL, o, terms=TERMS, seed=2**64), OverflowError, "seed"),
    (lambda o: cxeval.report(MCL, o, terms=TERMS, random=2**70), OverflowError, "random"),
])
def test_huge_integers_name_their_argument(tmp, call, kind, arg):
    with pytest.raises(kind, match=f"^{arg} "):
        call(tmp / "out")
    assert not (tmp / "out").exists()


@pytest.mark.filterwarnings("ignore:no --")
def test_the_largest_seed_is_taken(tmp):
    cxeval.report(MCL, tmp / "out", terms=TERMS, random=2, seed=2**64 - 1)
    assert "18446744073709551615" in (tmp / "out" / "index.html").read_text()


@pytest.mark.filterwarnings("ignore:no --")
def test_ctrl_c_during_a_report_leaves_the_old_one(tmp):
    import _thread
    import threading
    import time
    out = tmp / "out"
    sim = EXAMPLES / "gosim.txt"
    cxeval.report({"mcl": [("c1", ["A", "B"])]}, out, similarity=sim, random=0)
    before = {p.relative_to(out): p.read_bytes() for p in out.rglob("*") if p.is_file()}
    # The run waits on a FIFO for its similarity file; Ctrl-C comes while it
    # waits, the file after.
    fifo = tmp / "sim.fifo"
    os.mkfifo(fifo)

    def interrupt_then_feed():
        time.sleep(0.2)
        _thread.interrupt_main()
        time.sleep(0.3)
        with open(fifo, "wb") as f:
            f.write(sim.read_bytes())

    feeder = threading.Thread(target=interrupt_then_feed)
    feeder.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            cxeval.report({"mcl": [("n1", ["X", "Y"])]}, out, similarity=fifo, random=0)
    finally:
        feeder.join()
    after = {p.relative_to(out): p.read_bytes() for p in out.rglob("*") if p.is_file()}
    assert after == before
