#!/usr/bin/env python3
"""Opens a report page in headless Chromium through the DevTools protocol (on a
pipe: nothing listens on the network), checks from the rendered DOM that every
table row and every plot is there and that the console shows no error, and
saves a screenshot.

page_check.py CHROMIUM PAGE.html SCREENSHOT.png --predictions N --methods M --ranked R
Exit status: 0 all checks hold, 1 a check failed, 77 the browser cannot run.
"""
import argparse
import base64
import json
import os
import subprocess
import sys
import tempfile
import time

SKIP = 77


class Browser:
    def __init__(self, binary, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()

        # Chromium reads commands on descriptor 3 and answers on 4.
        def fds():
            r, w = os.dup(to_chrome_r), os.dup(from_chrome_w)
            while r in (3, 4) or w in (3, 4):
                r, w = os.dup(r), os.dup(w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.proc = subprocess.Popen(
            [binary, "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
             "--disable-gpu", "--no-first-run", "--no-default-browser-check",
             "--disable-extensions", "--disable-background-networking",
             "--user-data-dir=" + profile, "--window-size=1400,900", "about:blank"],
            preexec_fn=fds, pass_fds=(3, 4),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.from_chrome, 1 << 16)
            if not chunk:
                raise EOFError("the browser closed its pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.to_chrome, json.dumps(msg).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            m = self._read_message(deadline)
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            self.events.append(m)

    def wait_event(self, name, timeout=30):
        deadline = time.time() + timeout
        for i, m in enumerate(self.events):
            if m.get("method") == name:
                return self.events.pop(i)
        while True:
            m = self._read_message(deadline)
            if m.get("method") == name:
                return m
            self.events.append(m)

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


# Everything the page must show, read from the rendered DOM.
DOM_CHECK = r"""
(() => {
  const q = (s, root) => Array.from((root || document).querySelectorAll(s));
  const groups = q('table.summary').map(t => ({
    rows: t.tBodies[0].rows.length,
    cells: Array.from(t.tBodies[0].rows).map(r => r.cells.length),
    headings: t.tHead.rows[0].cells.length,
  }));
  const curves = q('svg.curves').map(svg => ({
    series: q('g.series', svg).length,
    drawn: q('g.series polyline', svg).filter(p => p.getAttribute('points').trim() !== '').length,
    // The random predictions' band under each curve.
    bands: q('g.random-band polygon', svg).filter(p => p.getBoundingClientRect().width > 100).length,
    box: svg.getBoundingClientRect().width > 100 && svg.getBoundingClientRect().height > 100,
  }));
  const dists = q('svg.dist').map(svg => ({
    bars: q('g.observed rect', svg).length,
    // The random complexes' scores: one outline of two points a bin, in the
    // plot (the bars' bins are 20).
    random: q('g.random-scores polyline', svg).map(p => {
      const r = p.getBoundingClientRect();
      return {points: p.getAttribute('points').trim().split(/\s+/).length,
              width: r.width, height: r.height};
    }),
    box: svg.getBoundingClientRect().width > 50,
  }));
  const predictions = q('section.prediction').map(s => ({
    tables: q('table', s).length,
    rows: q('table', s).map(t => t.tBodies[0].rows.length),
  }));
  // Sorting: a click on a numeric heading orders the rows by it.
  const table = document.getElementById('summary-1');
  const head = table.tHead.rows[0].cells[2];
  head.click();
  const first = q('#summary-1 tbody tr').map(r => r.cells[2].getAttribute('data-v'));
  head.click();
  const second = q('#summary-1 tbody tr').map(r => r.cells[2].getAttribute('data-v'));
  return JSON.stringify({
    title: document.title,
    groups,
    paper: q('table.paper').length,
    copies: q('textarea.copy').length,
    // Wider than the window: a horizontal scrollbar.
    scrollWidth: document.documentElement.scrollWidth,
    clientWidth: document.documentElement.clientWidth,
    best: q('td.best').length,
    curves, dists, predictions,
    sortedUp: first, sortedDown: second,
    ariaSort: head.getAttribute('aria-sort'),
    inputs: q('table.inputs tbody tr').length,
    scripts: q('script').length,
    external: q('[src], link[href]').length,
    height: document.documentElement.scrollHeight,
  });
})()
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("chromium")
    ap.add_argument("page")
    ap.add_argument("screenshot")
    ap.add_argument("--predictions", type=int, required=True)
    ap.add_argument("--methods", type=int, required=True)
    ap.add_argument("--ranked", type=int, required=True)
    ap.add_argument("--groups", type=int, required=True)
    a = ap.parse_args()

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="cxeval-chromium-") as profile:
        try:
            b = Browser(a.chromium, profile)
            targets = b.call("Target.getTargets")["targetInfos"]
        except (OSError, EOFError, TimeoutError, RuntimeError) as e:
            print(f"SKIP: Chromium does not run here ({e})")
            return SKIP
        try:
            page = next(t for t in targets if t["type"] == "page")
            session = b.call("Target.attachToTarget",
                             {"targetId": page["targetId"], "flatten": True})["sessionId"]
            for domain in ("Runtime", "Log", "Page"):
                b.call(domain + ".enable", session=session)
            b.call("Emulation.setDeviceMetricsOverride",
                   {"width": 1400, "height": 900, "deviceScaleFactor": 1, "mobile": False},
                   session=session)
            url = "file://" + os.path.abspath(a.page)
            start = time.time()
            b.call("Page.navigate", {"url": url}, session=session)
            b.wait_event("Page.loadEventFired")
            loaded = time.time() - start
            result = b.call("Runtime.evaluate", {"expression": DOM_CHECK, "returnByValue": True},
                            session=session)
            if "exceptionDetails" in result:
                failures.append("the DOM check threw: " + json.dumps(result["exceptionDetails"]))
                dom = None
            else:
                dom = json.loads(result["result"]["value"])
            # Whatever the console showed while the page loaded and was sorted.
            b.call("Runtime.evaluate", {"expression": "1"}, session=session)
            for m in b.events:
                p = m.get("params", {})
                if m.get("method") == "Runtime.exceptionThrown":
                    failures.append("exception: " + json.dumps(p.get("exceptionDetails", {}))[:300])
                elif m.get("method") == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert", "warning"):
                    failures.append("console %s: %s" % (p.get("type"), json.dumps(p.get("args"))[:300]))
                elif m.get("method") == "Log.entryAdded" and p.get("entry", {}).get("level") in ("error", "warning"):
                    failures.append("log: " + p["entry"].get("text", "")[:300])

            if dom:
                height = min(int(dom["height"]), 16000)
                b.call("Emulation.setDeviceMetricsOverride",
                       {"width": 1400, "height": height, "deviceScaleFactor": 1, "mobile": False},
                       session=session)
                shot = b.call("Page.captureScreenshot", {"format": "png"}, session=session)
                with open(a.screenshot, "wb") as f:
                    f.write(base64.b64decode(shot["data"]))

                n, m = a.predictions, a.methods
                check(len(dom["groups"]) == a.groups,
                      f"summary tables: {len(dom['groups'])}, want {a.groups}")
                for g in dom["groups"]:
                    check(g["rows"] == n, f"summary rows: {g['rows']}, want {n}")
                    check(all(c == g["headings"] for c in g["cells"]),
                          f"summary rows of {g['cells']} cells under {g['headings']} headings")
                check(dom["paper"] == a.groups and dom["copies"] == 2 * a.groups,
                      f"paper tables {dom['paper']} with {dom['copies']} copy texts, want {a.groups}")
                check(dom["scrollWidth"] <= dom["clientWidth"],
                      f"a horizontal scrollbar at 1,400 px: the page is {dom['scrollWidth']} px wide")
                check(dom["best"] >= 1, "no best value marked")
                check(len(dom["curves"]) == m, f"curve plots: {len(dom['curves'])}, want {m}")
                for c in dom["curves"]:
                    check(c["series"] == n and c["drawn"] == n and c["box"],
                          f"a curve plot has {c['series']} series, {c['drawn']} drawn, box {c['box']}")
                    check(c["bands"] == n, f"a curve plot has {c['bands']} random bands, want {n}")
                check(len(dom["dists"]) == n * m, f"histograms: {len(dom['dists'])}, want {n * m}")
                for d in dom["dists"]:
                    check(d["bars"] >= 1 and d["box"], f"an empty histogram: {d}")
                    check(len(d["random"]) == 1 and d["random"][0]["points"] == 40
                          and d["random"][0]["width"] > 100 and d["random"][0]["height"] > 5,
                          f"a histogram without the random complexes' outline: {d}")
                check(len(dom["predictions"]) == n,
                      f"prediction sections: {len(dom['predictions'])}, want {n}")
                for p in dom["predictions"]:
                    check(p["tables"] == 2 and all(r == a.ranked for r in p["rows"]),
                          f"ranked tables {p}, want 2 of {a.ranked} rows")
                up = [float(v) for v in dom["sortedUp"] if v is not None]
                down = [float(v) for v in dom["sortedDown"] if v is not None]
                check(up == sorted(up) and down == sorted(down, reverse=True),
                      f"sorting: {dom['sortedUp']} then {dom['sortedDown']}")
                check(dom["ariaSort"] == "descending", "the heading does not show the order")
                check(dom["inputs"] >= n, "the inputs are not listed")
                check(dom["scripts"] == 1 and dom["external"] == 0,
                      "the page loads something from elsewhere")
                print(f"loaded in {loaded:.2f} s; {len(dom['groups'])} summary tables, "
                      f"{len(dom['curves'])} curve plots, {len(dom['dists'])} histograms; "
                      f"screenshot {a.screenshot}")
        finally:
            b.close()
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
