"""read_complexes, match and match_table against the programs' own output."""
import os
import random
import warnings

import pytest

import cxeval
from conftest import DATA, EXAMPLES, GAF, OBO, run

MCL = EXAMPLES / "complexes_mcl.txt"
NOISY = EXAMPLES / "complexes_noisy.txt"
REF = EXAMPLES / "reference_complexes.txt"
CX = DATA / "complexes"


def as_text(complexes):
    return "".join(f"{label} {' '.join(members)}\n" for label, members in complexes).encode(
        "utf-8", "surrogateescape")


@pytest.mark.parametrize("args, kwargs", [
    (["--from", "cxeval", MCL], dict(path=MCL)),
    (["--from", "members", CX / "mcl.txt"], dict(path=CX / "mcl.txt", format="members")),
    (["--from", "counted", CX / "counted.txt"], dict(path=CX / "counted.txt", format="counted")),
    (["--from", "rows", "--complex-column", "2", "--member-column", "1", CX / "cyc_rows.tsv"],
     dict(path=CX / "cyc_rows.tsv", format="rows", complex_column=2, member_column="1")),
    ([CX / "corum3.txt"], dict(path=CX / "corum3.txt", format=None)),
    (["--names", "uniprot", "--organism", "human", CX / "corum3.txt"],
     dict(path=CX / "corum3.txt", format="corum", names="uniprot", organism="human")),
    (["--sets", "all", "--organism", "9606", CX / "complexportal.tsv"],
     dict(path=CX / "complexportal.tsv", format="complexportal", sets="all", organism="9606")),
    (["--max-confidence", "2", CX / "humap2.csv"],
     dict(path=CX / "humap2.csv", format="humap", max_confidence=2)),
    (["--from", "go", "-g", OBO, "-a", GAF, "--min-genes", "4", "--max-genes", "30"],
     dict(format="go", obo=OBO, gaf=GAF, min_genes=4, max_genes=30)),
    (["--from", "cxeval", "--dedup", "--min-size", "3", "--max-size", "10", NOISY, MCL],
     dict(path=[NOISY, MCL], dedup=True, min_size=3, max_size=10)),
])
def test_read_complexes_is_what_prepare_writes(args, kwargs):
    expected = run("cxeval-prepare", "complexes", *args)
    assert expected
    assert as_text(cxeval.read_complexes(**kwargs)) == expected


def test_read_complexes_keeps_bytes_and_names_whole(tmp):
    f = tmp / "odd.txt"
    f.write_bytes(b"\xef\xbb\xbfA\xff x\xfey y\r\nB p q p\n")
    got = cxeval.read_complexes(f)
    assert as_text(got) == run("cxeval-prepare", "complexes", "--from", "cxeval", f)
    assert os.fsencode(got[0][0]) == b"A\xff"  # surrogate escapes give the bytes back
    assert got[1] == ("B", ["p", "q"])


def measures_text(values):
    return "".join(f"{k}\t{v:.4f}\n" if isinstance(v, float) else f"{k}\t{v}\n"
                   for k, v in values.items()).encode()


@pytest.mark.parametrize("options, kwargs", [
    ([], {}),
    (["--preset", "covered"], dict(preset="covered")),
    (["--preset", "clusterone-script", "--min-overlap", "0.1"],
     dict(preset="clusterone-script", min_overlap=0.1)),
    (["--inclusive", "--ppv", "covered", "--mmr-overlap", "0", "--duplicates", "keep-all",
      "--min-size", "3"],
     dict(inclusive=True, ppv="covered", mmr_overlap=0, duplicates="keep-all", min_size=3)),
])
def test_match_prints_the_programs_numbers(options, kwargs):
    expected = run("cxeval-match", *options, MCL, REF)
    assert measures_text(cxeval.match(MCL, REF, **kwargs)) == expected
    # The same complexes as lists: the same measures (read_complexes leaves
    # empty lines out, so only the counts of those may differ).
    from_lists = cxeval.match(cxeval.read_complexes(MCL), cxeval.read_complexes(REF), **kwargs)
    from_files = cxeval.match(MCL, REF, **kwargs)
    assert {k: v for k, v in from_lists.items() if isinstance(v, float)} == \
        {k: v for k, v in from_files.items() if isinstance(v, float)}


def test_match_from_lists_equals_match_from_files(tmp):
    pred = [("p1", ["a", "B", "c"]), ("p2", ["c", "d"]), ("p3", ["x", "y", "z"])]
    ref = {"r1": ["A", "b", "c", "d"], "r2": ["x", "Y"], "r3": ["q", "r"]}
    (tmp / "p").write_text(as_text(pred).decode())
    (tmp / "r").write_text(as_text(ref.items()).decode())
    assert cxeval.match(pred, ref) == cxeval.match(tmp / "p", tmp / "r")
    assert measures_text(cxeval.match(pred, ref)) == run("cxeval-match", tmp / "p", tmp / "r")


