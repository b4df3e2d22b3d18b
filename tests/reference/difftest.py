#!/usr/bin/env python3
"""Differential test: random small cases run through the built cxeval binary
and through the literal model (model.py); standard output and every file left
in the working directory must agree byte for byte.

  difftest.py --binary build/cxeval [--seed N] [--cases N] [--methods GO,iGO,Huh-loc]

Exit status 0 when every case agrees, 1 otherwise (each mismatch is printed,
shrunk line by line, with its input files and both outputs).
"""

import argparse
import gzip
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

DIR = object()  # marks a directory standing where a file would be


# --- generators ----------------------------------------------------------------


def make_pool(rng):
    base = [b"A", b"B", b"C", b"D", b"E", b"P1", b"P2", b"YAL001C", b"X-1", b"Q9", b"AB", b"A B"[:1] + b"BC"]
    pool = rng.sample(base, rng.randint(2, 7))
    extra = [
        b"abc", b"Abc", b"ABC", b"\xc3\xa9t\xc3\xa9", b"\xff\x80z", b"p1", b"yal001c",
        b"N\x00UL", b"x,y", b"a" * rng.randint(100, 140), b"Z" * 104,
    ]
    for _ in range(rng.randint(0, 3)):
        pool.append(rng.choice(extra))
    # lengths around 8 and 16 bytes, with letters of both cases and high bytes
    alphabet = b"abcxyzABCXYZ019_-.:\x80\xaa\xe9\xff`{@["
    for _ in range(rng.randint(0, 3)):
        n = rng.choice([1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33])
        pool.append(bytes(rng.choice(alphabet) for _ in range(n)))
    return pool


def variant(rng, name):
    """The same protein written another way (case), or itself."""
    r = rng.random()
    if r < 0.15:
        return name.lower()
    if r < 0.2:
        return name.swapcase()
    return name


def pick(rng, pool, unknown=0.1):
    if rng.random() < unknown:
        return rng.choice([b"UNK", b"zz", b"Q", b"\xfe", b"A\tB"])
    return variant(rng, rng.choice(pool))


def line_end(rng):
    return rng.choice([b"\n"] * 6 + [b"\r\n", b"\r\n", b"\r\r\n", b" \n", b"\t\n"])


def finish(rng, lines):
    data = b"".join(lines)
    if data and rng.random() < 0.25:
        data = data.rstrip(b"\n")
    if rng.random() < 0.03:
        data += b"\r"
    return data


def gen_complex(rng, pool, many=False):
    lines = []
    for _ in range(rng.randint(30, 160) if many else rng.randint(0, 10)):
        r = rng.random()
        if r < 0.08:
            lines.append(line_end(rng))
            continue
        if r < 0.12:
            lines.append(rng.choice([b" ", b"\t", b"  \t", b"\r"]) + line_end(rng))
            continue
        label = rng.choice([b"C1", b"C2", b"c3", b"", b"L\tX", b"lab\r", b"\xe4\xb8\xad", b"K" * 110, b"N\x00L"])
        lead = rng.choice([b"", b"", b"", b" ", b"\t"])
        toks = [pick(rng, pool) for _ in range(rng.randint(0, 6))]
        if rng.random() < 0.003:
            toks = [pick(rng, pool, 0.01) for _ in range(rng.randint(990, 2100))]
        if rng.random() < 0.05:
            toks.append(b"\r")
        if rng.random() < 0.05:
            toks.insert(0, b"\t")
        sep_choices = [b" "] * 6 + [b"  ", b"\t", b" \t ", b"\t ", b" \r ", b"\r "]
        line = lead + label
        for t in toks:
            line += rng.choice(sep_choices) + t
        line += rng.choice([b"", b"", b" ", b"\t", b"\r", b"  "])
        lines.append(line + line_end(rng))
    return finish(rng, lines)


