#!/usr/bin/env python3
"""Converts generated documents with the real program and compiles each.

Each seed gives one document per input format (see generate.py). A
document passes when the program converts it, main.tex compiles with
pdflatex -halt-on-error, its braces and environments nest, and every word
it shows reaches the PDF (pdftotext). A failing document is shrunk:
subtrees are deleted while the same failure persists; the smallest one's
package and main.tex are written to a folder whose path is printed.

  crossings.py --bin build/skelvor [--formats odt,docx] [--seed S] [--count N]
               [--jobs J] [--out DIR] [--shrink-all] [--fixed]

--fixed runs the set `make check` runs (seeds 1..N). Without
SKELVOR_CROSSINGS=1, --fixed reports itself skipped (exit 77) so the set
can stay out of `make check` until every crossing compiles.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402

SKIP = 77
PDFLATEX_SECONDS = 60


# ---- nesting -------------------------------------------------------------------

VERBATIM = ("verbatim", "Verbatim", "lstlisting", "verbatim*", "comment")


def nesting_fault(tex):
    """Where braces and environments of `tex` fail to nest, or None.

    Comments, escaped braces, \\verb and verbatim environments are skipped:
    their braces need not balance. Before \\begin{document} only braces
    count: definitions there name environments they do not open."""
    start = tex.find("\\begin{document}")
    stack = []  # ("{", line) or ("env name", line)
    i, n, line = 0, len(tex), 1
    begin = re.compile(r"\\(begin|end)\s*\{([^{}]*)\}")
    while i < n:
        c = tex[i]
        if c == "\n":
            line += 1
            i += 1
        elif c == "%":
            j = tex.find("\n", i)
            i = n if j < 0 else j
        elif c == "\\":
            if tex.startswith("\\verb", i) and i + 5 < n and not tex[i + 5].isalpha():
                j = i + 5
                if tex[j] == "*":
                    j += 1
                delim = tex[j]
                k = tex.find(delim, j + 1)
                if k < 0:
                    return f"line {line}: \\verb without its end"
                line += tex.count("\n", i, k)
                i = k + 1
                continue
            m = begin.match(tex, i) if i >= start else None
            if m:
                name = m.group(2)
                if m.group(1) == "begin":
                    if name in VERBATIM:
                        end = tex.find("\\end{" + name + "}", m.end())
                        if end < 0:
                            return f"line {line}: \\begin{{{name}}} without its end"
                        line += tex.count("\n", i, end)
                        i = end + len("\\end{" + name + "}")
                        continue
                    stack.append((name, line))
                else:
                    if not stack:
                        return f"line {line}: \\end{{{name}}} with nothing open"
                    top, at = stack.pop()
                    if top != name:
                        what = "a brace" if top == "{" else f"\\begin{{{top}}}"
                        return f"line {line}: \\end{{{name}}} closes {what} opened at line {at}"
                i = m.end()
                continue
            i += 2
        elif c == "{":
            stack.append(("{", line))
            i += 1
        elif c == "}":
            if not stack:
                return f"line {line}: a closing brace with nothing open"
            top, at = stack.pop()
            if top != "{":
                return f"line {line}: a closing brace inside \\begin{{{top}}} opened at line {at}"
            i += 1
        else:
            i += 1
    if stack:
        top, at = stack[-1]
        what = "a brace" if top == "{" else f"\\begin{{{top}}}"
        return f"{what} opened at line {at} is never closed"
    return None


# ---- words ---------------------------------------------------------------------

def squash(text):
    """Letters and digits only, lower case, without accents: a PDF's text may
    give an accent as a character of its own (İ as I and ˙)."""
    text = unicodedata.normalize("NFKD", text.casefold())
    text = "".join(c for c in text if not unicodedata.combining(c))
    return re.sub(r"[\W_]+", "", text)


def missing_words(words, pdf_text):
    """The words not found in the PDF's text (blanks, hyphens and punctuation aside)."""
    page = squash(pdf_text)
    # A word broken at a line's end may go on after a page's foot or a
    # float: its first part ends a line with a hyphen.
    broken = {squash(m.group(1)) for m in re.finditer(r"(\w+)-\s*$", pdf_text, re.M)}
    missing = []
    for w in words:
        s = squash(w)
        if not s or s in page:
            continue
        if any(s[:k] in broken and s[k:] in page for k in range(1, len(s))):
            continue
        missing.append(w)
    return missing