def test_match_table_is_the_programs_table(tmp):
    files = [MCL, NOISY, CX / "counted.txt"]
    expected = run("cxeval-match", "--preset", "covered", "-r", REF, *files)
    rows = cxeval.match_table(files, REF, preset="covered")
    header = "\t".join(rows[0].keys()) + "\n"
    body = "".join("\t".join(v if isinstance(v, str) else f"{v:.4f}" if isinstance(v, float)
                             else str(v) for v in r.values()) + "\n" for r in rows)
    assert (header + body).encode() == expected
    named = cxeval.match_table({"mcl": cxeval.read_complexes(MCL), "noisy": NOISY}, REF)
    assert [r["prediction"] for r in named] == ["mcl", "noisy"]
    assert named[1] == {"prediction": "noisy", **cxeval.match(NOISY, REF)}


def test_cliques_are_the_programs(tmp):
    (tmp / "excl").write_text("E1 c d e f z\n")
    for options, kwargs in [(["--cliques"], dict(cliques=True)),
                            (["--max-clique", "5", "--exclude", tmp / "excl"],
                             dict(max_clique=5, exclude=tmp / "excl"))]:
        expected = run("cxeval-match", *options, NOISY, REF)
        values = cxeval.match(NOISY, REF, **kwargs)
        assert measures_text(values) == expected[:expected.index(b"\n\n") + 1]
    # Exclusions as a list; a mean with no k to count is None, as the
    # program leaves its field empty.
    values = cxeval.match({"p": ["a", "b"]}, {"r": ["a", "b", "c"]}, exclude=[("e", ["a"])])
    assert values["clique_precision_per_complex"] == 1.0
    with pytest.warns(UserWarning, match="1 predicted complexes of prediction 1 hold no protein"):
        values = cxeval.match({"p": ["x", "y"]}, {"r": ["a", "b", "c"]}, cliques=True)
    assert values["clique_max_k"] == 0 and values["clique_f1_distinct"] is None
    rows = cxeval.match_table([MCL, NOISY], REF, cliques=True)
    expected = run("cxeval-match", "--cliques", "-r", REF, MCL, NOISY).decode().splitlines()
    assert list(rows[0].keys()) == expected[0].split("\t")
    with pytest.raises(ValueError, match="max_clique must be a whole number from 2"):
        cxeval.match(MCL, REF, max_clique=1)


def test_match_warns_of_an_empty_prediction(tmp):
    (tmp / "e").write_text("\n\n")
    with pytest.warns(UserWarning, match="no predicted complexes to compare in file"):
        values = cxeval.match(tmp / "e", REF)
    assert values["predictions"] == 0 and values["empty_predictions"] == 2


