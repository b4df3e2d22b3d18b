#!/usr/bin/env python3
"""Cuts a small reference set of protein complexes from GO for the examples.

Complexes are the cellular-component terms below "protein-containing complex"
(GO:0032991) along is_a and part_of. A term's genes are those annotated to it
or to any term below it (true-path rule). Kept: terms with 3 to 60 genes that
share at least one gene with the example predictions. One complex a line: the
GO id, then the gene symbols, sorted; lines sorted by GO id.

  scripts/make_reference.py GO_OBO.gz GAF.gz PREDICTIONS > reference_complexes.txt
"""
import gzip
import sys
from collections import defaultdict

ROOT = "GO:0032991"


def read_obo(path):
    """Children along is_a and part_of, and alt_id -> id, of live terms."""
    children = defaultdict(set)
    alt = {}
    term = None
    with gzip.open(path, "rt", encoding="utf-8") as f:
        for line in list(f) + ["[Term]\n"]:
            line = line.rstrip("\n")
            if line.startswith("["):
                if term and not term["obsolete"]:
                    for parent in term["parents"]:
                        children[parent].add(term["id"])
                    for a in term["alt"]:
                        alt[a] = term["id"]
                term = {"id": None, "parents": [], "alt": [], "obsolete": False} \
                    if line == "[Term]" else None
            elif term is not None and ": " in line:
                key, value = line.split(": ", 1)
                value = value.split(" ! ")[0].strip()
                if key == "id":
                    term["id"] = value
                elif key == "alt_id":
                    term["alt"].append(value)
                elif key == "is_a":
                    term["parents"].append(value)
                elif key == "relationship" and value.startswith("part_of "):
                    term["parents"].append(value.split()[1])
                elif key == "is_obsolete" and value == "true":
                    term["obsolete"] = True
    return children, alt


def main():
    obo, gaf, predictions = sys.argv[1:4]
    children, alt = read_obo(obo)
    below = set()
    stack = [ROOT]
    while stack:
        t = stack.pop()
        for c in children.get(t, ()):
            if c not in below:
                below.add(c)
                stack.append(c)

    direct = defaultdict(set)
    with gzip.open(gaf, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("!"):
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) < 9 or cols[8] != "C" or "NOT" in cols[3].split("|"):
                continue
            direct[alt.get(cols[4], cols[4])].add(cols[2])

    genes = {}

    def propagated(t):  # genes of t and of every term below it
        if t not in genes:
            s = set(direct.get(t, ()))
            for c in children.get(t, ()):
                s |= propagated(c)
            genes[t] = s
        return genes[t]

    sys.setrecursionlimit(100000)
    predicted = set()
    with open(predictions, encoding="utf-8") as f:
        for line in f:
            predicted.update(name.upper() for name in line.split()[1:])

    for t in sorted(below):
        g = propagated(t)
        if 3 <= len(g) <= 60 and any(x.upper() in predicted for x in g):
            print(t, " ".join(sorted(g)))


if __name__ == "__main__":
    main()
