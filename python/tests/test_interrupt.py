"""Ctrl-C stops a long call between blocks of its work: a child Python runs
the call, gets SIGINT once the call is under way, catches KeyboardInterrupt
and goes on."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import EXAMPLES, ROOT

GO = os.environ.get("CXEVAL_GO_DATA") or str(ROOT.parent / "shared" / "go")

PRELUDE = """
import sys, warnings
import cxeval
warnings.simplefilter("ignore")
notes = open(sys.argv[1], "a", buffering=1)
def note(*words):
    print(*words, file=notes)
def threads():
    return [l for l in open("/proc/self/status") if l.startswith("Threads:")]
"""


def interrupt_child(tmp, code, calls=1, after=0.5):
    """Runs `code` in a child; for each of its `calls` long calls the child
    notes "started K" as the call begins, gets SIGINT `after` seconds later and
    notes "interrupted K" once it caught KeyboardInterrupt; "done" at its end.
    Returns the notes and the seconds from each signal to its note."""
    notes = tmp / "notes"
    script = tmp / "child.py"
    script.write_text(PRELUDE + textwrap.dedent(code))
    child = subprocess.Popen([sys.executable, str(script), str(notes)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def read():
        return notes.read_text().split("\n") if notes.exists() else []

    def wait_for(line, seconds):
        end = time.monotonic() + seconds
        while line not in read() and time.monotonic() < end and child.poll() is None:
            time.sleep(0.05)
        return line in read()

    try:
        took = []
        for k in range(1, calls + 1):
            assert wait_for(f"started {k}", 120), read()
            time.sleep(after)  # well inside the call
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            assert wait_for(f"interrupted {k}", 60), read()
            took.append(time.monotonic() - sent)
        assert child.wait(120) == 0, child.stderr.read().decode()
        assert "done" in read()
        return read(), took
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()


def test_ctrl_c_stops_a_report_with_many_random_baselines(tmp):
    out = tmp / "out"
    out.mkdir()
    (out / "summary.tsv").write_text("old\n")
    go = EXAMPLES / "go"
    notes, took = interrupt_child(tmp, f"""
        before = threads()
        try:
            note("started 1")
            cxeval.report({str(EXAMPLES / "complexes_mcl.txt")!r}, {str(out)!r},
                          obo={str(go / "go-subset.obo.gz")!r},
                          gaf={str(go / "human-subset.gaf.gz")!r}, random=10**5, threads=2)
            note("finished 1")
        except KeyboardInterrupt:
            note("interrupted 1")
        note("threads", threads() == before)
        rows = cxeval.score({str(EXAMPLES / "complexes_mcl.txt")!r}, method="GO",
                            obo={str(go / "go-subset.obo.gz")!r},
                            gaf={str(go / "human-subset.gaf.gz")!r})
        note("after", len(rows) > 0)
        note("done")
    """, after=3)
    assert max(took) < 10
    assert "threads True" in notes and "after True" in notes
    # Nothing written, nothing left behind: no new table, no temporary.
    assert sorted(p.name for p in out.iterdir()) == ["summary.tsv"]
    assert (out / "summary.tsv").read_text() == "old\n"


@pytest.mark.skipif(not os.path.exists(os.path.join(GO, "human.gaf.gz")),
                    reason="no real GO files ($CXEVAL_GO_DATA)")
def test_ctrl_c_stops_loading_real_go_files_and_a_large_matrix(tmp):
    obo = os.path.join(GO, "go-basic.obo.gz")
    gaf = os.path.join(GO, "human.gaf.gz")
    # Loading takes a second or two: loaded over and over, the signal finds
    # the loop inside a load.
    notes, took = interrupt_child(tmp, f"""
        before = threads()
        try:
            note("started 1")
            while True:
                cxeval.similarity({obo!r}, {gaf!r})
        except KeyboardInterrupt:
            note("interrupted 1")
        note("threads", threads() == before)
        sim = cxeval.similarity({obo!r}, {gaf!r})
        genes = sim.genes()[:4000]
        try:
            note("started 2")
            sim.matrix(genes)
            note("finished 2")
        except KeyboardInterrupt:
            note("interrupted 2")
        note("after", sim.matrix(genes[:3]).shape == (3, 3))
        note("done")
    """, calls=2)
    assert max(took) < 10
    assert "threads True" in notes and "after True" in notes