GOOD_VALUES = [
    b"0.5", b"1", b"0.25", b"-0.25", b"0.9", b"0.3", b"0.6", b"0.1", b"0.7", b"0.123456789", b"1e-3", b"2E2",
    b"+0.5", b".5", b"5.", b"0", b"-0", b"-0.0", b"0.0005", b"0.333333333333333333", b"12345.678", b"3.14159",
]
ODD_VALUES = [
    b"0x1p-2", b"0X1.8P1", b"0x.8", b"1e-400", b"4.9e-324", b"1.7976931348623157e308", b"00012", b"1E+2", b"0x10",
]
# When two NaNs of opposite sign meet in one addition, which one the sum keeps
# depends on the operand order the compiler chose; a case therefore draws its
# infinities and NaNs from one group, whose NaNs all have one sign ("-nan" is
# also what inf + -inf gives).
NAN_GROUPS = [
    [b"inf", b"INF", b"1e999", b"nan", b"NaN(123)", b"+Infinity"],
    [b"inf", b"-Infinity", b"-1e999", b"-nan", b"-NAN(x_1)", b"-inf"],
]
BAD_VALUES = [
    b"1e", b"abc", b"0x", b"1.2.3", b"--1", b"nan(", b"infin", b"0x1p", b"1e+", b".", b"+", b"1,5", b"0.5x",
    b"\xff", b"1\x002", b"nan(a-b)", b"0x1p+", b"e5",
]


def gen_value(rng, group):
    r = rng.random()
    if r < 0.85:
        return rng.choice(GOOD_VALUES)
    if r < 0.89:
        return rng.choice(ODD_VALUES)
    if r < 0.93:
        return rng.choice(group)
    return rng.choice(BAD_VALUES)


def gen_gosim(rng, pool, many=False):
    toks = []
    names = pool + [b"UNK"]
    group = rng.choice(NAN_GROUPS)
    for _ in range(rng.randint(20, 80) if many else rng.randint(0, 14)):
        toks += [variant(rng, rng.choice(names)), variant(rng, rng.choice(names)), gen_value(rng, group)]
    if rng.random() < 0.1:
        toks += [rng.choice(names)] * rng.randint(1, 2)
    data = b""
    if rng.random() < 0.1:
        data += rng.choice([b" ", b"\n", b"\r\n\t"])
    for k, t in enumerate(toks):
        data += t
        if k % 3 == 2:
            data += rng.choice([b"\n"] * 5 + [b"\r\n", b" ", b"\t", b"\v", b"\f", b"\n\n"])
        else:
            data += rng.choice([b"\t"] * 4 + [b" ", b"  ", b"\r", b"\n"])
    if data and rng.random() < 0.3:
        data = data.rstrip(b" \t\r\n\v\f")
    return data


def gen_ids(rng, pool):
    lines = []
    for _ in range(rng.randint(0, 8)):
        r = rng.random()
        if r < 0.1:
            name = b""
        elif r < 0.2:
            name = rng.choice(pool) + rng.choice([b" ", b"\t", b"\r"])
        elif r < 0.25:
            name = b"\r"
        else:
            name = variant(rng, rng.choice(pool))
        lines.append(name + line_end(rng))
    return finish(rng, lines)


def gen_terms(rng, pool, many=False):
    lines = []
    for k in range(rng.randint(10, 40) if many else rng.randint(0, 8)):
        if rng.random() < 0.07:
            lines.append(line_end(rng))
            continue
        term = rng.choice([b"GO:%04d" % k, b"go:x", b"", b"T 1", b"T\t2", b"GO:0001", b"\xc3\xa9", b"T\r"])
        line = term
        n = rng.randint(0, 5)
        if n or rng.random() < 0.5:
            line += b","
        fields = []
        for _ in range(n):
            r = rng.random()
            if r < 0.08:
                fields.append(b"")
            elif r < 0.14:
                fields.append(b" " + rng.choice(pool))
            elif r < 0.18:
                fields.append(rng.choice(pool) + rng.choice([b" ", b"\t", b"\r"]))
            else:
                fields.append(variant(rng, rng.choice(pool)))
        line += b",".join(fields)
        if rng.random() < 0.1:
            line += b","
        lines.append(line + line_end(rng))
    return finish(rng, lines)


LOCS = [
    b"nucleus", b"Nucleus", b"NUCLEUS", b"cytoplasm", b"CYTOPLASM", b"er", b"ER to Golgi", b"mito\rchondrion",
    b"ambiguous", b"AMBIGUOUS", b"Ambiguous", b"ambiguous ", b"ambiguousx", b"", b"nucleus ", b"vacuole",
    b"\xc3\x9cber", b"a" * 210, b"spindle pole",
]


