#!/usr/bin/env python3
"""The crossings' own checks: the nesting check, the word check, the
generator's packages (well-formed, the same for the same seed) and the
shrinker's edits. No pdflatex needed."""

import io
import os
import sys
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crossings  # noqa: E402
import generate  # noqa: E402

DOC = "\\documentclass{report}\n\\newenvironment{x}{\\begin{center}}{\\end{center}}\n\\begin{document}\n"


class Nesting(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("a \\textbf{b {c}} \\{ \\} \\\\{d}", None),
            ("\\begin{itemize}\\item {a}\\end{itemize}", None),
            ("\\begin{verbatim}\n{ \\end{itemize}\n\\end{verbatim}", None),  # braces in verbatim need not balance
            ("\\verb|{| and \\verb*+}+", None),
            ("50\\% {a} % a comment { is no brace\n", None),
            ("\\beginL x\\endL {}", None),
            ("\\textbf{\\begin{table}}\\end{table}", "closing brace inside \\begin{table}"),
            ("\\begin{itemize}\\textit{\\end{itemize}}", "\\end{itemize} closes a brace"),
            ("\\begin{a}\\begin{b}\\end{a}\\end{b}", "\\end{a} closes \\begin{b}"),
            ("{a", "\\end{document} closes a brace"),
            ("a}", "closing brace inside \\begin{document}"),
        ]
        self.assertIn("never closed", crossings.nesting_fault("{a"))
        self.assertIn("nothing open", crossings.nesting_fault("a}"))
        for body, fault in cases:
            found = crossings.nesting_fault(DOC + body + "\n\\end{document}\n")
            if fault is None:
                self.assertIsNone(found, body)
            else:
                self.assertIsNotNone(found, body)
                self.assertIn(fault, found, body)


class Words(unittest.TestCase):
    def test_cases(self):
        page = "Café Ørsted İstanbul bor-\n1\nfootnote text\nwis ﬁnal a_b\n"
        self.assertEqual(crossings.missing_words(["café", "ørsted", "istanbul", "borwis", "final", "ab"], page), [])
        self.assertEqual(crossings.missing_words(["Łódź", "gone"], "Lodz"), ["Łódź", "gone"])

    def test_hidden_words_are_not_asked_for(self):
        doc = ["document", {}, [["paragraph", {"style": "normal"}, [
            ["text", {"script": "latin"}, ["shown"]], ["hidden", {}, [["text", {"script": "latin"}, ["secret"]]]],
            ["delete", {}, [["text", {"script": "latin"}, ["gone"]]]]]],
            ["paragraph", {"style": "hiddenpara"}, [["text", {"script": "latin"}, ["away"]]]]]]
        self.assertEqual(generate.visible_words(doc), ["shown"])


class Generator(unittest.TestCase):
    def test_packages_are_well_formed_and_repeatable(self):
        for seed in range(1, 41):
            doc = generate.generate(seed)
            self.assertEqual(doc, generate.generate(seed))
            for fmt in ("odt", "docx"):
                data, main = generate.package(doc, fmt)
                self.assertEqual(main, generate.package(doc, fmt)[1], (seed, fmt))
                with zipfile.ZipFile(io.BytesIO(data)) as z:
                    for name in z.namelist():
                        if name.endswith((".xml", ".rels")):
                            ET.fromstring(z.read(name))  # raises when not well-formed

    def test_every_edit_of_the_shrinker_can_be_written(self):
        doc = generate.generate(7)
        for make, paths in ((generate.without, generate.deletions(doc)), (generate.unwrapped, generate.unwraps(doc)),
                            (generate.shortened, generate.texts(doc))):
            for path in paths[:60]:
                smaller = make(doc, path)
                self.assertLess(generate.size(smaller) + len(" ".join(generate.visible_words(smaller))),
                                generate.size(doc) + len(" ".join(generate.visible_words(doc))) + 1)
                for fmt in ("odt", "docx"):
                    generate.package(smaller, fmt)


if __name__ == "__main__":
    unittest.main()
