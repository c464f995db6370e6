#!/usr/bin/env python3
"""Counts the web and mail link targets of documents that reach main.tex.

usage: tools/link-targets.py BINARY DOC_OR_FOLDER...

Converts each .odt/.ott/.docx package with BINARY (run as `BINARY in=DOC
out=DIR`, in a temporary folder) and reads its main.tex. A target is a link's address with a
scheme of http, https, ftp or mailto, from OpenDocument text:a elements
(content.xml, outside annotations, tracked changes and hidden sections) and from Word
w:hyperlink elements and HYPERLINK fields (main part, footnotes, endnotes;
deleted text left out). main.tex's \\href and \\url arguments are read
with TeX's escapes removed; both sides are compared percent-decoded.
Prints the documents that lose a target, then the totals.
"""
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
XLINK = "{http://www.w3.org/1999/xlink}href"
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
SCHEMES = ("http:", "https:", "ftp:", "mailto:")


def wanted(target):
    return target.lower().startswith(SCHEMES)


def odt_targets(z):
    targets = []
    root = ET.fromstring(z.read("content.xml"))
    skip = {OFFICE + "annotation", TEXT + "tracked-changes"}

    def walk(e):
        if e.tag in skip or (e.tag == TEXT + "section" and e.get(TEXT + "display") == "none"):
            return
        if e.tag == TEXT + "a" and wanted(e.get(XLINK, "")):
            targets.append(e.get(XLINK))
        for c in e:
            walk(c)

    walk(root)
    return targets


def hyperlink_field(instr):
    words = re.findall(r'"((?:[^"\\]|\\.)*)"|(\S+)', instr)
    words = [(q.replace("\\\\", "\\").replace('\\"', '"') if q else b, bool(q)) for q, b in words]
    if not words or words[0][0] != "HYPERLINK":
        return None
    i = 1
    address, bookmark = "", ""
    while i < len(words):
        w, quoted = words[i]
        if w in ("\\l",) and i + 1 < len(words):
            bookmark = words[i + 1][0]
            i += 1
        elif w in ("\\o", "\\t") and i + 1 < len(words):
            i += 1
        elif (quoted or not w.startswith("\\")) and not address:
            address = w
        i += 1
    if not address:
        return None
    return address + ("#" + bookmark if bookmark else "")


def docx_part_targets(z, part):
    folder, name = os.path.split(part)
    rels = {}
    try:
        for r in ET.fromstring(z.read(f"{folder}/_rels/{name}.rels")):
            if r.get("TargetMode") == "External":
                rels[r.get("Id")] = r.get("Target")
    except KeyError:
        pass
    targets = []
    root = ET.fromstring(z.read(part))
    instr = [None]  # a complex field's instruction so far

    def walk(e, deleted):
        if e.tag in (W + "del", W + "moveFrom"):
            deleted = True
        if e.tag == W + "hyperlink" and not deleted:
            t = rels.get(e.get(R + "id"))
            if t is not None:
                anchor = e.get(W + "anchor")
                if anchor:
                    t += "#" + anchor
                if wanted(t):
                    targets.append(t)
        elif e.tag == W + "fldSimple" and not deleted:
            t = hyperlink_field(e.get(W + "instr", "").strip())
            if t and wanted(t):
                targets.append(t)
        elif e.tag == W + "fldChar":
            kind = e.get(W + "fldCharType")
            if kind == "begin":
                instr[0] = ""
            elif kind == "separate" and instr[0] is not None:
                t = hyperlink_field(instr[0].strip())
                if t and wanted(t) and not deleted:
                    targets.append(t)
                instr[0] = None
        elif e.tag == W + "instrText" and instr[0] is not None:
            instr[0] += e.text or ""
        for c in e:
            walk(c, deleted)

    walk(root, False)
    return targets


def docx_targets(z):
    names = set(z.namelist())
    main = "word/document.xml"
    try:
        for r in ET.fromstring(z.read("_rels/.rels")):
            if r.get("Type", "").endswith("/officeDocument"):
                main = r.get("Target").lstrip("/")
    except KeyError:
        pass
    targets = docx_part_targets(z, main)
    for part in ("word/footnotes.xml", "word/endnotes.xml"):
        if part in names:
            targets += docx_part_targets(z, part)
    return targets


def tex_arguments(tex):
    found = []
    for m in re.finditer(r"\\(?:href|url)\{", tex):
        i, depth, start = m.end(), 1, m.end()
        while i < len(tex) and depth:
            if tex[i] == "\\":
                i += 2
                continue
            depth += {"{": 1, "}": -1}.get(tex[i], 0)
            i += 1
        arg = tex[start:i - 1]
        arg = re.sub(r"\\([#%&\\])", r"\1", arg)
        found.append(urllib.parse.unquote(arg))
    return found


def documents(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, files in sorted(os.walk(path)):
                for name in sorted(files):
                    if name.endswith((".odt", ".ott", ".docx")):
                        yield os.path.join(folder, name)
        else:
            yield path


def converted(binary, doc, work):
    out = os.path.join(work, "out")
    subprocess.run(["rm", "-rf", out])
    subprocess.run([binary, "in=" + doc, "out=" + out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)
    try:
        return open(os.path.join(out, "main.tex"), encoding="utf-8", errors="replace").read()
    except OSError:
        return ""


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary = sys.argv[1]
    work = tempfile.mkdtemp(prefix="link-targets-")
    total = kept = with_links = 0
    for doc in documents(sys.argv[2:]):
        try:
            with zipfile.ZipFile(doc) as z:
                targets = odt_targets(z) if "content.xml" in z.namelist() else docx_targets(z)
        except Exception as e:  # a broken package: the converter's tests cover it
            print(f"?? {doc}: {e}")
            continue
        if not targets:
            continue
        with_links += 1
        tex = converted(binary, doc, work)
        present = set(tex_arguments(tex))
        lost = [t for t in targets if urllib.parse.unquote(t) not in present]
        total += len(targets)
        kept += len(targets) - len(lost)
        if lost:
            print(f"{doc}: {len(lost)} of {len(targets)} lost, e.g. {lost[:3]}")
    subprocess.run(["rm", "-rf", work])
    print(f"{kept} of {total} link targets in main.tex, over {with_links} documents with links")


if __name__ == "__main__":
    main()