def gen_locs(rng, pool, many=False):
    lines = []
    for _ in range(rng.randint(10, 40) if many else rng.randint(0, 9)):
        if rng.random() < 0.06:
            lines.append(line_end(rng))
            continue
        r = rng.random()
        if r < 0.08:
            prot = b""
        elif r < 0.15:
            prot = rng.choice([b"UNK", b"q", b"A\rB"])
        else:
            prot = variant(rng, rng.choice(pool))
        line = prot
        if rng.random() < 0.05:
            line += b"," + rng.choice(LOCS)  # one token, no field
        else:
            line += rng.choice([b" ", b" ", b"\t", b"  ", b" \t"])
            fields = [rng.choice(LOCS) for _ in range(rng.randint(0, 4))]
            for k, f in enumerate(fields):
                if k:
                    line += b"," + rng.choice([b"", b"", b" ", b"\t", b" \t"])
                line += f
            if rng.random() < 0.1:
                line += b","
        lines.append(line + line_end(rng))
    return finish(rng, lines)


INTERVALS = [
    b"0.5", b"0.1", b"0.25", b"0.02", b"0.2", b"0.3", b"0.05", b"0.01", b"0", b"-5", b"abc", b"1", b"2", b"3", b"10",
    b"0.333", b"nan", b"NAN", b"inf", b"-inf", b"1e-1", b"0x0.8", b" 0.5", b"0.5abc", b"1.5", b"", b"0.999", b"1e400",
    b"0.0000001", b"4.9e-324", b"0.07", b"0.03", b"+0.5", b"1.0", b"0.5e1", b"infinity",
]


BLOCK = 1 << 20  # the reader's block: content is shifted across its edge in "big" cases


def pad(rng, data, kind):
    """Puts a harmless first stretch before `data` so that the block edge falls
    at a random place inside it."""
    cut = rng.randint(0, max(len(data), 1))
    crlf = [k + 1 for k in range(len(data) - 1) if data[k:k + 2] == b"\r\n"]
    if crlf and rng.random() < 0.3:
        cut = rng.choice(crlf)  # the edge between a CR and its LF
    x = BLOCK - cut - 1
    if x < 2:
        return data
    if kind == "complex":
        return b"L" * x + b"\n" + data
    if kind == "gosim":
        return b" " * x + b"\n" + data
    if kind == "ids":
        return b"I" * x + b"\n" + data
    if kind == "terms":
        return b"T" * x + b"\n" + data
    return b"P" * x + b"\n" + data


def maybe_gzip(rng, data):
    if rng.random() < 0.08:
        return gzip.compress(data)
    return data


def gen_case(rng, method, big=0.0):
    """(files: name -> bytes or DIR, args after the program name)."""
    pool = make_pool(rng)
    many = rng.random() < 0.15
    files = {}
    if rng.random() < big:
        grow = rng.choice({b"GO": ["complex", "gosim", "ids"], b"iGO": ["complex", "terms"]}.get(
            method, ["complex", "locs"]))
    else:
        grow = None

    def fill(kind, data):
        if grow == kind:
            data = pad(rng, data, kind)
        return maybe_gzip(rng, data)

    files[b"cmplx.txt"] = fill("complex", gen_complex(rng, pool, many))
    interval = rng.choice(INTERVALS)
    out = b"out.txt"
    if rng.random() < 0.03:
        out = b"nodir/out.txt"
    if method == b"GO":
        files[b"gosim.txt"] = fill("gosim", gen_gosim(rng, pool, many))
        files[b"ids.txt"] = fill("ids", gen_ids(rng, pool))
        args = [b"cmplx.txt", b"GO", b"gosim.txt", b"ids.txt", interval, out]
    elif method == b"iGO":
        files[b"terms.txt"] = fill("terms", gen_terms(rng, pool, many))
        args = [b"cmplx.txt", b"iGO", b"terms.txt", interval, out]
        if rng.random() < 0.03:
            files[b"cmplx-go.txt"] = DIR
    else:
        files[b"loc.txt"] = fill("locs", gen_locs(rng, pool, many))
        args = [b"cmplx.txt", b"Huh-loc", b"loc.txt", interval, out]
        if rng.random() < 0.03:
            files[b"loc.ids"] = DIR
    # unreadable inputs
    if rng.random() < 0.06:
        victim = rng.choice([a for a in args if a in files])
        if rng.random() < 0.3:
            files[victim] = DIR
        else:
            del files[victim]
    # the front end
    r = rng.random()
    if r < 0.02:
        args = args[: rng.randint(0, len(args) - 1)]
    elif r < 0.04:
        args = args + [b"extra"] * rng.randint(1, 2)
    elif r < 0.06:
        args[1] = rng.choice([b"igo", b"GO ", b"huh-loc", b"go", b"", b"Huh-loc2"])
    elif r < 0.08 and method != b"GO":
        args = args + [b"ignored"]
    if rng.random() < 0.02:
        files[b"out.txt"] = b"old contents\n"
    return files, args


