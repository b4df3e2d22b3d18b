#!/usr/bin/env python3
"""Makes examples/network.txt and examples/planted_complexes.txt: a weighted
protein network with planted complexes, for the demo's predictor (MCL) and
the network measures.

Planted complexes: the complexes of reference_complexes.txt with 4 to 16
members, taken in file order, each kept when it shares no protein with one
kept before (so they partition their proteins). Within a planted complex each
pair is an edge with probability P_IN, of weight uniform in [0.4, 1]; then
every protein gets NOISE edges to proteins drawn at random, of weight uniform
in [0.05, 0.5]. Weights are written with two decimals. Only random() and
randrange() of Python's Mersenne Twister are used, so a seed gives the same
files on every Python 3.

    python3 examples/make_network.py [--seed 33]   # run from the repository
"""
import argparse
import os

P_IN = 0.7
NOISE = 1.5  # noise edges per protein, on average


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=33)
    ap.add_argument("--dir", default=os.path.dirname(os.path.abspath(__file__)))
    a = ap.parse_args()
    import random

    rng = random.Random(a.seed)
    used, planted = set(), []
    with open(os.path.join(a.dir, "reference_complexes.txt")) as f:
        for line in f:
            label, *members = line.split()
            if 4 <= len(members) <= 16 and not used.intersection(members):
                planted.append((label, members))
                used.update(members)
    proteins = [m for _, ms in planted for m in ms]
    edges = {}
    for _, ms in planted:
        for i in range(len(ms)):
            for j in range(i + 1, len(ms)):
                if rng.random() < P_IN:
                    edges[(ms[i], ms[j])] = 0.4 + 0.6 * rng.random()
    for _ in range(int(NOISE * len(proteins))):
        x = proteins[rng.randrange(len(proteins))]
        y = proteins[rng.randrange(len(proteins))]
        if x == y or (x, y) in edges or (y, x) in edges:
            continue
        edges[(x, y)] = 0.05 + 0.45 * rng.random()
    with open(os.path.join(a.dir, "network.txt"), "w") as out:
        for (x, y), w in edges.items():
            out.write(f"{x}\t{y}\t{w:.2f}\n")
    with open(os.path.join(a.dir, "planted_complexes.txt"), "w") as out:
        for label, ms in planted:
            out.write(label + " " + " ".join(ms) + "\n")


if __name__ == "__main__":
    main()
