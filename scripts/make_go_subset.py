#!/usr/bin/env python3
"""Cuts the small GO subset in examples/go/ from the full public files.

Keeps the annotation rows of the genes of the two example predictions
(examples/complexes_mcl.txt, complexes_noisy.txt) and the ontology stanzas of
their terms and of every ancestor of those terms, along all relations.
Both outputs are gzip-compressed with a fixed timestamp, so the same inputs
give the same bytes.

    scripts/make_go_subset.py [GO_DIR]

GO_DIR holds go-basic.obo.gz and human.gaf.gz (default: ../shared/go beside
the repository).
"""
import gzip
import os
import sys

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
go_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "..", "shared", "go")
examples = os.path.join(repo, "examples")
out_dir = os.path.join(examples, "go")


def write_gz(path, text):
    with open(path, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as f:
            f.write(text.encode())


# Genes as cxeval compares them: upper-cased.
genes = set()
for name in ("complexes_mcl.txt", "complexes_noisy.txt"):
    with open(os.path.join(examples, name)) as f:
        for line in f:
            genes.update(g.upper() for g in line.split()[1:])

gaf_lines, terms = [], set()
with gzip.open(os.path.join(go_dir, "human.gaf.gz"), "rt") as f:
    for line in f:
        if line.startswith("!"):
            gaf_lines.append(line)
            continue
        cols = line.rstrip("\n").split("\t")
        if len(cols) > 4 and cols[2].upper() in genes:
            gaf_lines.append(line)
            terms.add(cols[4])

# Stanzas with their ids, alt_ids and parents (is_a and every relationship).
header, stanzas = [], []
with gzip.open(os.path.join(go_dir, "go-basic.obo.gz"), "rt") as f:
    for line in f:
        if line.startswith("["):
            stanzas.append({"lines": [line], "ids": [], "parents": []})
        elif not stanzas:
            header.append(line)
        else:
            s = stanzas[-1]
            s["lines"].append(line)
            tag, _, value = line.partition(":")
            words = value.split()
            if tag in ("id", "alt_id") and words:
                s["ids"].append(words[0])
            elif tag == "is_a" and words:
                s["parents"].append(words[0])
            elif tag == "relationship" and len(words) > 1:
                s["parents"].append(words[1])
by_id = {i: s for s in stanzas for i in s["ids"]}
keep, todo = set(), [t for t in terms if t in by_id]
while todo:
    s = by_id[todo.pop()]
    if id(s) in keep:
        continue
    keep.add(id(s))
    todo.extend(p for p in s["parents"] if p in by_id)

obo = "".join(header) + "".join("".join(s["lines"]) for s in stanzas if id(s) in keep)
if not obo.endswith("\n\n"):
    obo += "\n"
os.makedirs(out_dir, exist_ok=True)
write_gz(os.path.join(out_dir, "go-subset.obo.gz"), obo)
write_gz(os.path.join(out_dir, "human-subset.gaf.gz"), "".join(gaf_lines))
print(f"{len(genes)} genes, {len(gaf_lines)} GAF lines, {len(terms)} terms, "
      f"{len(keep)} stanzas with their ancestors", file=sys.stderr)
