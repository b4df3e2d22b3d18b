#!/usr/bin/env python3
"""Slow, literal model of cxeval, for differential testing.

Every reader walks its file one byte at a time with an end-of-file test after
each read, exactly as the method descriptions state the algorithms; indexes
are plain dicts iterated in sorted (byte) order; overlaps are merge walks.
Nothing here is tuned: it exists to disagree with the fast implementation.

Usage: model.py cmplx_file METHOD ... (the same arguments as cxeval). The
program name printed in the usage text is $CXEVAL_ARGV0 when set.
"""

import gzip
import math
import os
import re
import stat
import sys

EOF = -1
SP, TAB, LF, CR, COMMA = 0x20, 0x09, 0x0A, 0x0D, 0x2C
WHITE = b" \t\n\v\f\r"  # what "%s" and strtod treat as white space

INF = float("inf")
DEFAULT_NAN = INF - INF  # what the FPU gives for 0/0 and inf-inf: sign bit set
POS_NAN = math.copysign(float("nan"), 1.0)
NEG_NAN = math.copysign(float("nan"), -1.0)

_UPPER = bytes(c - 0x20 if 0x61 <= c <= 0x7A else c for c in range(256))
_LOWER = bytes(c + 0x20 if 0x41 <= c <= 0x5A else c for c in range(256))


def protein_fold(name):
    return bytes(name).translate(_UPPER)


def location_fold(name):
    return bytes(name).translate(_LOWER)


# --- C arithmetic and printf ------------------------------------------------


def c_add(a, b):
    # With two NaN operands the result's sign follows the operand order that
    # the compiler picked; the difftest never lets NaNs of both signs meet.
    if math.isnan(a):
        return a
    if math.isnan(b):
        return b
    return a + b


def c_mul(a, b):
    if math.isnan(a):
        return a
    if math.isnan(b):
        return b
    return a * b


def c_div(a, b):
    a = float(a)
    b = float(b)
    if math.isnan(a):
        return a
    if math.isnan(b):
        return b
    if b == 0.0:
        if a == 0.0:
            return DEFAULT_NAN
        neg = (math.copysign(1.0, a) < 0) != (math.copysign(1.0, b) < 0)
        return -INF if neg else INF
    return a / b


def fmt_f(x, prec):
    """printf "%.<prec>f" as glibc prints it."""
    x = float(x)
    if math.isnan(x):
        return b"-nan" if math.copysign(1.0, x) < 0 else b"nan"
    if math.isinf(x):
        return b"-inf" if x < 0 else b"inf"
    return (b"%." + str(prec).encode() + b"f") % x


def fmt_d(n):
    return b"%d" % n


# --- strtod ------------------------------------------------------------------

_DEC = re.compile(rb"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_HEX = re.compile(rb"([+-]?)0[xX]((?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+))([pP][+-]?[0-9]+)?")
_INF = re.compile(rb"([+-]?)(?:[iI][nN][fF][iI][nN][iI][tT][yY]|[iI][nN][fF])")
_NAN = re.compile(rb"([+-]?)[nN][aA][nN](?:\([0-9A-Za-z_]*\))?")


def strtod_prefix(s):
    """(value, number of bytes consumed) as C strtod reads the start of s."""
    i = 0
    while i < len(s) and s[i] in WHITE:
        i += 1
    t = s[i:]
    m = _HEX.match(t)
    if m:
        sign = -1.0 if m.group(1) == b"-" else 1.0
        mant = m.group(2).decode()
        exp = m.group(3).decode() if m.group(3) else "p0"
        try:
            v = float.fromhex("0x" + mant + exp)
        except OverflowError:
            v = INF
        return math.copysign(v, sign), i + m.end()
    m = _INF.match(t)
    if m:
        return (-INF if m.group(1) == b"-" else INF), i + m.end()
    m = _NAN.match(t)
    if m:
        return (NEG_NAN if m.group(1) == b"-" else POS_NAN), i + m.end()
    m = _DEC.match(t)
    if m:
        return float(m.group(0).decode()), i + m.end()
    return 0.0, 0


def atof(s):
    return strtod_prefix(s)[0]


def parse_value(tok):
    """The value of a similarity token that reads entirely as a finite number, or None."""
    if not tok or tok[0] in WHITE:
        return None
    v, used = strtod_prefix(tok)
    if used != len(tok) or math.isnan(v) or math.isinf(v):
        return None
    return v


# --- files ---------------------------------------------------------------------


def read_input(path, crlf=False):
    """The bytes of an input file (gzip inflated), or None if it cannot be opened."""
    try:
        if os.path.isdir(path):
            return None
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)  # zero bytes after the last member are ignored
    if data[:3] == b"\xef\xbb\xbf":  # a byte-order mark is skipped
        data = data[3:]
    if crlf:
        data = data.replace(b"\r\n", b"\n")
    return data


