#!/usr/bin/env python3
"""Compiles every example of tests/odt/fragments.txt.

fragments_test.cpp checks the LaTeX each fragment gives; this converts each
fragment as a whole package with the real program (its own settings given
as arguments) and compiles main.tex with pdflatex -halt-on-error, and checks
that its braces and environments nest. Prints every example that fails
with its first LaTeX error.

  compile_fragments.py --bin build/skelvor [--table tests/odt/fragments.txt] [--jobs J]
"""

import argparse
import concurrent.futures
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crossings  # noqa: E402
import generate  # noqa: E402

SKIP = 77


def load(path):
    """The examples: name, line, styles, body and settings, as fragments_test.cpp reads them."""
    examples, part = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("### "):
                examples.append({"name": line[4:], "line": number, "styles": "", "body": "", "settings": []})
                part = "body"
            elif not examples:
                continue
            elif part == "body" and line.startswith("styles: "):
                examples[-1]["styles"] += line[8:]
            elif part == "body" and line.startswith("set: "):
                examples[-1]["settings"] += line[5:].split()
            elif line == "---":
                part = "expected"
            elif line == "===":
                part = None
            elif part == "body":
                examples[-1]["body"] += line
    return examples


def content_xml(body, styles):
    # The declarations of tests/support/package.cpp's content_xml.
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document-content ' + generate.ODT_NS + '>'
            f'<office:automatic-styles>{styles}</office:automatic-styles>'
            f'<office:body><office:text>{body}</office:text></office:body></office:document-content>')


def run(args):
    example, binary, root = args
    work = tempfile.mkdtemp(dir=root)
    try:
        src = os.path.join(work, "f.odt")
        out = os.path.join(work, "out")
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
            z.writestr("content.xml", content_xml(example["body"], example["styles"]), zipfile.ZIP_DEFLATED)
            z.writestr("Pictures/p.png", generate.tiny_png())
        with open(src, "wb") as f:
            f.write(buf.getvalue())
        conv = subprocess.run([binary, "in=" + src, "out=" + out] + example["settings"], capture_output=True,
                              timeout=120)
        tex_path = os.path.join(out, "main.tex")
        if not os.path.exists(tex_path):
            return example, f"conversion: exit {conv.returncode}", ""
        with open(tex_path, encoding="utf-8", errors="replace") as f:
            tex = f.read()
        latex = subprocess.run(["pdflatex", "-halt-on-error", "-interaction=nonstopmode", "main.tex"], cwd=out,
                               capture_output=True, timeout=crossings.PDFLATEX_SECONDS)
        message, context = crossings.first_error(latex.stdout.decode("utf-8", "replace"))
        if latex.returncode != 0 or message:
            return example, f"pdflatex: {message or latex.returncode} {context}", crossings.snippet(tex, context, 2)
        fault = crossings.nesting_fault(tex)
        if fault:
            return example, "nesting: " + fault, crossings.snippet(tex, fault, 2)
        return example, None, ""
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bin", required=True)
    p.add_argument("--table", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "odt",
                                                   "fragments.txt"))
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    a = p.parse_args()
    if os.environ.get("SKELVOR_SKIP_PDFLATEX") or shutil.which("pdflatex") is None:
        print("compile_fragments: skipped; pdflatex is missing or SKELVOR_SKIP_PDFLATEX is set")
        return SKIP
    examples = load(a.table)
    root = tempfile.mkdtemp(prefix="fragments-")
    failures = []
    try:
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            for example, fault, near in pool.map(run, [(e, os.path.abspath(a.bin), root) for e in examples]):
                if fault:
                    failures.append((example, fault, near))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for example, fault, near in failures:
        print(f"{a.table}:{example['line']}: {example['name']}: {fault}")
        if near:
            print("    " + near.replace("\n", "\n    "))
    print(f"{len(examples) - len(failures)} of {len(examples)} examples compile")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