def test_errors(tmp):
    with pytest.raises(FileNotFoundError, match="Error: cannot open file .*missing for read"):
        cxeval.read_complexes(tmp / "missing")
    with pytest.raises(FileNotFoundError):
        cxeval.match(MCL, tmp / "missing")
    with pytest.raises(FileNotFoundError):
        cxeval.match(MCL, REF, restrict_to=tmp / "missing")
    (tmp / "lie").write_text("a 3 x y\n")
    with pytest.raises(cxeval.Error, match=r"^Error: .*lie line 1"):
        cxeval.read_complexes(tmp / "lie", format="counted")
    with pytest.raises(cxeval.Error, match=r"^Error: .*lie line 1"):
        cxeval.match(tmp / "lie", REF, format="counted", reference_format="cxeval")
    (tmp / "empty").write_text("")
    with pytest.raises(cxeval.Error, match="^Error: no reference complexes in file .*empty$"):
        cxeval.match(MCL, tmp / "empty")
    with pytest.raises(cxeval.Error, match="^Error: no reference complexes$"):
        cxeval.match(MCL, [])
    (tmp / "bad.gz").write_bytes(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage")
    with pytest.raises(cxeval.Error, match="^Error: "):
        cxeval.read_complexes(tmp / "bad.gz")


@pytest.mark.parametrize("call, argument", [
    (lambda: cxeval.read_complexes(3), "path"),
    (lambda: cxeval.read_complexes(MCL, format=1), "format"),
    (lambda: cxeval.read_complexes(MCL, min_size="3"), "min_size"),
    (lambda: cxeval.read_complexes(MCL, dedup=1), "dedup"),
    (lambda: cxeval.match(None, REF), "predicted"),
    (lambda: cxeval.match([("a", "b c")], REF), "predicted"),
    (lambda: cxeval.match([("a", ["b", 3])], REF), "predicted"),
    (lambda: cxeval.match([(1, ["b"])], REF), "predicted"),
    (lambda: cxeval.match(MCL, 2.5), "reference"),
    (lambda: cxeval.match(MCL, REF, min_overlap="0.1"), "min_overlap"),
    (lambda: cxeval.match(MCL, REF, inclusive="yes"), "inclusive"),
    (lambda: cxeval.match(MCL, REF, threads=1.5), "threads"),
    (lambda: cxeval.match_table(MCL, REF), "predictions"),
])
def test_wrong_types_name_the_argument(call, argument):
    with pytest.raises(TypeError, match=argument):
        call()


def test_bad_values():
    with pytest.raises(ValueError, match="preset"):
        cxeval.match(MCL, REF, preset="nope")
    with pytest.raises(ValueError, match="min_overlap"):
        cxeval.match(MCL, REF, min_overlap=1)
    with pytest.raises(ValueError, match="format"):
        cxeval.read_complexes(MCL, format="csv")
    with pytest.raises(TypeError, match="unexpected keyword"):
        cxeval.match_table([MCL], REF, min_overlaps=0.1)


def test_random_bytes_never_crash(tmp):
    """Whatever the bytes, a list or cxeval.Error, in every layout."""
    rng = random.Random(26)
    alphabet = b"ab \t\n\r,;\"#0123456789CPX-:[]()|\x1f\x8b\x00\xef\xbb\xbf"
    formats = ["cxeval", "members", "counted", "rows", "corum", "complexportal", "humap", None]
    for i in range(300):
        n = rng.randrange(0, 400)
        data = bytes(rng.choice(alphabet) if rng.random() < 0.9 else rng.randrange(256)
                     for _ in range(n))
        f = tmp / f"r{i}"
        f.write_bytes(data)
        fmt = formats[i % len(formats)]
        try:
            cxeval.read_complexes(f, format=fmt)
        except cxeval.Error as e:
            assert str(e).startswith("Error: ")
        if fmt in ("cxeval", "members", "counted"):
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    cxeval.match(f, f, format=fmt)
            except cxeval.Error as e:
                assert str(e).startswith("Error: ")


def test_distance_equals_the_program(tmp):
    a = tmp / "a.txt"
    b = tmp / "b.txt"
    a.write_text("X a b c q\nY d e f\nZ g h\n")
    b.write_text("U A B\nV c d e\nW f g h\n")
    out = run("cxeval-match", "--distance", a, b).decode()
    got = cxeval.distance(a, b)
    printed = {k: (f"{v:.4f}" if isinstance(v, float) else str(v)) for k, v in got.items()}
    assert printed == dict(line.split("\t") for line in out.splitlines())
    assert got["only_a"] == 1 and got["split_join"] == 4
    # In memory as from the file.
    assert cxeval.distance([("X", ["a", "b", "c", "q"]), ("Y", ["d", "e", "f"]),
                            ("Z", ["g", "h"])], {"U": ["A", "B"], "V": ["c", "d", "e"],
                                                 "W": ["f", "g", "h"]}) == got
    with pytest.raises(cxeval.Error, match="protein C is in complexes X and Y of a"):
        cxeval.distance([("X", ["a", "c"]), ("Y", ["c"])], b)


def test_match_checks_layouts_and_names(tmp):
    counted = tmp / "counted.txt"
    ref_counted = tmp / "ref_counted.txt"
    for src, dst in ((MCL, counted), (REF, ref_counted)):
        with open(src) as f, open(dst, "w") as out:
            for line in f:
                label, *members = line.split()
                out.write(f"{label} {len(members)} {' '.join(members)}\n")
    plain = cxeval.match(MCL, REF)
    with pytest.warns(UserWarning, match="^file .* looks like the counted layout"):
        misread = cxeval.match(counted, ref_counted)
    assert misread != plain
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert cxeval.match(counted, ref_counted, format="auto") == plain
    assert [(w.category, str(w.message)) for w in caught] == [
        (cxeval.LayoutNote,
         f"File {p} read as counted (an id, the member count, then the members)")
        for p in (ref_counted, counted)]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert cxeval.match(counted, ref_counted, format="counted") == plain
    with pytest.warns(cxeval.LayoutNote, match=r"^File .*counted.txt read as counted \("):
        assert cxeval.read_complexes(counted, format="auto") == cxeval.read_complexes(MCL)
    other = tmp / "other.txt"
    other.write_text("C1 YAL001C YBR123C\nC2 YGR047C YDR362C\n")
    with pytest.warns(UserWarning, match="only 0 of the 4 proteins of file .*other.txt"):
        cxeval.match(other, REF)
    # Complexes in memory are checked alike, named by their place.
    yeast = [("C1", ["YAL001C", "YBR123C"]), ("C2", ["YGR047C", "YDR362C"])]
    with pytest.warns(UserWarning, match=r"^only 0 of the 4 proteins of prediction 1 occur in "
                      r"the reference: are the names of one kind\? prediction 1 has YAL001C, "
                      r"YBR123C, YGR047C; the reference has \w+, \w+, \w+$"):
        cxeval.match(yeast, cxeval.read_complexes(REF))
