#!/usr/bin/env python3
"""Builds src/latex/unicode_table.inc, the character map of the escaper.

Inputs:
  data/unicode.tsv         hand-maintained forms, one code point a line
  data/unicode-native.txt  code points that inputenc's utf8 reads as they stand
                           under the fixed preamble; written by --probe

Plain generation needs no TeX. With --check every text and math form of
unicode.tsv is compiled with pdflatex first; with --probe the native set is
derived again from the installed TeX (candidates are the code points declared
in the utf8 .dfu files and in utf8.def), then the forms are checked. Any form
that fails to compile stops the generator with the offending lines.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TSV = ROOT / "data" / "unicode.tsv"
NATIVE = ROOT / "data" / "unicode-native.txt"
OUTPUT = ROOT / "src" / "latex" / "unicode_table.inc"

# The preamble every generated main.tex starts with; the probes use it as is.
PREAMBLE = r"""\documentclass{report}

\usepackage[utf8]{inputenc}
\usepackage{graphicx}
\usepackage{float}
\usepackage{textcomp}
\usepackage[retainorgcmds]{IEEEtrantools}
\usepackage[english]{babel}

\begin{document}
"""

MARK = "@@SKELVOR-PROBE "
SPACER = "spacer-"
BATCH = 40          # well under TeX's 100 errors per run
RUN_TIMEOUT = 600   # seconds for one pdflatex run


class DataError(Exception):
    pass


# ---------------------------------------------------------------------------
# Data files


def parse_cp(field, where):
    m = re.fullmatch(r"U\+([0-9A-F]{4,6})", field)
    if not m:
        raise DataError(f"{where}: bad code point {field!r} (want U+XXXX, upper-case hex)")
    cp = int(m.group(1), 16)
    if cp <= 0x7F or cp > 0x10FFFF or 0xD800 <= cp <= 0xDFFF:
        raise DataError(f"{where}: {field} is ASCII, a surrogate or out of range")
    return cp


def parse_form(field, where):
    if field == "-":
        return None
    if field == '""':
        return ""
    if len(field) > 2 and field.startswith('"') and field.endswith('"'):
        field = field[1:-1]  # a quoted form stands for itself, "-" included
    if field == "":
        raise DataError(f'{where}: empty field; write "" for nothing or - for no form')
    if any(ord(c) < 0x20 or ord(c) > 0x7E for c in field):
        raise DataError(f"{where}: form {field!r} must be printable ASCII")
    if field.startswith(" ") or field.endswith(" "):
        raise DataError(f"{where}: form {field!r} has a leading or trailing blank; use {{ }}")
    return field


# A note holding this mark makes the line's form win over the native reading:
# inputenc sets some characters from the TS1 bitmap font or builds them from
# pieces, and PDF readers cannot read those back as the character.
OVER_NATIVE = "[over native]"


def read_tsv(path=TSV, over_native=None):
    """Returns {cp: (text, math)}; a fourth column starting with # is a note.
    Code points whose note holds OVER_NATIVE are added to `over_native`."""
    entries = {}
    last = 0
    for n, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        where = f"{path.name}:{n}"
        if not raw.strip() or raw.startswith("#"):
            continue
        fields = raw.split("\t")
        note = ""
        if len(fields) == 4 and fields[3].startswith("#"):
            note = fields[3]
            fields = fields[:3]
        if len(fields) != 3:
            raise DataError(f"{where}: want 3 tab-separated fields (and an optional # note), got {len(fields)}")
        cp = parse_cp(fields[0], where)
        if cp <= last:
            raise DataError(f"{where}: {fields[0]} is out of order or repeated")
        last = cp
        text = parse_form(fields[1], where)
        math = parse_form(fields[2], where)
        if text is None and math is None:
            raise DataError(f"{where}: {fields[0]} has neither a text nor a math form")
        entries[cp] = (text, math)
        if OVER_NATIVE in note and over_native is not None:
            over_native.add(cp)
    return entries


def read_native(path=NATIVE):
    native = set()
    for n, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if line:
            native.add(parse_cp(line.split()[0], f"{path.name}:{n}"))
    return native


def printable(cp):
    """The character itself when it is safe to show in a comment."""
    return unicodedata.category(chr(cp))[0] in "LNPS" and unicodedata.category(chr(cp)) != "Co"


def write_native(native, banner, path=NATIVE):
    lines = [
        "# Code points that inputenc's utf8 reads as they stand under the fixed",
        "# preamble of main.tex. Written by tools/gen_unicode.py --probe; do not edit.",
        f"# Probed with: {banner}",
    ]
    for cp in sorted(native):
        lines.append(f"U+{cp:04X}" + (f"  {chr(cp)}" if printable(cp) else ""))
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def c_string(form):
    if form is None:
        return "nullptr"
    return '"' + form.replace("\\", "\\\\").replace('"', '\\"') + '"'


def ranges(cps):
    out = []
    for cp in sorted(cps):
        if out and out[-1][1] == cp - 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def render_inc(native, entries):
    lines = [
        "// Generated by tools/gen_unicode.py from data/unicode.tsv and",
        "// data/unicode-native.txt. Do not edit; see tools/README-unicode.md.",
        "",
        "// Code points inputenc's utf8 reads as they stand, as sorted closed ranges.",
        "constexpr CodeRange kNativeRanges[] = {",
    ]
    for first, last in ranges(native):
        lines.append(f"    {{0x{first:04X}, 0x{last:04X}}},")
    lines += [
        "};",
        "",
        "// Forms by code point, sorted: {code point, {text, math}}.",
        "constexpr CodeForm kCodeForms[] = {",
    ]
    for cp in sorted(entries):
        text, math = entries[cp]
        note = f"  // {chr(cp)}" if printable(cp) else ""
        lines.append(f"    {{0x{cp:04X}, {{{c_string(text)}, {c_string(math)}}}}},{note}")
    lines += ["};", ""]
    return "\n".join(lines)


# ---------------------------------------------------------------------------
# Running pdflatex


def tex_banner():
    out = subprocess.run(["pdflatex", "--version"], capture_output=True, text=True, check=True)
    return out.stdout.splitlines()[0].strip()


def text_probe(s):
    """Uses `s` in text: plain, doubled, in the usual shapes, and after the
    expansion a moving argument (a heading, a caption) goes through."""
    parts = [f"x{{{s}}}{{{s}}}x"]
    for shape in (r"\itshape", r"\bfseries", r"\ttfamily", r"\sffamily", r"\scshape"):
        parts.append(f"{{{shape} x{{{s}}}x}}")
    parts.append(f"{{\\protected@edef\\@tempa{{x{{{s}}}x}}\\@tempa}}")
    return " ".join(parts)


def math_probe(s):
    """Uses `s` in math: inline, twice in a row, in a subscript, and through
    \\ensuremath in text."""
    return f"$a {s} {s} b$ $x_{{{s}}}$ x\\ensuremath{{{s}}}x {{\\bfseries x\\ensuremath{{{s}}}x}}"


def run_batch(items, workdir):
    """Compiles one document with the given (key, body) items.

    Returns (reached, failed, clean): the keys whose marker was written, the
    keys followed by an error or a lost character before the next marker, and
    whether the whole log was free of both."""
    body = ["\\makeatletter", "\\tracinglostchars=1"]
    for key, tex in items:
        body.append(f"\\typeout{{{MARK}{key}}}")
        body.append(f"\\noindent {tex}\\par\\clearpage")
    body.append("\\end{document}")
    src = Path(workdir) / "probe.tex"
    src.write_text(PREAMBLE + "\n".join(body) + "\n", encoding="utf-8")
    for stale in ("probe.aux", "probe.log"):
        (Path(workdir) / stale).unlink(missing_ok=True)
    try:
        subprocess.run(
            ["pdflatex", "-interaction=nonstopmode", "-no-shell-escape", "probe.tex"],
            cwd=workdir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise DataError(f"pdflatex timed out on a probe in {workdir}")
    log = (Path(workdir) / "probe.log").read_text(encoding="latin-1")
    reached, failed = set(), set()
    current, clean = None, True
    for line in log.splitlines():
        if line.startswith(MARK):
            current = line[len(MARK):].strip()
            reached.add(current)
        elif line.startswith("!") or line.startswith("Missing character:") or "invalid in math mode" in line:
            clean = False
            if current is None:
                raise DataError("pdflatex fails before the first probe; is the TeX installation complete?\n"
                                + log[-3000:])
            failed.add(current)
    return reached, failed, clean


class Prober:
    def __init__(self):
        if not shutil.which("pdflatex"):
            raise DataError("pdflatex is not on PATH")
        self.tmp = tempfile.TemporaryDirectory(prefix="gen_unicode.")
        self.workers = max(1, os.cpu_count() or 1)
        self.runs = 0

    def _dirs(self, n):
        out = []
        for i in range(n):
            self.runs += 1
            d = Path(self.tmp.name) / f"run{self.runs}"
            d.mkdir()
            out.append(d)
        return out

    def _parallel(self, groups):
        dirs = self._dirs(len(groups))
        with concurrent.futures.ThreadPoolExecutor(self.workers) as pool:
            return list(pool.map(run_batch, groups, dirs))

    def _failing_alone(self, items):
        results = self._parallel([[item] for item in items])
        return {item[0] for item, (_, failed, clean) in zip(items, results) if failed or not clean}

    def _bisect(self, items):
        """Keys among `items` that break a document holding all of them."""
        if not items:
            return set()
        _, _, clean = self._parallel([items])[0]
        if clean:
            return set()
        if len(items) == 1:
            return {items[0][0]}
        half = len(items) // 2
        return self._bisect(items[:half]) | self._bisect(items[half:])

    def _attribute(self, items):
        """Keys of the items followed by an error, in batches. Each item comes
        after a harmless spacer, so an error that an item reports late lands on
        the spacer rather than on the next item."""
        suspects = set()
        pending = list(items)
        while pending:
            groups = [pending[i:i + BATCH] for i in range(0, len(pending), BATCH)]
            pending = []
            spaced = [[pair for k, tex in group for pair in ((f"{SPACER}{k}", "x"), (k, tex))] for group in groups]
            for group, (reached, failed, _) in zip(groups, self._parallel(spaced)):
                suspects |= {k for k in failed if not k.startswith(SPACER)}
                unreached = [item for item in group if item[0] not in reached]
                if len(unreached) == len(group):
                    raise DataError(f"pdflatex stopped before probing {group[0][0]}")
                pending += unreached
        return suspects

    def failing(self, items):
        """Keys of the (key, body) items that do not compile cleanly."""
        by_key = dict(items)
        suspects = self._attribute(items)
        # Judge the suspects again among other neighbours; one that fails only
        # once is judged alone. Then everything kept must compile together.
        again = self._attribute([(k, by_key[k]) for k in sorted(suspects, reverse=True)])
        bad = (suspects & again) | self._failing_alone([(k, by_key[k]) for k in sorted(suspects - again)])
        kept = [item for item in items if item[0] not in bad]
        return bad | self._bisect(kept)


def declared_code_points():
    """Code points given a definition by utf8.def or any of the utf8 .dfu files."""
    utf8def = subprocess.run(["kpsewhich", "utf8.def"], capture_output=True, text=True).stdout.strip()
    if not utf8def:
        raise DataError("kpsewhich cannot find utf8.def")
    files = [Path(utf8def)] + sorted(Path(utf8def).parent.glob("*.dfu"))
    found = set()
    for f in files:
        for m in re.finditer(r"\\DeclareUnicodeCharacter\{([0-9A-Fa-f]+)\}", f.read_text(encoding="latin-1")):
            found.add(int(m.group(1), 16))
    return {cp for cp in found if cp > 0x7F}, [f.name for f in files]


def probe_native(prober, entries):
    declared, files = declared_code_points()
    # Latin-1 and the mapped code points too: anything not declared should fail,
    # and the probe says so rather than assuming it.
    candidates = sorted(declared | set(range(0xA0, 0x100)) | set(entries))
    print(f"probing {len(candidates)} code points declared in {', '.join(files)} "
          f"or mapped in {TSV.name}", file=sys.stderr)
    items = [(f"U+{cp:04X}", text_probe(chr(cp))) for cp in candidates]
    bad = prober.failing(items)
    native = {cp for cp in candidates if f"U+{cp:04X}" not in bad}
    print(f"{len(native)} native, {len(candidates) - len(native)} rejected", file=sys.stderr)
    return native


def check_forms(prober, entries):
    items = []
    for cp, (text, math) in sorted(entries.items()):
        if text:
            items.append((f"text-U+{cp:04X}", text_probe(text)))
        if math:
            items.append((f"math-U+{cp:04X}", math_probe(math)))
    print(f"compiling {len(items)} forms", file=sys.stderr)
    bad = prober.failing(items)
    if bad:
        lines = []
        for key in sorted(bad):
            kind, cp = key.split("-", 1)
            text, math = entries[int(cp[2:], 16)]
            form = text if kind == "text" else math
            lines.append(f"  {cp} {kind} form {form}")
        raise DataError(f"{len(bad)} forms of {TSV.name} do not compile under the preamble:\n"
                        + "\n".join(lines))


# ---------------------------------------------------------------------------


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compile every form of unicode.tsv with pdflatex")
    ap.add_argument("--probe", action="store_true",
                    help="derive data/unicode-native.txt again with pdflatex (implies --check)")
    ap.add_argument("--output", type=Path, default=OUTPUT, help=f"where to write (default {OUTPUT.relative_to(ROOT)})")
    args = ap.parse_args(argv)
    try:
        over_native = set()
        entries = read_tsv(over_native=over_native)
        if args.probe or args.check:
            prober = Prober()
            if args.probe:
                native = probe_native(prober, entries)
                write_native(native, tex_banner())
            check_forms(prober, entries)
            print(f"{prober.runs} pdflatex runs", file=sys.stderr)
        native = read_native() - over_native
        args.output.write_text(render_inc(native, entries), encoding="utf-8")
        print(f"wrote {args.output}: {len(native)} native code points in {len(ranges(native))} ranges, "
              f"{len(entries)} entries", file=sys.stderr)
    except DataError as e:
        print(f"gen_unicode: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