# --- running -------------------------------------------------------------------


def lay_out(d, files):
    for name, content in files.items():
        p = os.path.join(d, os.fsdecode(name))
        if content is DIR:
            os.mkdir(p)
        else:
            with open(p, "wb") as f:
                f.write(content)


def snapshot(d):
    result = {}
    for root, dirs, names in os.walk(d):
        for n in dirs:
            result[os.path.relpath(os.path.join(root, n), d)] = DIR
        for n in names:
            p = os.path.join(root, n)
            with open(p, "rb") as f:
                result[os.path.relpath(p, d)] = f.read()
    return result


def run_binary(binary, files, args):
    with tempfile.TemporaryDirectory(prefix="cxdiff-") as d:
        lay_out(d, files)
        argv = [os.fsencode(binary)] + args
        p = subprocess.run(argv, cwd=d, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        return p.stdout, p.returncode, snapshot(d)


def run_model(binary, files, args):
    here = os.getcwd()
    with tempfile.TemporaryDirectory(prefix="cxmodel-") as d:
        lay_out(d, files)
        os.chdir(d)
        try:
            out, status = model.run([os.fsencode(binary)] + args)
        finally:
            os.chdir(here)
        return out, status, snapshot(d)


def differs(binary, files, args):
    return run_binary(binary, files, args) != run_model(binary, files, args)


def split_lines(data):
    return data.splitlines(keepends=True)


def shrink(binary, files, args):
    """Drops lines of the input files while the two sides still disagree."""
    files = dict(files)
    changed = True
    rounds = 0
    while changed and rounds < 20:
        changed = False
        rounds += 1
        for name in list(files):
            content = files[name]
            if content is DIR or content[:2] == b"\x1f\x8b":
                continue
            lines = split_lines(content)
            k = 0
            while k < len(lines):
                trial = dict(files)
                trial[name] = b"".join(lines[:k] + lines[k + 1:])
                if differs(binary, trial, args):
                    files = trial
                    lines = lines[:k] + lines[k + 1:]
                    changed = True
                else:
                    k += 1
    return files


def show(files, args, got, want):
    print("  args:", b" ".join(args))
    for name, content in sorted(files.items()):
        print("  file %r: %s" % (name, "<directory>" if content is DIR else repr(content)))
    print("  cxeval stdout: %r" % got[0])
    print("  model  stdout: %r" % want[0])
    if got[1] != want[1]:
        print("  exit status: cxeval %d, model %d" % (got[1], want[1]))
    for name in sorted(set(got[2]) | set(want[2])):
        a = got[2].get(name)
        b = want[2].get(name)
        if a != b:
            print("  %s:" % name)
            print("    cxeval: %s" % ("<directory>" if a is DIR else repr(a)))
            print("    model:  %s" % ("<directory>" if b is DIR else repr(b)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=300, help="cases per method")
    ap.add_argument("--methods", default="GO,iGO,Huh-loc")
    ap.add_argument("--max-failures", type=int, default=5)
    ap.add_argument("--big", type=float, default=0.005,
                    help="share of cases whose input crosses the reader's 1 MiB block edge")
    ap.add_argument("--no-shrink", action="store_true")
    opt = ap.parse_args()
    binary = os.path.abspath(opt.binary)
    failures = 0
    passed = 0
    for method in opt.methods.split(","):
        m = method.encode()
        rng = random.Random("%d/%s" % (opt.seed, method))
        for k in range(opt.cases):
            files, args = gen_case(rng, m, opt.big)
            got = run_binary(binary, files, args)
            want = run_model(binary, files, args)
            if got == want:
                passed += 1
                continue
            failures += 1
            print("MISMATCH %s case %d (seed %d)" % (method, k, opt.seed))
            if not opt.no_shrink:
                files = shrink(binary, files, args)
                got = run_binary(binary, files, args)
                want = run_model(binary, files, args)
            show(files, args, got, want)
            sys.stdout.flush()
            if failures >= opt.max_failures:
                print("%d passed, %d failed" % (passed, failures))
                return 1
    print("%d passed, %d failed" % (passed, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
