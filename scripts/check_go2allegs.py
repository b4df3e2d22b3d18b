#!/usr/bin/env python3
"""One-off check of `cxeval-prepare terms --all-terms --relations all --id-column 2`
against Bioconductor's GO-to-all-genes map of the same annotations.

    apt-get download r-bioc-org.hs.eg.db && dpkg-deb -x r-bioc-org.hs.eg.db_*.deb pkg
    cxeval-prepare terms -g go-basic.obo.gz -a human.gaf.gz --all-terms --relations all \\
        --id-column 2 -o terms.txt
    scripts/check_go2allegs.py pkg/usr/lib/R/site-library/org.Hs.eg.db/extdata/org.Hs.eg.sqlite terms.txt

Prints the terms and gene-term pairs of both and every term whose gene set
differs; exit status 1 when any does. Not part of the tests (the package is
large and optional).
"""
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
ref = {}
for table in ("go_bp_all", "go_mf_all", "go_cc_all"):
    query = f"select g.gene_id, a.go_id from {table} a join genes g on a._id = g._id"
    for gene, term in db.execute(query):
        ref.setdefault(term, set()).add(gene)
ours = {}
with open(sys.argv[2]) as f:
    for line in f:
        fields = line.rstrip("\n").split(",")
        ours[fields[0]] = set(fields[1:])
print(f"terms: map {len(ref)}, file {len(ours)}; gene-term pairs: map "
      f"{sum(map(len, ref.values()))}, file {sum(map(len, ours.values()))}")
bad = sorted(t for t in ref.keys() | ours.keys() if ref.get(t) != ours.get(t))
for t in bad[:20]:
    a, b = ref.get(t, set()), ours.get(t, set())
    print(f"{t}: only in the map {sorted(a - b)[:5]}, only in the file {sorted(b - a)[:5]}")
print(f"terms that differ: {len(bad)}")
sys.exit(1 if bad else 0)