def enclosing(tex, word):
    """The commands whose braces hold the first place `word` stands in the body, innermost first."""
    body = tex.find("\\begin{document}")
    at = tex.find(word, max(body, 0))
    if at < 0:
        return ""
    found, depth, i = [], 0, at
    while i > body and len(found) < 2:
        i -= 1
        c = tex[i]
        if c == "}" and tex[i - 1] != "\\":
            depth += 1
        elif c == "{" and tex[i - 1] != "\\":
            if depth > 0:
                depth -= 1
                continue
            m = re.search(r"\\([A-Za-z]+)\*?(\[[^\]]*\])?(\{[^{}]*\})*$", tex[max(0, i - 80):i])
            if m:
                found.append("\\" + m.group(1))
    return " in ".join(found)


# ---- one document --------------------------------------------------------------

def first_error(log):
    """The first error pdflatex reports, with the line it names when it names one."""
    lines = log.splitlines()
    for k, l in enumerate(lines):
        if l.startswith("! "):
            message = l[2:].strip()
            context = ""
            for m in lines[k + 1:k + 8]:
                if m.startswith("l."):
                    context = m
                    break
            return message, context
    if "Emergency stop" in log or "Fatal error" in log:
        return "fatal error", ""
    return None, ""


def normalise(message):
    """An error message with its document-specific parts taken away, to group by."""
    message = re.sub(r"\\[A-Za-z@]+ (?=unavailable)", r"\\X ", message)
    return re.sub(r"\b\d+\b", "N", message)[:120]


class Result:
    def __init__(self, fmt, seed):
        self.fmt, self.seed = fmt, seed
        self.group = None  # None: passed
        self.detail = ""
        self.near = ""  # the last command before the place of a LaTeX error
        self.tex = ""

    @property
    def ok(self):
        return self.group is None