class Stream:
    """fgetc over bytes: the next byte, or EOF (-1)."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def get(self):
        if self.pos >= len(self.data):
            self.pos = len(self.data) + 1
            return EOF
        c = self.data[self.pos]
        self.pos += 1
        return c


class OutFile:
    """An output: its bytes are kept in memory and reach the file only when the
    run succeeds (Model.finish); an existing file stays untouched otherwise."""

    def __init__(self, model, path):
        self.model = model
        self.path = path
        self.buf = bytearray()
        self.closed = False

    def open(self):
        path = self.path
        if os.path.exists(path):
            if os.path.isdir(path):
                return False
            if os.path.isfile(path) and not os.access(path, os.W_OK):
                return False
        d = os.path.dirname(os.path.realpath(path)) or "."
        if not os.path.isdir(d) or not os.access(d, os.W_OK):
            return False
        self.model.outputs.append(self)
        return True

    def write(self, b):
        self.buf += b

    def close(self):
        self.closed = True


def same_file(a, b):
    """Whether two paths name one file: device and inode when both exist
    (character devices excepted), the resolved path otherwise."""
    try:
        sa = os.stat(a)
    except OSError:
        sa = None
    try:
        sb = os.stat(b)
    except OSError:
        sb = None
    if (sa is None) != (sb is None):
        return False
    if sa is not None:
        return (sa.st_dev, sa.st_ino) == (sb.st_dev, sb.st_ino) and not stat.S_ISCHR(sa.st_mode)
    return os.path.realpath(a) == os.path.realpath(b)


class Model:
    def __init__(self):
        self.out = bytearray()
        self.outputs = []
        self.failed = False

    def printf(self, *parts):
        for p in parts:
            self.out += p

    def err_read(self, path):
        self.printf(b"Error: cannot open file ", path, b" for read\n")
        self.failed = True

    def err_write(self, path):
        self.printf(b"Error: cannot open file ", path, b" for write\n")
        self.failed = True

    def clash(self, inputs, outputs):
        """The refusal of outputs that are inputs or each other; True if refused."""
        for i, o in enumerate(outputs):
            for f in inputs:
                if same_file(o, f):
                    self.printf(b"Error: output file ", o, b" and input file ", f, b" are the same file\n")
                    return True
            for k in range(i):
                if same_file(o, outputs[k]):
                    self.printf(b"Error: output files ", outputs[k], b" and ", o, b" are the same file\n")
                    return True
        return False

    def finish(self):
        """Exit status of a run that went to its end; writes the outputs if 0."""
        if self.failed:
            return 1
        for f in self.outputs:
            with open(f.path, "wb") as w:
                w.write(f.buf)
        return 0

    # --- shared helpers ---------------------------------------------------------

    @staticmethod
    def intersection_count(a, b):
        i = j = count = 0
        if len(a) <= 0 or len(b) <= 0:
            return 0
        while i < len(a) and j < len(b):
            if a[i] < b[j]:
                i += 1
            elif a[i] > b[j]:
                j += 1
            else:
                i += 1
                j += 1
                count += 1
        return count

    def complex_scan(self, path, index):
        """Fills index; returns (complex count, largest member count or None)."""
        data = read_input(path)
        if data is None:
            self.err_read(path)
            return 0, None
        s = Stream(data)
        count = 0
        nxt = 0
        largest = 0
        c = s.get()
        if c == EOF:
            return 0, 0
        while True:
            while c not in (SP, TAB, LF, EOF):
                c = s.get()
            while c in (SP, TAB):
                c = s.get()
            members = 0
            while c != LF and c != EOF:
                tok = bytearray()
                while c not in (SP, TAB, LF, EOF):
                    if c != CR:
                        tok.append(c)
                    c = s.get()
                if tok:
                    name = protein_fold(tok)
                    if name not in index:
                        index[name] = nxt
                        nxt += 1
                    members += 1
                while c in (SP, TAB):
                    c = s.get()
            count += 1
            if members > largest:
                largest = members
            if c == LF:
                c = s.get()
                if c == EOF:
                    break
            else:
                break
        return count, largest

    def line_count(self, path):
        data = read_input(path)
        if data is None:
            self.err_read(path)
            return 0
        s = Stream(data)
        count = 0
        c = s.get()
        if c == EOF:
            return 0
        while True:
            while c != LF and c != EOF:
                c = s.get()
            count += 1
            c = s.get()
            if c == EOF:
                break
        return count

    @staticmethod
    def schedule_due(state, scored, total, count_mode):
        if count_mode:
            measure = float(scored)
        else:
            measure = c_div(scored, total)
        if state[0] <= measure:
            state[0] = c_add(state[0], state[1])
            return True
        return False

    # --- GO ---------------------------------------------------------------------

    def read_identifier_list(self, path, ids):
        ids.clear()
        data = read_input(path)
        if data is None:
            self.err_read(path)
            return 0
        s = Stream(data)
        L = 0
        c = s.get()
        if c != EOF:
            while True:
                name = bytearray()
                while c != EOF and c != LF:
                    if c != CR:
                        name.append(c)
                    c = s.get()
                if name:
                    name = protein_fold(name)
                    if name not in ids:
                        ids[name] = L
                    else:
                        self.printf(b"Error: duplicated id name ", name, b" \n")
                L += 1
                c = s.get()
                if c == EOF:
                    break
        self.printf(b"#ids: ", fmt_d(L), b"\n")
        return L

    def read_similarity_matrix(self, path, index):
        data = read_input(path)
        if data is None:
            self.err_read(path)
            return None
        matrix = {}
        toks = [t for t in re.split(rb"[ \t\n\v\f\r]+", data) if t]
        i = 0
        while i < len(toks):
            a = toks[i]
            i += 1
            if i >= len(toks):
                self.printf(b"Error: incomplete triple at the end of file ", path, b"\n")
                break
            b = toks[i]
            i += 1
            if i >= len(toks):
                self.printf(b"Error: incomplete triple at the end of file ", path, b"\n")
                break
            v = toks[i]
            i += 1
            value = parse_value(v)
            if value is None:
                self.printf(b"Error: invalid similarity value ", v, b" in file ", path, b"\n")
                continue
            pa = index.get(protein_fold(a), -1)
            pb = index.get(protein_fold(b), -1)
            if pa >= 0 and pb >= 0:
                matrix[(min(pa, pb), max(pa, pb))] = value
        return matrix

    def evaluate_go(self, cmplx, gosim, interval, idfile, output):
        index = {}
        ids = {}
        total, _largest = self.complex_scan(cmplx, index)
        self.read_identifier_list(idfile, ids)
        data = read_input(cmplx)
        if data is None:
            self.err_read(cmplx)
            return
        out = OutFile(self, output)
        if not out.open():
            self.err_write(output)
            return
        out.write(b"#Total complexes: " + fmt_d(total) + b"\n")
        matrix = self.read_similarity_matrix(gosim, index)
        if matrix is None:
            return
        st = {"c": 0, "M": 0, "P": 0, "S": 0.0, "W": 0.0}
        sched = [0.0, interval]

        def row():
            out.write(
                fmt_f(c_div(st["c"], total), 3) + b" " + fmt_d(st["c"]) + b" " + fmt_d(st["M"]) + b" "
                + fmt_f(st["W"], 1) + b" " + fmt_f(c_div(st["W"], st["M"]), 3) + b"\t")
            out.write(fmt_d(st["P"]) + b" " + fmt_f(st["S"], 1) + b" " + fmt_f(c_div(st["S"], st["P"]), 3) + b"\n")

        def score(members):
            m = len(members)
            if m < 2:
                return
            members.sort()
            pair_sum = 0.0
            for j in range(1, m):
                for i in range(0, j):
                    pair_sum = c_add(pair_sum, matrix.get((members[i], members[j]), 0.0))
            st["S"] = c_add(st["S"], pair_sum)
            pairs = m * (m - 1) // 2
            st["M"] += m
            st["P"] += pairs
            st["c"] += 1
            st["W"] = c_add(st["W"], c_mul(c_div(pair_sum, pairs), float(m)))
            if self.schedule_due(sched, st["c"], total, False):
                row()

        s = Stream(data)
        c = s.get()
        if c != EOF:
            while True:
                while c not in (SP, TAB, LF, EOF):
                    c = s.get()
                while c in (SP, TAB):
                    c = s.get()
                members = []
                if c != EOF:
                    while c != LF and c != EOF:
                        tok = bytearray()
                        while c not in (SP, TAB, LF, EOF):
                            if c != CR:
                                tok.append(c)
                            c = s.get()
                        if tok:
                            name = protein_fold(tok)
                            k = index.get(name, -1)
                            if k < 0:
                                self.printf(b"Error: cannot find protein ", name, b" in the map\n")
                            else:
                                members.append(k)
                        while c in (SP, TAB):
                            c = s.get()
                    score(members)
                if c == LF:
                    c = s.get()
                    if c == EOF:
                        break
                else:
                    break
        row()
        out.close()
        self.printf(b"score: ", fmt_f(c_div(st["W"], st["M"]), 3), b"\n")

    # --- iGO --------------------------------------------------------------------

    def scan_term_file(self, path, index):
        data = read_input(path, crlf=True)
        if data is None:
            self.err_read(path)
            return None
        index.clear()
        terms = annotations = nxt = 0
        s = Stream(data)
        c = s.get()
        while c != EOF:
            while c not in (COMMA, LF, EOF):
                c = s.get()
            terms += 1
            if c == COMMA:
                c = s.get()
            while c != LF and c != EOF:
                field = bytearray()
                while c not in (COMMA, LF, EOF):
                    field.append(c)
                    c = s.get()
                if field:
                    name = protein_fold(field)
                    if name not in index:
                        index[name] = nxt
                        nxt += 1
                    annotations += 1
                if c == COMMA:
                    c = s.get()
            if c == LF:
                c = s.get()
        self.printf(b"#GO terms: ", fmt_d(terms), b", #proteins annotated: ", fmt_d(nxt), b"\n")
        return terms, annotations

    def read_term_lists(self, path, index):
        data = read_input(path, crlf=True)
        if data is None:
            self.err_read(path)
            return None
        names = []
        lists = []
        s = Stream(data)
        c = s.get()
        while c != EOF:
            term = bytearray()
            while c not in (COMMA, LF, EOF):
                term.append(c)
                c = s.get()
            names.append(bytes(term))
            if c == COMMA:
                c = s.get()
            scratch = []
            while c != LF and c != EOF:
                field = bytearray()
                while c not in (COMMA, LF, EOF):
                    field.append(c)
                    c = s.get()
                if field:
                    name = protein_fold(field)
                    if name in index:
                        scratch.append(index[name])
                    else:
                        self.printf(b"Error: cannot find protein id ", name, b" in the map\n")
                if c == COMMA:
                    c = s.get()
            lists.append(sorted(scratch))
            if c == LF:
                c = s.get()
        return names, lists

    @staticmethod
    def invert_term_lists(term_lists, P):
        plists = [[] for _ in range(P)]
        for t, lst in enumerate(term_lists):
            for p in lst:
                plists[p].append(t)
        return plists

    def evaluate_igo(self, cmplx, termfile, interval, output):
        index = {}
        if self.scan_term_file(termfile, index) is None:
            self.read_term_lists(termfile, index)  # prints its own read error
            return
        r = self.read_term_lists(termfile, index)
        if r is None:
            return
        term_names, term_lists = r
        plists = self.invert_term_lists(term_lists, len(index))
        self.score_term_coherence(cmplx, index, plists, output, interval, term_names, term_lists)

    def score_term_coherence(self, cmplx, index, plists, output, interval, term_names, term_lists):
        total = self.line_count(cmplx)
        data = read_input(cmplx, crlf=True)
        if data is None:
            self.err_read(cmplx)
            return
        out = OutFile(self, output)
        if not out.open():
            self.err_write(output)
            return
        detail = OutFile(self, b"cmplx-go.txt")
        if not detail.open():
            self.err_write(b"cmplx-go.txt")
            return
        out.write(b"#Total complexes: " + fmt_d(total) + b"\n")
        count_mode = interval >= 1
        sched = [0.0, interval]
        tot = {"scored": 0, "overlap": 0, "found": 0, "members": 0, "coherent": 0}

        def row():
            out.write(
                fmt_f(c_div(tot["scored"], total), 3) + b" " + fmt_d(tot["scored"]) + b" "
                + fmt_d(tot["overlap"]) + b" " + fmt_d(tot["found"]) + b" " + fmt_d(tot["members"]) + b"\t")
            out.write(fmt_f(c_div(tot["overlap"], tot["found"]), 3) + b" "
                      + fmt_f(c_div(tot["overlap"], tot["members"]), 3) + b"\n")

        s = Stream(data)
        c = s.get()
        while c != EOF:
            label = bytearray()
            while c not in (SP, TAB, LF, EOF):
                label.append(c)
                c = s.get()
            while c in (SP, TAB):
                c = s.get()
            names = []
            slots = []
            found = []
            member_count = 0
            hits = []
            while c != LF and c != EOF:
                tok = bytearray()
                while c not in (SP, TAB, LF, EOF):
                    if c != CR:
                        tok.append(c)
                    c = s.get()
                if tok:
                    name = protein_fold(tok)
                    names.append(name)
                    k = index.get(name, -1)
                    slots.append(k)
                    if k >= 0:
                        found.append(k)
                    member_count += 1
                while c in (SP, TAB):
                    c = s.get()
            if len(found) >= 2:
                found.sort()
                best = 0
                for t in range(len(term_names)):
                    ov = self.intersection_count(term_lists[t], found)
                    if ov > best:
                        best = ov
                    if ov > 1:
                        hits.append((t, ov))
                tot["scored"] += 1
                tot["overlap"] += best
                tot["found"] += len(found)
                tot["members"] += member_count
                if self.schedule_due(sched, tot["scored"], total, count_mode):
                    row()
                if len(hits) > 1:
                    hits.sort(key=lambda h: (-h[1], h[0]))
                if hits and hits[0][1] >= (member_count + 1) // 2:
                    tot["coherent"] += 1
            detail.write(bytes(label) + b"\t \t")
            for t, ov in hits:
                detail.write(term_names[t] + b": " + fmt_d(ov) + b"; ")
            detail.write(b"\n")
            for name, slot in zip(names, slots):
                if slot == -1:
                    detail.write(b"\t" + name + b"\t \n")
                else:
                    detail.write(b" \t" + name + b"\t")
                    for t in plists[slot]:
                        detail.write(term_names[t] + b"; ")
                    detail.write(b"\n")
            detail.write(b"\n\n")
            if c == LF:
                c = s.get()
        detail.close()
        row()
        out.close()
        self.printf(b"#clusters: ", fmt_d(tot["scored"]), b", #coherent clusters: ", fmt_d(tot["coherent"]), b"\n")

    # --- Huh-loc ----------------------------------------------------------------

    @staticmethod
    def loc_lines(data):
        """Yields (protein name, [folded fields]) per line of a localization file."""
        s = Stream(data)
        c = s.get()
        while c != EOF:
            prot = bytearray()
            while c not in (SP, TAB, LF, EOF):
                if c != CR:
                    prot.append(c)
                c = s.get()
            while c in (SP, TAB):
                c = s.get()
            fields = []
            while c != LF and c != EOF:
                field = bytearray()
                while c not in (COMMA, LF, EOF):
                    if c != CR:
                        field.append(c)
                    c = s.get()
                fields.append(location_fold(field))
                if c == COMMA:
                    c = s.get()
                while c in (SP, TAB):
                    c = s.get()
            yield bytes(prot), fields
            if c == LF:
                c = s.get()

    def scan_location_file(self, path, locs):
        data = read_input(path)
        if data is None:
            self.err_read(path)
            return 0
        nxt = 0
        for _prot, fields in self.loc_lines(data):
            for f in fields:
                if f and f != b"ambiguous" and f not in locs:
                    locs[f] = nxt
                    nxt += 1
        self.printf(b"#number of localizations: ", fmt_d(nxt), b"\n")
        return nxt

    def write_location_ids(self, locs):
        f = OutFile(self, b"loc.ids")
        if not f.open():
            self.err_write(b"loc.ids")
            return
        for name in sorted(locs):
            f.write(name + b"\t" + fmt_d(locs[name]) + b"\n")
        f.close()

    def build_location_lists(self, path, locs, index):
        data = read_input(path)
        if data is None:
            self.err_read(path)
            return None
        N = len(index)
        L = len(locs)
        counts = [0] * N
        lists = [[] for _ in range(L)]
        for pass_no in (1, 2):
            for prot, fields in self.loc_lines(data):
                p = -1
                if prot:
                    p = index.get(protein_fold(prot), -1)
                for f in fields:
                    if not f or f == b"ambiguous":
                        continue
                    l = locs.get(f, -1)
                    if l < 0:
                        self.printf(b"Error: cannot find location ", f, b" in the map\n")
                        continue
                    if p >= 0:
                        if pass_no == 1:
                            counts[p] += 1
                        else:
                            lists[l].append(p)
        lists = [sorted(set(lst)) for lst in lists]
        lengths = [len(lst) for lst in lists]
        self.printf(b"Maximal list length: ", fmt_d(max(lengths) if lengths else 0), b"\n")
        self.printf(b"Minimal list length: ", fmt_d(min(lengths) if lengths else 0), b"\n")
        return lists, counts

    def evaluate_localization(self, cmplx, locfile, interval, output):
        index = {}
        locs = {}
        self.complex_scan(cmplx, index)
        L = self.scan_location_file(locfile, locs)
        self.write_location_ids(locs)
        r = self.build_location_lists(locfile, locs, index)
        if r is None:
            return
        lists, counts = r
        total = self.line_count(cmplx)
        data = read_input(cmplx)
        if data is None:
            self.err_read(cmplx)
            return
        out = OutFile(self, output)
        if not out.open():
            self.err_write(output)
            return
        out.write(b"#Total complexes: " + fmt_d(total) + b"\n")
        count_mode = interval >= 1
        sched = [0.0, interval]
        tot = {"scored": 0, "overlap": 0, "local": 0, "members": 0}

        def row():
            out.write(
                fmt_f(c_div(tot["scored"], total), 3) + b" " + fmt_d(tot["scored"]) + b" "
                + fmt_d(tot["overlap"]) + b" " + fmt_d(tot["local"]) + b" " + fmt_d(tot["members"]) + b"\t")
            out.write(fmt_f(c_div(tot["overlap"], tot["local"]), 3) + b" "
                      + fmt_f(c_div(tot["overlap"], tot["members"]), 3) + b"\n")

        s = Stream(data)
        c = s.get()
        while c != EOF:
            while c not in (SP, TAB, LF, EOF):
                c = s.get()
            while c in (SP, TAB):
                c = s.get()
            arr = []
            m = 0
            if c != EOF:
                while c != LF and c != EOF:
                    tok = bytearray()
                    while c not in (SP, TAB, LF, EOF):
                        if c != CR:
                            tok.append(c)
                        c = s.get()
                    if tok:
                        name = protein_fold(tok)
                        k = index.get(name, -1)
                        if k < 0:
                            self.printf(b"Error: cannot find protein ", name, b" in the map\n")
                        elif counts[k] > 0:
                            arr.append(k)
                        m += 1
                    while c in (SP, TAB):
                        c = s.get()
                if len(arr) >= 2:
                    arr.sort()
                    b = 0
                    for l in range(L):
                        ov = self.intersection_count(arr, lists[l])
                        if ov > b:
                            b = ov
                    tot["scored"] += 1
                    tot["overlap"] += b
                    tot["local"] += len(arr)
                    tot["members"] += m
                    if self.schedule_due(sched, tot["scored"], total, count_mode):
                        row()
            if c == LF:
                c = s.get()
        row()
        out.close()

    # --- front end --------------------------------------------------------------

    def usage(self, prog):
        self.printf(b"Usage:\n")
        self.printf(b"\t", prog, b" cmplx_file iGO infgo_prtnlist_file interval_size(integer) output_file\n")
        self.printf(b"\t", prog, b" cmplx_file Huh-loc loc_file interval_size output_file\n")
        self.printf(b"\t", prog, b" cmplx_file GO prtn_gosim_file prtn_id_file interval_size(fraction) output_file\n")

    def main(self, argv):
        if len(argv) not in (6, 7):
            self.usage(argv[0])
            return 2
        method = argv[2]
        if method == b"iGO" or method == b"Huh-loc":
            side = b"cmplx-go.txt" if method == b"iGO" else b"loc.ids"
            if self.clash([argv[1], argv[3]], [argv[5], side]):
                return 1
            interval = atof(argv[4])
            if math.isnan(interval) or interval <= 0:
                interval = 0.02
            if method == b"iGO":
                self.evaluate_igo(argv[1], argv[3], interval, argv[5])
            else:
                self.evaluate_localization(argv[1], argv[3], interval, argv[5])
        elif method == b"GO":
            if len(argv) != 7:
                self.usage(argv[0])
                return 2
            if self.clash([argv[1], argv[3], argv[4]], [argv[6]]):
                return 1
            interval = atof(argv[5])
            if math.isnan(interval) or interval <= 0 or interval >= 1:
                interval = 0.02
            self.evaluate_go(argv[1], argv[3], interval, argv[4], argv[6])
        else:
            self.printf(b"Valid value for the method parameter: 'Huh-loc', 'GO', 'iGO'\n")
            return 2
        return self.finish()


def run(argv):
    """Runs the model in the current directory; argv is a list of bytes with
    the program name first. Returns what it printed on standard output and
    the exit status."""
    m = Model()
    status = m.main(argv)
    return bytes(m.out), status


if __name__ == "__main__":
    args = [os.fsencode(a) for a in sys.argv]
    args[0] = os.fsencode(os.environ.get("CXEVAL_ARGV0", sys.argv[0]))
    out, status = run(args)
    sys.stdout.buffer.write(out)
    sys.stdout.buffer.flush()
    sys.exit(status)
