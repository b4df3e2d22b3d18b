"""score and report against cxeval-report's tables."""
import math

import pytest

import cxeval
from conftest import EXAMPLES, GAF, OBO, run

MCL = EXAMPLES / "complexes_mcl.txt"
NOISY = EXAMPLES / "complexes_noisy.txt"
REF = EXAMPLES / "reference_complexes.txt"
SIM, TERMS, LOC = EXAMPLES / "gosim.txt", EXAMPLES / "terms.txt", EXAMPLES / "loc.txt"


def table(path):
    lines = path.read_text().splitlines()
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def printed(value, column):
    """A value of score() as complexes.tsv prints it."""
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "NA"
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, float):
        return f"{value:.4f}"
    return str(value)


@pytest.mark.parametrize("options, kwargs", [
    (["--similarity", SIM, "--terms", TERMS, "--locations", LOC, "-r", REF],
     dict(similarity=SIM, terms=TERMS, locations=LOC, references=[REF])),
    (["-g", OBO, "-a", GAF, "--ontology", "CC", "--match-preset", "covered", "-r", REF],
     dict(obo=OBO, gaf=GAF, ontology="CC", match_preset="covered", references=REF)),
])
def test_report_writes_the_programs_tables_and_score_their_values(options, kwargs, tmp):
    run("cxeval-report", *options, "--random", "7", "--seed", "3", "-o", tmp / "program",
        MCL, NOISY)
    out = cxeval.report([MCL, NOISY], tmp / "module", random=7, seed=3, **kwargs)
    assert out == str(tmp / "module")
    for name in ("complexes.tsv", "summary.tsv"):
        assert (tmp / "module" / name).read_bytes() == (tmp / "program" / name).read_bytes()
    assert (tmp / "module" / "index.html").stat().st_size > 1000

    expected = [r for r in table(tmp / "program" / "complexes.tsv") if r["prediction"] == str(MCL)]
    rows = cxeval.score(MCL, **kwargs)
    assert len(rows) == len(expected) > 100
    for got, want in zip(rows, expected):
        # enr_p and friends are printed as p, score gives their log10.
        shown = {k: printed(v, k) for k, v in got.items() if k in want}
        assert shown == {k: want[k] for k in shown}
        assert len(shown) >= 0.7 * (len(want) - 1)
    # In memory, the same lines give the same scores.
    lines = [line.split() for line in MCL.read_text().splitlines()]
    assert repr(cxeval.score([(f[0], f[1:]) for f in lines], **kwargs)) == repr(rows)


@pytest.mark.filterwarnings("ignore:no --")
def test_score_and_report_with_a_network(tmp):
    net = EXAMPLES / "network.txt"
    run("cxeval-report", "--network", net, "--penalty", "1.5", "--random", "3", "-o",
        tmp / "program", MCL)
    cxeval.report(MCL, tmp / "module", network=net, penalty=1.5, random=3)
    for name in ("complexes.tsv", "summary.tsv"):
        assert (tmp / "module" / name).read_bytes() == (tmp / "program" / name).read_bytes()
    rows = cxeval.score(MCL, network=net, penalty=1.5)
    want = table(tmp / "program" / "complexes.tsv")
    fmt = {"net_w_in": "{:.6g}", "net_w_bound": "{:.6g}", "net_p": "{:.6g}",
           "net_density": "{:.4f}", "net_cohesiveness": "{:.4f}"}
    for got, w in zip(rows, want):
        for k, v in got.items():
            if k.startswith("net_"):
                shown = "NA" if isinstance(v, float) and math.isnan(v) else \
                    fmt.get(k, "{}").format(v)
                assert shown == w[k], (k, got, w)
    assert sum(r["net_members"] >= 2 for r in rows) > 10
    with pytest.raises(ValueError, match="penalty"):
        cxeval.score(MCL, network=net, penalty=-1)


def test_score_by_one_method(tmp):
    rows = cxeval.score(MCL, "GO", SIM)
    assert set(rows[0]) == {"label", "size", "go_members", "go_pairs", "go_mean"}
    every = cxeval.score(MCL, similarity=SIM)
    assert repr(rows) == repr([{k: r[k] for k in rows[0]} for r in every])
    loc = cxeval.score({"a": ["X", "Y"], "b": []}, "Huh-loc", LOC)
    assert [r["label"] for r in loc] == ["a", "b"] and loc[1]["loc_overlap"] is None


@pytest.mark.filterwarnings("ignore:no --")
def test_report_writes_predictions_given_in_memory(tmp):
    cxeval.report({"mcl": cxeval.read_complexes(MCL), "noisy": NOISY}, tmp / "r", terms=TERMS,
                  random=0)
    assert (tmp / "r" / "predictions" / "mcl").read_bytes() == \
        run("cxeval-prepare", "complexes", "--from", "cxeval", MCL)
    names = {r["prediction"] for r in table(tmp / "r" / "summary.tsv")}
    assert names == {str(tmp / "r" / "predictions" / "mcl"), str(NOISY)}


@pytest.mark.filterwarnings("ignore:no --")
def test_score_and_report_errors(tmp):
    with pytest.raises(FileNotFoundError):
        cxeval.score(MCL, "GO", tmp / "nope")
    with pytest.raises(FileNotFoundError):
        cxeval.report(tmp / "nope", tmp / "r", terms=TERMS)
    (tmp / "bad").write_text("A B x\n")
    with pytest.raises(cxeval.Error, match=r"^Error: .*bad"):
        cxeval.score(MCL, "GO", tmp / "bad")
    with pytest.raises(ValueError, match="blank"):
        cxeval.score([("a", ["x y"])], "GO", SIM)
    with pytest.raises(ValueError, match="method"):
        cxeval.score(MCL, "go", SIM)
    with pytest.raises(ValueError, match="nothing"):
        cxeval.score(MCL)
    with pytest.raises(TypeError, match="alpha"):
        cxeval.report(MCL, tmp / "r", terms=TERMS, alpha="0.1")
    with pytest.raises(TypeError, match="output"):
        cxeval.report(MCL, None, terms=TERMS)
    (tmp / "file").write_text("")
    with pytest.raises(cxeval.Error, match="^Error: .*file is not a directory"):
        cxeval.report(MCL, tmp / "file", terms=TERMS)