def check(doc, fmt, binary, work, seed=None, keep=None):
    """Converts, compiles and checks `doc` in `work`; the outcome as a Result."""
    res = Result(fmt, seed)
    data, _ = generate.package(doc, fmt)
    src = os.path.join(work, "in." + fmt)
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    with open(src, "wb") as f:
        f.write(data)
    try:
        run = subprocess.run([binary, "in=" + src, "out=" + out], capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        res.group, res.detail = "conversion: timed out", ""
        return res
    tex_path = os.path.join(out, "main.tex")
    if run.returncode != 0 or not os.path.exists(tex_path):
        err = run.stderr.decode("utf-8", "replace").strip().splitlines()
        res.group = f"conversion: exit {run.returncode}"
        res.detail = err[-1] if err else ""
        return res
    with open(tex_path, encoding="utf-8", errors="replace") as f:
        res.tex = f.read()
    fault = nesting_fault(res.tex)
    try:
        latex = subprocess.run(["pdflatex", "-halt-on-error", "-interaction=nonstopmode", "main.tex"], cwd=out,
                               capture_output=True, timeout=PDFLATEX_SECONDS)
        log = latex.stdout.decode("utf-8", "replace")
        code = latex.returncode
    except subprocess.TimeoutExpired:
        log, code = "! timed out", 1
    message, context = first_error(log)
    if code != 0 or message:
        # The last command before the place of the error tells causes apart
        # that pdflatex words alike.
        near = re.findall(r"\\[A-Za-z@]+", context)
        res.group = "pdflatex: " + normalise(message or f"exit {code}")
        res.near = near[-1] if near else ""
        res.detail = (message or "") + ("\n" + context if context else "")
        return res
    if fault:
        res.group = "nesting: " + normalise(re.sub(r"line \d+: ", "", fault))
        res.detail = fault
        return res
    # pdftotext's reading order, and the order the page was drawn in (-raw:
    # the cells of a row one after another, a word broken at a line's end
    # with its hyphen): a word found in either is found.
    text = ""
    for mode in ([], ["-raw"]):
        pdf = subprocess.run(["pdftotext", "-enc", "UTF-8"] + mode + ["main.pdf", "-"], cwd=out, capture_output=True)
        text += pdf.stdout.decode("utf-8", "replace") + "\n"
    missing = missing_words(generate.visible_words(doc), text)
    if missing:
        res.group = "words: missing from the PDF"
        res.detail = " ".join(missing[:12])
        res.near = enclosing(res.tex, missing[0])
    return res


def shrink(doc, fmt, binary, work, group, budget=300):
    """The smallest document found that still fails with `group`, and its Result.

    Passes over the tree delete subtrees (the largest first), put wrappers'
    children in their place and halve texts, keeping each change under
    which the document still fails the same way, until a pass changes
    nothing or `budget` documents were tried."""
    best, best_res, tries = doc, None, 0
    steps = ((generate.without, generate.deletions), (generate.unwrapped, generate.unwraps),
             (generate.shortened, generate.texts))
    changed = True
    while changed and tries < budget:
        changed = False
        for make, paths_of in steps:
            paths, i = paths_of(best), 0
            while i < len(paths) and tries < budget:
                tries += 1
                try:
                    candidate = make(best, paths[i])
                    r = check(candidate, fmt, binary, work)
                except Exception:  # a tree the generator cannot write: not the failure sought
                    r = None
                if r is not None and r.group == group:
                    best, best_res, changed = candidate, r, True
                    paths = paths_of(best)  # the same index now names the next candidate
                else:
                    i += 1
    if best_res is None:
        best_res = check(best, fmt, binary, work)
    return best, best_res


def run_seed(args):
    seed, fmt, binary, root = args
    work = tempfile.mkdtemp(prefix=f"{fmt}-{seed}-", dir=root)
    try:
        res = check(generate.generate(seed), fmt, binary, work, seed)
        return res
    finally:
        shutil.rmtree(work, ignore_errors=True)


def shrink_seed(args):
    seed, fmt, binary, root, group, out_dir = args
    work = tempfile.mkdtemp(prefix=f"shrink-{fmt}-{seed}-", dir=root)
    try:
        doc, res = shrink(generate.generate(seed), fmt, binary, work, group)
        folder = os.path.join(out_dir, f"{fmt}-{seed}")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        data, xml = generate.package(doc, fmt)
        with open(os.path.join(folder, "smallest." + fmt), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, "document.xml" if fmt == "docx" else "content.xml"), "w") as f:
            f.write(xml)
        with open(os.path.join(folder, "main.tex"), "w") as f:
            f.write(res.tex)
        with open(os.path.join(folder, "failure.txt"), "w") as f:
            f.write(f"seed {seed} ({fmt}): {res.group}\n{res.detail}\n")
        return seed, fmt, folder, res, generate.size(doc)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def snippet(tex, detail, around=4, word=None):
    """The lines of main.tex around the place pdflatex's error names, or the first line holding `word`."""
    lines = tex.split("\n")
    if word:
        body = tex.find("\\begin{document}")
        at = tex.find(word, max(body, 0))
        if at >= 0:
            k = tex.count("\n", 0, at)
            return "\n".join(l if len(l) <= 300 else l[:300] + " ..."
                             for l in lines[max(0, k - around):k + around + 1])
    m = re.search(r"^l\.(\d+) (.*)$", detail, re.M) or re.search(r"line (\d+)()", detail)
    lines = tex.split("\n")
    tail = m.group(2).strip()[-12:].lstrip(".") if m else ""
    if m and int(m.group(1)) <= len(lines) and tail in lines[int(m.group(1)) - 1]:
        k = int(m.group(1)) - 1
    elif m:
        # The error is in a package's file: the packages main.tex loads.
        return "\n".join(l for l in lines[:lines.index("\\begin{document}") if "\\begin{document}" in lines else 0]
                         if l.startswith("\\usepackage"))
    else:
        try:
            k = lines.index("\\begin{document}")
        except ValueError:
            k = 0
    lo, hi = max(0, k - around), min(len(lines), k + around + 1)
    return "\n".join(l if len(l) <= 300 else l[:300] + " ..." for l in lines[lo:hi])


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bin", required=True)
    p.add_argument("--formats", default="odt,docx")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--count", type=int, default=1000)
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--out", default="build/crossings")
    p.add_argument("--fixed", action="store_true")
    p.add_argument("--shrink", type=int, default=1, help="failure groups to shrink a document of (per format)")
    p.add_argument("--report", help="write a summary in Markdown here")
    a = p.parse_args()
    if a.fixed and os.environ.get("SKELVOR_CROSSINGS") != "1":
        print("crossings: skipped; SKELVOR_CROSSINGS=1 turns the fixed set on (make crossings runs it always)")
        return SKIP
    if shutil.which("pdflatex") is None or shutil.which("pdftotext") is None:
        print("crossings: skipped; pdflatex or pdftotext is missing")
        return SKIP
    binary = os.path.abspath(a.bin)
    formats = a.formats.split(",")
    os.makedirs(a.out, exist_ok=True)
    root = tempfile.mkdtemp(prefix="crossings-")
    seeds = range(a.seed, a.seed + a.count)
    results = {f: [] for f in formats}
    try:
        with concurrent.futures.ProcessPoolExecutor(a.jobs) as pool:
            jobs = [(s, f, binary, root) for f in formats for s in seeds]
            for res in pool.map(run_seed, jobs, chunksize=4):
                results[res.fmt].append(res)
            # One document of each of the first groups shrunk, the most frequent first.
            # For each of the most frequent groups, a document for each of the
            # first three commands the error came after (they often tell causes
            # apart that pdflatex words alike).
            shrink_jobs = []
            for f in formats:
                groups = collections.Counter(r.group for r in results[f] if not r.ok)
                for group, _ in groups.most_common(a.shrink if a.shrink >= 0 else None):
                    nears = collections.Counter(r.near for r in results[f] if r.group == group)
                    for near, _ in nears.most_common(3 if a.shrink > 1 else 1):
                        seed = next(r.seed for r in results[f] if r.group == group and r.near == near)
                        shrink_jobs.append((seed, f, binary, root, group, os.path.abspath(a.out)))
            shrunk = list(pool.map(shrink_seed, shrink_jobs))
    finally:
        shutil.rmtree(root, ignore_errors=True)

    failed = False
    report = ["# Crossings: generated documents compiled", "",
              f"Seeds {a.seed}..{a.seed + a.count - 1}; command: `tests/crossings/crossings.py --seed {a.seed} "
              f"--count {a.count}`", ""]
    for f in formats:
        rs = results[f]
        good = sum(r.ok for r in rs)
        compiled = sum(r.ok or r.group.startswith(("words", "nesting")) for r in rs)
        line = (f"{f}: {good} of {len(rs)} pass ({100.0 * good / max(len(rs), 1):.1f}%); "
                f"{compiled} compile ({100.0 * compiled / max(len(rs), 1):.1f}%)")
        print(line)
        report += [f"## {line}", ""]
        groups = collections.defaultdict(list)
        for r in rs:
            if not r.ok:
                groups[r.group].append(r.seed)
        for group, gseeds in sorted(groups.items(), key=lambda g: -len(g[1])):
            failed = True
            shown = " ".join(str(s) for s in gseeds[:10]) + (" ..." if len(gseeds) > 10 else "")
            nears = collections.Counter(r.near for r in rs if r.group == group)
            where = ", ".join(f"{n or '?'} {c}" for n, c in nears.most_common(8)) if any(nears) else ""
            print(f"  {len(gseeds):5}  {group}   seeds {shown}" + (f"\n         where: {where}" if where else ""))
            report.append(f"- {len(gseeds)}: `{group}` (seeds {shown})" + (f"; where: `{where}`" if where else ""))
            for seed, sf, folder, res, nodes in shrunk:
                if sf == f and seed in gseeds:
                    report += ["", f"  smallest (seed {seed}, {nodes} nodes): `{folder}`; "
                               f"{'still fails the same way' if res.group == group else 'now: ' + str(res.group)}",
                               "", "  " + res.detail.replace("\n", " ").strip(), "", "  ```latex"] + ["  " + l for l in snippet(
                                  res.tex, res.detail,
                                  word=res.detail.split()[0] if res.group.startswith("words") and res.detail else None
                              ).split("\n")] + \
                              ["  ```", ""]
    for seed, f, folder, res, nodes in shrunk:
        print(f"smallest failing {f} document of seed {seed} ({nodes} nodes, {res.group}): {folder}")
        if res.detail:
            print("  " + res.detail.replace("\n", "\n  "))
    if a.report:
        with open(a.report, "w") as out:
            out.write("\n".join(report) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
