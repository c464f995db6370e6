"""Random documents that nest the constructs the readers understand.

A document is a tree of nodes, the same for both input formats: a node is
a list [kind, props, children]. `generate(seed)` builds one; `odt_package`
and `docx_package` write it as a package; `visible_words` gives the words
a reader of the PDF must find. The shrinker deletes subtrees (see
`deletions`), so every renderer copes with any node left without its
children: an empty list, a table without rows, a cell without blocks.
"""

import io
import os
import random
import struct
import zipfile
import zlib
from xml.sax.saxutils import escape

# ---- words ---------------------------------------------------------------------

SYLLABLES = ["ka", "vo", "ren", "mi", "sul", "ta", "bor", "le", "quin", "da", "fe", "gro", "pa", "wis", "zu",
             "hel", "mon", "tri", "ve", "nok", "sa", "jun", "ple", "cor", "ax"]
# Words with letters T1 or the escaper must handle.
ACCENTED = ["café", "naïve", "façade", "über", "Straße", "mañana", "élève", "smörgås", "Ærø", "Łódź", "žluť",
            "crème", "Ørsted", "São", "İstanbul", "Tiếng", "Việt"]
SCRIPTS = {
    "cyrillic": ["Привет", "мир", "документ", "таблица", "Съешь", "ещё"],
    "greek": ["Καλημέρα", "κόσμος", "λόγος", "θάλασσα"],
    "arabic": ["مرحبا", "العالم", "كتاب", "شمس"],
    "persian": ["می\u200cخواهم", "کتاب\u200cها", "فارسی", "نمی\u200cدانم"],
    "hebrew": ["שלום", "עולם", "ספר"],
    "cjk": ["中文", "你好世界", "汉字", "表格"],
}
# What a script's stretch is marked with, when marked: a language and country.
LANGUAGES = {"latin": ("de", "DE"), "cyrillic": ("ru", "RU"), "greek": ("el", "GR"), "arabic": ("ar", "SA"),
             "persian": ("fa", "IR"), "hebrew": ("he", "IL"), "cjk": ("zh", "CN")}
OTHER_LANGUAGES = [("fr", "FR"), ("en", "GB"), ("es", "ES"), ("it", "IT"), ("pl", "PL"), ("vi", "VN")]
# Text the escaper must not write as it stands.
SPECIALS = ['"quoted"', "'single'", "~", "^", "_", "\\", "{", "}", "#", "$", "%", "&", "«Navn»", "„so“",
            "--", "---", "``", "<", ">", "|", "[", "]", "\\new", "C:\\table", "a~b", "x^2", "a_b", "{}",
            "\u00a0", "…", "–", "—", "€", "©", "½", "±"]

SYMBOLS = {"F061": "α", "F062": "β", "F0B1": "±", "F0AE": "→"}
SPAN_PROPS = ["bold", "italic", "underline", "strike", "smallcaps", "language", "highlight", "size", "mono",
              "color", "super", "sub"]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.seed = seed
        self.count = 0
        self.bookmarks = []
        self.sequences = []  # (name, kind) of caption numbers
        self.marks = []
        # Most documents hold one or two scripts beside Latin; a few hold more.
        others = list(SCRIPTS)
        self.scripts = self.r.sample(others, self.r.choice([0, 1, 1, 1, 2, 2, 3]))

    def chance(self, p):
        return self.r.random() < p

    def word(self):
        n = self.r.randint(2, 3)
        return "".join(self.r.choice(SYLLABLES) for _ in range(n))

    def name(self, prefix):
        self.count += 1
        return f"{prefix}{self.count}"

    # ---- inline -------------------------------------------------------------

    def text(self):
        r = self.r.random()
        if r < 0.45:
            return ["text", {"script": "latin"}, [" ".join(self.word() for _ in range(self.r.randint(1, 4)))]]
        if r < 0.6:
            return ["text", {"script": "latin"}, [" ".join(self.r.choice(ACCENTED) for _ in range(self.r.randint(1, 3)))]]
        if r < 0.8 and self.scripts:
            script = self.r.choice(self.scripts)
            return ["text", {"script": script},
                    [" ".join(self.r.choice(SCRIPTS[script]) for _ in range(self.r.randint(1, 3)))]]
        if r < 0.8:
            return ["text", {"script": "latin"}, [" ".join(self.word() for _ in range(self.r.randint(1, 4)))]]
        return ["text", {"script": "special"}, [" ".join(self.r.choice(SPECIALS) for _ in range(self.r.randint(1, 3)))]]

    def span_props(self):
        props = {}
        for p in self.r.sample(SPAN_PROPS, self.r.randint(1, 3)):
            if p == "language":
                if self.chance(0.6):
                    props[p] = LANGUAGES[self.r.choice(["latin"] + self.scripts)]
                else:
                    props[p] = self.r.choice(OTHER_LANGUAGES)
            elif p == "size":
                props[p] = self.r.choice([7, 9, 16, 20])
            elif p == "color":
                props[p] = self.r.choice(["C00000", "0070C0", "00B050"])
            elif p in ("super", "sub"):
                props.pop("super", None)
                props.pop("sub", None)
                props[p] = True
            else:
                props[p] = True
        return props

    def inline(self, ctx, depth):
        """One inline node. `ctx` holds what encloses it: 'link', 'note', 'frame', 'cell', 'heading', 'code'."""
        r = self.r.random()
        if depth <= 0 or r < 0.35:
            return self.text()
        choices = ["span"] * 8 + ["break", "tab", "bookmark", "reference", "field", "hidden", "formula", "symbol",
                                  "comment", "mark"]
        if "link" not in ctx:
            choices += ["link"] * 3
        if "note" not in ctx:
            choices += ["note"] * 3
        if "frame" not in ctx or depth > 2:
            choices += ["frame", "picture"]
        else:
            choices += ["picture"]
        choices += ["control", "insert", "delete", "move", "placeholder", "spaces", "hyphen"]
        kind = self.r.choice(choices)
        if kind == "span":
            return ["span", self.span_props(), self.inlines(ctx, depth - 1)]
        if kind == "break":
            return ["break", {"type": self.r.choice(["line", "line", "page"])}, []]
        if kind == "tab":
            return ["tab", {}, []]
        if kind == "bookmark":
            name = self.name("mark")
            self.bookmarks.append(name)
            return ["bookmark", {"name": name, "around": self.chance(0.5)}, [self.text()]]
        if kind == "reference":
            targets = self.bookmarks + [s[0] for s in self.sequences] + self.marks
            if not targets:
                return self.text()
            target = self.r.choice(targets)
            return ["reference", {"target": target, "sequence": target.startswith("ref") and not target.startswith("refmark"),
                                  "mark": target.startswith("refmark"),
                                  "format": self.r.choice(["page", "text", "number", "value"])}, []]
        if kind == "field":
            return ["field", {"type": self.r.choice(["page", "date", "author", "title"]),
                              "complex": self.chance(0.5)}, []]
        if kind == "hidden":
            return ["hidden", {"element": self.chance(0.3)}, [self.text()]]
        if kind == "symbol":
            return ["symbol", {"char": self.r.choice(["F061", "F062", "F0B1", "F0AE"])}, []]
        if kind == "comment":
            return ["comment", {}, [self.text()]]
        if kind == "mark":
            name = self.name("refmark")
            self.marks.append(name)
            return ["mark", {"name": name}, [self.text()]]
        if kind == "formula":
            return ["formula", {"display": False}, [self.formula(2)]]
        if kind == "link":
            internal = self.bookmarks and self.chance(0.3)
            url = ("#" + self.r.choice(self.bookmarks)) if internal else self.r.choice(
                ["http://example.com/a_b?x=1&y=2#top", "https://example.org/%7Euser/", "mailto:a@example.com",
                 "http://example.com/{x}~y"])
            return ["link", {"url": url, "field": self.chance(0.25)}, self.inlines(ctx | {"link"}, depth - 1)]
        if kind == "note":
            blocks = [self.paragraph(ctx | {"note"}, depth - 1) for _ in range(self.r.randint(1, 2))]
            if self.chance(0.2):
                blocks.append(self.list_block(ctx | {"note"}, depth - 1))
            return ["note", {"end": self.chance(0.25)}, blocks]
        if kind == "frame":
            return ["frame", {"as_char": self.chance(0.3)}, self.blocks(ctx | {"frame"}, depth - 1, 1, 3)]
        if kind == "picture":
            return ["picture", {"as_char": self.chance(0.7)}, []]
        if kind == "control":
            return ["control", {}, self.inlines(ctx, depth - 1)]
        if kind == "move":
            return ["move", {}, [self.text()]]
        if kind == "placeholder":
            return ["placeholder", {}, [["text", {"script": "latin"}, [self.word()]]]]
        if kind == "spaces":
            return ["spaces", {"count": self.r.randint(2, 5)}, []]
        if kind == "hyphen":
            return ["hyphen", {}, [["text", {"script": "latin"}, [self.word()]], ["text", {"script": "latin"}, [self.word()]]]]
        if kind == "insert":
            return ["insert", {}, self.inlines(ctx, depth - 1)]
        return ["delete", {}, [self.text()]]

    def inlines(self, ctx, depth, low=1, high=4):
        return [self.inline(ctx, depth) for _ in range(self.r.randint(low, high))]

    def formula(self, depth):
        r = self.r.random()
        if depth <= 0 or r < 0.3:
            return self.r.choice([["mi", {}, ["x"]], ["mn", {}, ["2"]], ["mo", {}, ["+"]], ["mi", {}, ["α"]],
                                  ["mo", {}, ["{"]], ["mo", {}, ["<"]], ["mo", {}, ["%"]], ["mo", {}, ["&"]],
                                  ["mo", {}, ["#"]], ["mtext", {}, ["if " + self.word()]], ["mi", {}, ["_"]]])
        kind = self.r.choice(["row", "sup", "sub", "frac", "sqrt"])
        n = {"row": self.r.randint(2, 4), "sqrt": 1}.get(kind, 2)
        return [kind, {}, [self.formula(depth - 1) for _ in range(n)]]

    # ---- blocks -------------------------------------------------------------

    def paragraph(self, ctx, depth):
        r = self.r.random()
        if r < 0.55:
            style = "normal"
        else:
            style = self.r.choice(["code", "center", "right", "justify", "title", "pagebreak", "caption", "rtl",
                                   "dropcap", "hiddenpara"])
        if style == "dropcap":
            return ["paragraph", {"style": style}, [["text", {"script": "latin"}, [self.word().capitalize()]]]
                    + self.inlines(ctx, depth)]
        if style == "code":
            return ["paragraph", {"style": "code"}, self.inlines(ctx | {"code"}, min(depth, 1), 1, 3)]
        return ["paragraph", {"style": style}, self.inlines(ctx, depth)]

    def heading(self, ctx, depth):
        return ["heading", {"level": self.r.randint(1, 4)}, self.inlines(ctx | {"heading"}, min(depth, 2), 1, 3)]

    def list_block(self, ctx, depth):
        items = []
        for _ in range(self.r.randint(1, 3)):
            blocks = [self.paragraph(ctx, depth - 1)]
            if depth > 1 and self.chance(0.3):
                blocks.append(self.list_block(ctx, depth - 1))
            if depth > 1 and self.chance(0.1):
                blocks.append(self.block(ctx | {"item"}, depth - 1))
            items.append(["item", {"header": self.chance(0.1)}, blocks])
        return ["list", {"numbered": self.chance(0.5), "labels": self.r.choice(["plain", "plain", "paren", "none"])},
                items]

    def table(self, ctx, depth):
        columns = self.r.randint(1, 4)
        rows = []
        for _ in range(self.r.randint(1, 3)):
            cells, used = [], 0
            while used < columns:
                span = 1
                if columns - used > 1 and self.chance(0.2):
                    span = self.r.randint(2, columns - used)
                content = [self.paragraph(ctx | {"cell"}, depth - 1)]
                if depth > 1 and self.chance(0.25):
                    content.append(self.r.choice([self.list_block, self.table, self.paragraph])(ctx | {"cell"}, depth - 1))
                cells.append(["cell", {"span": span, "merge_down": self.chance(0.1), "borders": self.chance(0.5)},
                              content])
                used += span
            rows.append(["row", {}, cells])
        caption = None
        if self.chance(0.4):
            name = self.name("refTable")
            self.sequences.append((name, "Table"))
            caption = ["caption", {"kind": "Table", "name": name, "above": self.chance(0.5)}, self.inlines(ctx, 1, 1, 2)]
        node = ["table", {"borders": self.chance(0.5), "header": len(rows) > 1 and self.chance(0.3)}, rows]
        if caption:
            node[2] = rows + [caption]
        return node

    def figure(self, ctx, depth):
        name = self.name("refIllustration")
        self.sequences.append((name, "Figure"))
        return ["figure", {"name": name}, self.inlines(ctx | {"frame"}, min(depth, 1), 1, 2)]

    def block(self, ctx, depth):
        r = self.r.random()
        if depth <= 0 or r < 0.45:
            return self.paragraph(ctx, depth)
        kind = self.r.choice(["heading", "list", "list", "table", "table", "section", "figure", "display",
                              "codeblock", "hiddenblock", "contents"])
        if kind == "hiddenblock":
            return ["section", {"hidden": True}, [self.paragraph(ctx, 0)]]
        if kind == "contents":
            return ["contents", {"kind": self.r.choice(["contents", "figures", "tables"])}, []]
        if kind == "heading":
            return self.heading(ctx, depth)
        if kind == "list":
            return self.list_block(ctx, depth)
        if kind == "table":
            return self.table(ctx, depth)
        if kind == "section":
            return ["section", {}, self.blocks(ctx, depth - 1, 1, 3)]
        if kind == "figure":
            return self.figure(ctx, depth)
        if kind == "display":
            return ["paragraph", {"style": "normal"}, [["formula", {"display": True}, [self.formula(3)]]]]
        return ["section", {"plain": True},
                [["paragraph", {"style": "code"}, self.inlines(ctx | {"code"}, 1, 1, 2)]
                 for _ in range(self.r.randint(2, 3))]]

    def blocks(self, ctx, depth, low, high):
        return [self.block(ctx, depth) for _ in range(self.r.randint(low, high))]


def generate(seed):
    g = Gen(seed)
    return ["document", {}, g.blocks(frozenset(), 4, 4, 9)]


# ---- what the PDF must show ----------------------------------------------------

# Scripts whose words pdftotext gives back from the fonts LaTeX uses.
CHECKED_SCRIPTS = set(os.environ.get("CROSSINGS_SCRIPTS", "latin,cyrillic").split(","))


def visible_words(node, out=None, hidden=False):
    """The words of text a reader sees, in scripts whose PDF text can be read back."""
    if out is None:
        out = []
    kind, props, children = node
    if kind in ("hidden", "delete", "formula", "field", "reference", "comment", "contents", "placeholder") or \
            props.get("hidden") or props.get("style") == "hiddenpara":
        hidden = True
    if kind == "text":
        if not hidden and props["script"] in CHECKED_SCRIPTS:
            for w in children[0].split():
                if any(c.isalpha() for c in w):
                    out.append(w)
        return out
    for child in children:
        if isinstance(child, list):
            visible_words(child, out, hidden)
    return out


def size(node):
    return 1 + sum(size(c) for c in node[2] if isinstance(c, list))


def deletions(node):
    """Paths of the nodes one may delete, larger subtrees first."""
    found = []

    def walk(n, path):
        for i, child in enumerate(n[2]):
            if isinstance(child, list):
                found.append((size(child), path + (i,)))
                walk(child, path + (i,))
    walk(node, ())
    found.sort(key=lambda f: -f[0])
    return [p for _, p in found]


def without(node, path):
    kind, props, children = node
    i = path[0]
    if len(path) == 1:
        return [kind, props, children[:i] + children[i + 1:]]
    return [kind, props, children[:i] + [without(children[i], path[1:])] + children[i + 1:]]


def texts(node, path=()):
    """Paths of text nodes of more than one word."""
    found = []
    for i, child in enumerate(node[2]):
        if isinstance(child, list):
            if child[0] == "text" and len(child[2][0].split()) > 1:
                found.append(path + (i,))
            found.extend(texts(child, path + (i,)))
    return found


def shortened(node, path):
    """The tree with the text at `path` cut to its first half of words."""
    kind, props, children = node
    i = path[0]
    if len(path) == 1:
        words = children[i][2][0].split()
        short = ["text", children[i][1], [" ".join(words[:len(words) // 2])]]
        return [kind, props, children[:i] + [short] + children[i + 1:]]
    return [kind, props, children[:i] + [shortened(children[i], path[1:])] + children[i + 1:]]


def unwrapped(node, path):
    """The tree with the node at `path` replaced by its children (when they fit where it stands)."""
    kind, props, children = node
    i = path[0]
    if len(path) == 1:
        inner = children[i]
        return [kind, props, children[:i] + [c for c in inner[2] if isinstance(c, list)] + children[i + 1:]]
    return [kind, props, children[:i] + [unwrapped(children[i], path[1:])] + children[i + 1:]]


INLINE_WRAPPERS = {"span", "link", "control", "insert", "bookmark", "mark"}
BLOCK_WRAPPERS = {"section"}


def unwraps(node, path=()):
    """Paths of wrappers that can give way to their children."""
    found = []
    for i, child in enumerate(node[2]):
        if isinstance(child, list):
            if child[0] in INLINE_WRAPPERS or child[0] in BLOCK_WRAPPERS:
                found.append(path + (i,))
            found.extend(unwraps(child, path + (i,)))
    return found


# ---- a picture -------------------------------------------------------------------

def tiny_png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)
    raw = b"".join(b"\x00" + b"\xc0\x40\x40" * 4 for _ in range(4))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def x(text):
    return escape(text, {'"': "&quot;"})


# ---- OpenDocument ----------------------------------------------------------------

ODT_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
          'xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" '
          'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
          'xmlns:math="http://www.w3.org/1998/Math/MathML" office:version="1.3"')

ODT_STYLES = (
    '<?xml version="1.0" encoding="UTF-8"?><office:document-styles ' + ODT_NS + '>'
    '<office:font-face-decls><style:font-face style:name="Liberation Mono" svg:font-family="\'Liberation Mono\'" '
    'style:font-pitch="fixed"/><style:font-face style:name="Liberation Serif" '
    'svg:font-family="\'Liberation Serif\'" style:font-pitch="variable"/></office:font-face-decls>'
    '<office:styles>'
    '<style:default-style style:family="paragraph"><style:text-properties style:font-name="Liberation Serif" '
    'fo:font-size="12pt" fo:language="en" fo:country="US"/></style:default-style>'
    '<style:style style:name="Standard" style:family="paragraph"/>'
    '<style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard"/>'
    + "".join(f'<style:style style:name="Heading_20_{n}" style:display-name="Heading {n}" style:family="paragraph" '
              f'style:parent-style-name="Heading" style:default-outline-level="{n}"/>' for n in range(1, 5)) +
    '<style:style style:name="Title" style:family="paragraph" style:parent-style-name="Heading"/>'
    '<style:style style:name="Preformatted_20_Text" style:display-name="Preformatted Text" '
    'style:family="paragraph" style:parent-style-name="Standard"><style:text-properties '
    'style:font-name="Liberation Mono"/></style:style>'
    '<style:style style:name="Caption" style:family="paragraph" style:parent-style-name="Standard"/>'
    + "".join(f'<style:style style:name="{n}" style:family="paragraph" style:parent-style-name="Caption"/>'
              for n in ("Illustration", "Table", "Figure", "Drawing", "Text")) +
    '<style:style style:name="Frame_20_contents" style:display-name="Frame contents" style:family="paragraph"/>'
    '<style:style style:name="Source_20_Text" style:display-name="Source Text" style:family="text">'
    '<style:text-properties style:font-name="Liberation Mono"/></style:style>'
    '</office:styles>'
    '<text:outline-style style:name="Outline">'
    + "".join(f'<text:outline-level-style text:level="{n}" style:num-format="1" text:display-levels="{n}"/>'
              for n in range(1, 5)) +
    '</text:outline-style></office:document-styles>')

PARAGRAPH_STYLES_ODT = {
    "normal": "Standard", "code": "Preformatted_20_Text", "center": "PCenter", "right": "PRight",
    "justify": "PJustify", "title": "Title", "pagebreak": "PBreak", "caption": "Caption", "rtl": "PRtl",
    "dropcap": "Standard", "hiddenpara": "Standard",
}
AUTOMATIC_ODT = (
    '<style:style style:name="PCenter" style:family="paragraph" style:parent-style-name="Standard">'
    '<style:paragraph-properties fo:text-align="center"/></style:style>'
    '<style:style style:name="PRight" style:family="paragraph" style:parent-style-name="Standard">'
    '<style:paragraph-properties fo:text-align="end"/></style:style>'
    '<style:style style:name="PJustify" style:family="paragraph" style:parent-style-name="Standard">'
    '<style:paragraph-properties fo:text-align="justify"/></style:style>'
    '<style:style style:name="PRtl" style:family="paragraph" style:parent-style-name="Standard">'
    '<style:paragraph-properties style:writing-mode="rl-tb"/></style:style>'
    '<style:style style:name="PBreak" style:family="paragraph" style:parent-style-name="Standard">'
    '<style:paragraph-properties fo:break-before="page"/></style:style>'
    '<style:style style:name="THidden" style:family="text"><style:text-properties text:display="none"/>'
    '</style:style>'
    '<style:style style:name="CBorder" style:family="table-cell"><style:table-cell-properties '
    'fo:border="0.5pt solid #000000"/></style:style>'
    '<style:style style:name="CPlain" style:family="table-cell"><style:table-cell-properties '
    'fo:border="none"/></style:style>'
    '<text:list-style style:name="LBullet">'
    + "".join(f'<text:list-level-style-bullet text:level="{n}" text:bullet-char="{c}"/>'
              for n, c in zip(range(1, 6), "•◦▪–•")) +
    '</text:list-style><text:list-style style:name="LNumber">'
    + "".join(f'<text:list-level-style-number text:level="{n}" style:num-format="{f}" style:num-suffix="."/>'
              for n, f in zip(range(1, 6), ["1", "a", "i", "A", "I"])) +
    '</text:list-style><text:list-style style:name="LParen">'
    + "".join(f'<text:list-level-style-number text:level="{n}" style:num-format="a" style:num-prefix="(" '
              f'style:num-suffix=")"/>' for n in range(1, 6)) +
    '</text:list-style><text:list-style style:name="LArrow">'
    + "".join(f'<text:list-level-style-bullet text:level="{n}" text:bullet-char="➢"/>' for n in range(1, 6)) +
    '</text:list-style><text:list-style style:name="LNone">'
    + "".join(f'<text:list-level-style-number text:level="{n}" style:num-format=""/>' for n in range(1, 6)) +
    '</text:list-style>')


class OdtWriter:
    def __init__(self):
        self.span_styles = {}
        self.objects = []  # MathML documents
        self.bookmark_names = set()
        self.count = 0

    def fresh(self):
        self.count += 1
        return self.count

    def span_style(self, props):
        key = tuple(sorted((k, str(v)) for k, v in props.items()))
        if key not in self.span_styles:
            attrs = []
            for k, v in props.items():
                if k == "bold":
                    attrs.append('fo:font-weight="bold"')
                elif k == "italic":
                    attrs.append('fo:font-style="italic"')
                elif k == "underline":
                    attrs.append('style:text-underline-style="solid" style:text-underline-width="auto" '
                                 'style:text-underline-color="font-color"')
                elif k == "strike":
                    attrs.append('style:text-line-through-style="solid"')
                elif k == "smallcaps":
                    attrs.append('fo:font-variant="small-caps"')
                elif k == "language":
                    lang, country = v
                    if lang in ("ar", "fa", "he"):
                        attrs.append(f'style:language-complex="{lang}" style:country-complex="{country}"')
                    elif lang == "zh":
                        attrs.append(f'style:language-asian="{lang}" style:country-asian="{country}"')
                    attrs.append(f'fo:language="{lang}" fo:country="{country}"')
                elif k == "highlight":
                    attrs.append('fo:background-color="#ffff00"')
                elif k == "size":
                    attrs.append(f'fo:font-size="{v}pt"')
                elif k == "mono":
                    attrs.append('style:font-name="Liberation Mono"')
                elif k == "color":
                    attrs.append(f'fo:color="#{v.lower()}"')
                elif k == "super":
                    attrs.append('style:text-position="super 58%"')
                elif k == "sub":
                    attrs.append('style:text-position="sub 58%"')
            self.span_styles[key] = (f"T{len(self.span_styles) + 1}", " ".join(attrs))
        return self.span_styles[key][0]

    def inline(self, node):
        kind, props, children = node
        inner = lambda: "".join(self.inline(c) for c in children)  # noqa: E731
        if kind == "text":
            return x(children[0])
        if kind == "span":
            return f'<text:span text:style-name="{self.span_style(props)}">{inner()}</text:span>'
        if kind == "break":
            # A page break in the middle of text is a paragraph's; text:line-break stands for both here.
            return "<text:line-break/>" if props["type"] == "line" else "<text:soft-page-break/>"
        if kind == "tab":
            return "<text:tab/>"
        if kind == "bookmark":
            name = props["name"]
            if props["around"]:
                return f'<text:bookmark-start text:name="{name}"/>{inner()}<text:bookmark-end text:name="{name}"/>'
            return f'<text:bookmark text:name="{name}"/>{inner()}'
        if kind == "reference":
            target = props["target"]
            if props["sequence"]:
                fmt = {"page": "page", "text": "caption", "number": "value", "value": "category-and-value"}[props["format"]]
                return f'<text:sequence-ref text:reference-format="{fmt}" text:ref-name="{target}">1</text:sequence-ref>'
            fmt = {"page": "page", "text": "text", "number": "chapter", "value": "number"}[props["format"]]
            if props.get("mark"):
                return f'<text:reference-ref text:reference-format="{fmt}" text:ref-name="{target}">3</text:reference-ref>'
            return f'<text:bookmark-ref text:reference-format="{fmt}" text:ref-name="{target}">3</text:bookmark-ref>'
        if kind == "field":
            return {"page": "<text:page-number text:select-page=\"current\">1</text:page-number>",
                    "date": '<text:date text:date-value="2024-01-02">02/01/24</text:date>',
                    "author": "<text:author-name>A. Author</text:author-name>",
                    "title": "<text:title>Doc title</text:title>"}[props["type"]]
        if kind == "hidden":
            if props.get("element"):
                return f'<text:hidden-text text:condition="ooow:1" text:string-value="{x(children[0][2][0])}" ' \
                       f'text:is-hidden="true"/>'
            return f'<text:span text:style-name="THidden">{inner()}</text:span>'
        if kind == "formula":
            self.objects.append(mathml(children[0] if children else ["mi", {}, ["x"]]))
            n = len(self.objects)
            return (f'<draw:frame draw:name="Object{n}" text:anchor-type="as-char" svg:width="1cm" svg:height="0.5cm">'
                    f'<draw:object xlink:href="./Object {n}" xlink:type="simple" xlink:show="embed" '
                    f'xlink:actuate="onLoad"/><draw:image xlink:href="./ObjectReplacements/Object {n}"/></draw:frame>')
        if kind == "link":
            return f'<text:a xlink:type="simple" xlink:href="{x(props["url"])}">{inner()}</text:a>'
        if kind == "note":
            cls = "endnote" if props["end"] else "footnote"
            body = "".join(self.block(c) for c in children) or "<text:p/>"
            return (f'<text:note text:id="{cls}{self.fresh()}" text:note-class="{cls}"><text:note-citation>1'
                    f'</text:note-citation><text:note-body>{body}</text:note-body></text:note>')
        if kind == "frame":
            anchor = "as-char" if props["as_char"] else "paragraph"
            body = "".join(self.block(c) for c in children) or "<text:p/>"
            return (f'<draw:frame draw:name="Frame{self.fresh()}" text:anchor-type="{anchor}" svg:width="5cm">'
                    f'<draw:text-box>{body}</draw:text-box></draw:frame>')
        if kind == "picture":
            anchor = "as-char" if props["as_char"] else "paragraph"
            return (f'<draw:frame draw:name="Image{self.fresh()}" text:anchor-type="{anchor}" svg:width="1cm" '
                    f'svg:height="1cm"><draw:image xlink:href="Pictures/tiny.png"/></draw:frame>')
        if kind in ("control", "insert"):
            return inner()
        if kind == "delete":
            return ""
        if kind == "symbol":
            return SYMBOLS[props["char"]]
        if kind == "move":
            return inner()
        if kind == "placeholder":
            return f'<text:placeholder text:placeholder-type="text">&lt;{inner()}&gt;</text:placeholder>'
        if kind == "spaces":
            return f'<text:s text:c="{props["count"]}"/>'
        if kind == "hyphen":
            return "-".join(self.inline(c) for c in children)
        if kind == "comment":
            body = "".join(f"<text:p>{self.inline(c)}</text:p>" for c in children)
            return f"<office:annotation><dc:creator>A</dc:creator>{body}</office:annotation>"
        if kind == "mark":
            name = props["name"]
            return (f'<text:reference-mark-start text:name="{name}"/>{inner()}'
                    f'<text:reference-mark-end text:name="{name}"/>')
        if kind == "sequence":
            return (f'<text:sequence text:ref-name="{props["name"]}" text:name="{props["kind"]}" '
                    f'text:formula="ooow:{props["kind"]}+1" style:num-format="1">1</text:sequence>')
        raise ValueError(kind)

    def block(self, node):
        kind, props, children = node
        if kind == "paragraph":
            style = PARAGRAPH_STYLES_ODT[props["style"]]
            hide = ('<text:hidden-paragraph text:condition="ooow:1" text:is-hidden="true"/>'
                    if props["style"] == "hiddenpara" else "")
            return f'<text:p text:style-name="{style}">{hide}{"".join(self.inline(c) for c in children)}</text:p>'
        if kind == "heading":
            level = props["level"]
            return (f'<text:h text:style-name="Heading_20_{level}" text:outline-level="{level}">'
                    f'{"".join(self.inline(c) for c in children)}</text:h>')
        if kind == "list":
            if not children:
                return ""
            style = {("plain", True): "LNumber", ("plain", False): "LBullet", ("paren", True): "LParen",
                     ("paren", False): "LArrow"}.get((props.get("labels", "plain"), props["numbered"]), "LNone")
            items = "".join(
                f'<{tag}>{"".join(self.block(b) for b in item[2]) or "<text:p/>"}</{tag}>'
                for item in children for tag in ["text:list-header" if item[1].get("header") else "text:list-item"])
            return f'<text:list text:style-name="{style}">{items}</text:list>'
        if kind == "table":
            rows = [c for c in children if c[0] == "row"]
            captions = [c for c in children if c[0] == "caption"]
            above = "".join(self.caption(c) for c in captions if c[1]["above"])
            below = "".join(self.caption(c) for c in captions if not c[1]["above"])
            if not rows:
                return above + below
            columns = max(max((sum(c[1]["span"] for c in r[2]) for r in rows)), 1)
            out = [f'<table:table table:name="Table{self.fresh()}"><table:table-column '
                   f'table:number-columns-repeated="{columns}"/>']
            for k, row in enumerate(rows):
                if k == 0 and props.get("header"):
                    out.append("<table:table-header-rows>")
                out.append("<table:table-row>")
                used = 0
                for cell in row[2]:
                    span = min(cell[1]["span"], columns - used)
                    if span <= 0:
                        break
                    style = "CBorder" if cell[1]["borders"] or props["borders"] else "CPlain"
                    body = "".join(self.block(b) for b in cell[2]) or "<text:p/>"
                    spanned = f' table:number-columns-spanned="{span}"' if span > 1 else ""
                    out.append(f'<table:table-cell table:style-name="{style}" office:value-type="string"{spanned}>'
                               f'{body}</table:table-cell>')
                    out.append("<table:covered-table-cell/>" * (span - 1))
                    used += span
                out.append("<table:table-cell><text:p/></table:table-cell>" * (columns - used))
                out.append("</table:table-row>")
                if k == 0 and props.get("header"):
                    out.append("</table:table-header-rows>")
            out.append("</table:table>")
            return above + "".join(out) + below
        if kind == "section":
            body = "".join(self.block(c) for c in children)
            hidden = ' text:display="none"' if props.get("hidden") else ""
            return f'<text:section text:name="Section{self.fresh()}"{hidden}>{body}</text:section>' if body else ""
        if kind == "contents":
            element, source, extra = {
                "contents": ("text:table-of-content", "text:table-of-content-source", ' text:outline-level="3"'),
                "figures": ("text:illustration-index", "text:illustration-index-source",
                            ' text:caption-sequence-name="Illustration"'),
                "tables": ("text:table-index", "text:table-index-source", ' text:caption-sequence-name="Table"'),
            }[props["kind"]]
            return (f'<{element} text:name="Index{self.fresh()}"><{source}{extra}><text:index-title-template>Index'
                    f'</text:index-title-template></{source}><text:index-body><text:index-title>'
                    f'<text:p>Index</text:p></text:index-title><text:p>frozen entry<text:tab/>1</text:p>'
                    f'</text:index-body></{element}>')
        if kind == "figure":
            caption = "".join(self.inline(c) for c in children)
            return (f'<text:p text:style-name="Standard"><draw:frame draw:name="Frame{self.fresh()}" '
                    f'text:anchor-type="paragraph" svg:width="4cm"><draw:text-box><text:p text:style-name="Illustration">'
                    f'<draw:frame draw:name="Image{self.fresh()}" text:anchor-type="as-char" svg:width="2cm" '
                    f'svg:height="2cm"><draw:image xlink:href="Pictures/tiny.png"/></draw:frame><text:line-break/>'
                    f'Illustration {self.inline(["sequence", {"name": props["name"], "kind": "Illustration"}, []])}: '
                    f'{caption}</text:p></draw:text-box></draw:frame></text:p>')
        if kind == "item":
            return "".join(self.block(b) for b in children)
        raise ValueError(kind)

    def caption(self, node):
        kind = node[1]["kind"]
        text = "".join(self.inline(c) for c in node[2])
        return (f'<text:p text:style-name="{kind}">{kind} '
                f'{self.inline(["sequence", {"name": node[1]["name"], "kind": kind}, []])}: {text}</text:p>')


def mathml(node):
    kind, _, children = node
    if kind in ("mi", "mn", "mo", "mtext"):
        return f"<math:{kind}>{x(children[0])}</math:{kind}>"
    inner = "".join(mathml(c) for c in children)
    tag = {"row": "mrow", "sup": "msup", "sub": "msub", "frac": "mfrac", "sqrt": "msqrt"}[kind]
    if tag in ("msup", "msub", "mfrac") and len(children) != 2:
        tag = "mrow"
    return f"<math:{tag}>{inner}</math:{tag}>"


def odt_package(doc):
    w = OdtWriter()
    body = "".join(w.block(b) for b in doc[2])
    spans = "".join(f'<style:style style:name="{name}" style:family="text"><style:text-properties {attrs}/>'
                    f'</style:style>' for name, attrs in w.span_styles.values())
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content ' + ODT_NS + '>'
               '<office:font-face-decls><style:font-face style:name="Liberation Mono" '
               'svg:font-family="\'Liberation Mono\'" style:font-pitch="fixed"/></office:font-face-decls>'
               f'<office:automatic-styles>{AUTOMATIC_ODT}{spans}</office:automatic-styles>'
               '<office:body><office:text><text:sequence-decls>'
               + "".join(f'<text:sequence-decl text:display-outline-level="0" text:name="{n}"/>'
                         for n in ("Illustration", "Table", "Text", "Drawing", "Figure")) +
               f'</text:sequence-decls>{body}</office:text></office:body></office:document-content>')
    manifest = ['<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
                '<manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.text"/>']
    entries = [("content.xml", content), ("styles.xml", ODT_STYLES), ("Pictures/tiny.png", tiny_png())]
    for n, m in enumerate(w.objects, 1):
        entries.append((f"Object {n}/content.xml",
                        '<?xml version="1.0" encoding="UTF-8"?><math:math xmlns:math="http://www.w3.org/1998/Math/MathML" '
                        f'display="block"><math:semantics>{m}<math:annotation encoding="StarMath 5.0">x</math:annotation>'
                        '</math:semantics></math:math>'))
        entries.append((f"ObjectReplacements/Object {n}", tiny_png()))
        manifest.append(f'<manifest:file-entry manifest:full-path="Object {n}/" '
                        'manifest:media-type="application/vnd.oasis.opendocument.formula"/>')
    manifest.append("</manifest:manifest>")
    entries.append(("META-INF/manifest.xml", "".join(manifest)))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        for name, data in entries:
            z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)
    return buf.getvalue(), content


# ---- Word ------------------------------------------------------------------------

W_NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
        'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" '
        'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
        'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
        'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
        'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml"')

DOCX_STYLES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles ' + W_NS + '>'
    '<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/><w:lang w:val="en-US"/></w:rPr></w:rPrDefault>'
    '</w:docDefaults>'
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
    + "".join(f'<w:style w:type="paragraph" w:styleId="Heading{n}"><w:name w:val="heading {n}"/>'
              f'<w:basedOn w:val="Normal"/><w:pPr><w:numPr><w:ilvl w:val="{n - 1}"/><w:numId w:val="3"/></w:numPr>'
              f'<w:outlineLvl w:val="{n - 1}"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>' for n in range(1, 5)) +
    '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/></w:style>'
    '<w:style w:type="paragraph" w:styleId="Caption"><w:name w:val="caption"/><w:basedOn w:val="Normal"/>'
    '<w:rPr><w:i/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="PlainText"><w:name w:val="Plain Text"/><w:basedOn w:val="Normal"/>'
    '<w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/>'
    '<w:basedOn w:val="Normal"/></w:style>'
    '<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/><w:rPr><w:color w:val="0563C1"/>'
    '<w:u w:val="single"/></w:rPr></w:style>'
    '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblBorders>'
    + "".join(f'<w:{s} w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
              for s in ("top", "left", "bottom", "right", "insideH", "insideV")) +
    '</w:tblBorders></w:tblPr></w:style></w:styles>')

DOCX_NUMBERING = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering ' + W_NS + '>'
    '<w:abstractNum w:abstractNumId="0">'
    + "".join(f'<w:lvl w:ilvl="{n}"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="{c}"/></w:lvl>'
              for n, c in zip(range(9), "•o▪•o▪•o▪")) +
    '</w:abstractNum><w:abstractNum w:abstractNumId="1">'
    + "".join(f'<w:lvl w:ilvl="{n}"><w:start w:val="1"/><w:numFmt w:val="{f}"/><w:lvlText w:val="%{n + 1}."/></w:lvl>'
              for n, f in zip(range(9), ["decimal", "lowerLetter", "lowerRoman"] * 3)) +
    '</w:abstractNum><w:abstractNum w:abstractNumId="2">'
    + "".join(f'<w:lvl w:ilvl="{n}"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:pStyle w:val="Heading{n + 1}"/>'
              f'<w:lvlText w:val="{".".join("%" + str(k + 1) for k in range(n + 1))}"/></w:lvl>' for n in range(4)) +
    '</w:abstractNum><w:abstractNum w:abstractNumId="3">'
    + "".join(f'<w:lvl w:ilvl="{n}"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="(%{n + 1})"/>'
              f'</w:lvl>' for n in range(9)) +
    '</w:abstractNum><w:abstractNum w:abstractNumId="4">'
    + "".join(f'<w:lvl w:ilvl="{n}"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="➢"/></w:lvl>'
              for n in range(9)) +
    '</w:abstractNum><w:abstractNum w:abstractNumId="5">'
    + "".join(f'<w:lvl w:ilvl="{n}"><w:start w:val="1"/><w:numFmt w:val="none"/><w:lvlText w:val=""/></w:lvl>'
              for n in range(9)) +
    '</w:abstractNum>'
    '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>'
    '<w:num w:numId="3"><w:abstractNumId w:val="2"/></w:num><w:num w:numId="4"><w:abstractNumId w:val="3"/></w:num>'
    '<w:num w:numId="5"><w:abstractNumId w:val="4"/></w:num><w:num w:numId="6"><w:abstractNumId w:val="5"/></w:num>'
    '</w:numbering>')

PARAGRAPH_STYLES_DOCX = {"normal": "", "code": "PlainText", "title": "Title", "caption": "Caption",
                         "center": "", "right": "", "justify": "", "pagebreak": "", "rtl": "", "dropcap": "",
                         "hiddenpara": ""}


def omml(node):
    kind, _, children = node
    if kind in ("mi", "mn", "mo", "mtext"):
        plain = '<m:rPr><m:sty m:val="p"/></m:rPr>' if kind == "mtext" else ""
        return f'<m:r>{plain}<m:t xml:space="preserve">{x(children[0])}</m:t></m:r>'
    parts = [omml(c) for c in children]
    if kind == "row" or (kind in ("sup", "sub", "frac") and len(parts) != 2) or (kind == "sqrt" and not parts):
        return "".join(parts)
    if kind == "sup":
        return f"<m:sSup><m:e>{parts[0]}</m:e><m:sup>{parts[1]}</m:sup></m:sSup>"
    if kind == "sub":
        return f"<m:sSub><m:e>{parts[0]}</m:e><m:sub>{parts[1]}</m:sub></m:sSub>"
    if kind == "frac":
        return f"<m:f><m:num>{parts[0]}</m:num><m:den>{parts[1]}</m:den></m:f>"
    return f'<m:rad><m:radPr><m:degHide m:val="1"/></m:radPr><m:deg/><m:e>{"".join(parts)}</m:e></m:rad>'


class DocxWriter:
    def __init__(self):
        self.notes = {"footnote": [], "endnote": []}
        self.next_id = 10
        self.pictures = 0
        self.vanish = 0  # inside a hidden section: every run hidden

    def fresh(self):
        self.next_id += 1
        return self.next_id

    def rpr(self, props):
        out = []
        if props.get("bold"):
            out.append("<w:b/><w:bCs/>")
        if props.get("italic"):
            out.append("<w:i/><w:iCs/>")
        if props.get("smallcaps"):
            out.append("<w:smallCaps/>")
        if props.get("strike"):
            out.append("<w:strike/>")
        if props.get("hidden") or self.vanish:
            out.append("<w:vanish/>")
        if props.get("mono"):
            out.append('<w:rFonts w:ascii="Courier New" w:hAnsi="Courier New" w:cs="Courier New"/>')
        if props.get("color"):
            out.append(f'<w:color w:val="{props["color"]}"/>')
        if props.get("size"):
            out.append(f'<w:sz w:val="{props["size"] * 2}"/><w:szCs w:val="{props["size"] * 2}"/>')
        if props.get("highlight"):
            out.append('<w:highlight w:val="yellow"/>' if self.next_id % 3 else
                       '<w:shd w:val="clear" w:color="auto" w:fill="FFFF00"/>')
        if props.get("underline"):
            out.append('<w:u w:val="single"/>')
        if props.get("super"):
            out.append('<w:vertAlign w:val="superscript"/>')
        if props.get("sub"):
            out.append('<w:vertAlign w:val="subscript"/>')
        if props.get("rtl"):
            out.append("<w:rtl/>")
        if props.get("language"):
            lang, country = props["language"]
            tag = f"{lang}-{country}"
            if lang in ("ar", "fa", "he"):
                out.append(f'<w:lang w:val="en-US" w:bidi="{tag}"/>')
            elif lang == "zh":
                out.append(f'<w:lang w:val="en-US" w:eastAsia="{tag}"/>')
            else:
                out.append(f'<w:lang w:val="{tag}"/>')
        # The schema's order is kept loosely: the reader does not ask for it.
        return f"<w:rPr>{''.join(out)}</w:rPr>" if out else ""

    def run(self, look, content):
        return f"<w:r>{self.rpr(look)}{content}</w:r>"

    def text_run(self, look, text, deleted=False):
        tag = "w:delText" if deleted else "w:t"
        self.next_id += 1
        if self.next_id % 7 == 0 and " " in text:
            # As Word cuts text: runs of one look split at a spelling mark.
            a, b = text.split(" ", 1)
            return (self.run(look, f'<{tag} xml:space="preserve">{x(a)} </{tag}>') +
                    '<w:proofErr w:type="spellStart"/>' +
                    self.run(look, f'<w:lastRenderedPageBreak/><{tag} xml:space="preserve">{x(b)}</{tag}>') +
                    '<w:proofErr w:type="spellEnd"/>')
        return self.run(look, f'<{tag} xml:space="preserve">{x(text)}</{tag}>')

    def inline(self, node, look, ctx):
        kind, props, children = node
        inner = lambda lk=look, cx=ctx: "".join(self.inline(c, lk, cx) for c in children)  # noqa: E731
        if kind == "text":
            script = props["script"]
            lk = dict(look)
            if script in ("arabic", "persian", "hebrew"):
                lk["rtl"] = True
            return self.text_run(lk, children[0], "delete" in ctx)
        if kind == "span":
            lk = dict(look)
            if "super" in props or "sub" in props:
                lk.pop("super", None)
                lk.pop("sub", None)
            lk.update(props)
            return inner(lk)
        if kind == "break":
            return self.run(look, '<w:br w:type="page"/>' if props["type"] == "page" else "<w:br/>")
        if kind == "tab":
            return self.run(look, "<w:tab/>")
        if kind == "bookmark":
            n = self.fresh()
            start = f'<w:bookmarkStart w:id="{n}" w:name="{props["name"]}"/>'
            end = f'<w:bookmarkEnd w:id="{n}"/>'
            return start + inner() + end if props["around"] else start + end + inner()
        if kind == "reference":
            target = props["target"]
            if props["format"] == "page":
                instr = f" PAGEREF {target} \\h "
            elif props["format"] == "number":
                instr = f" REF {target} \\r \\h "
            else:
                instr = f" REF {target} \\h "
            return self.field(instr, look, "3", props["format"] == "text")
        if kind == "field":
            instr = {"page": " PAGE ", "date": ' DATE \\@ "d MMMM yyyy" ', "author": " AUTHOR ",
                     "title": " TITLE "}[props["type"]]
            return self.field(instr, look, "2 January 2024" if props["type"] == "date" else "1", props["complex"])
        if kind == "hidden":
            lk = dict(look)
            lk["hidden"] = True
            return inner(lk)
        if kind == "formula":
            math = omml(children[0] if children else ["mi", {}, ["x"]])
            return f"<m:oMath>{math}</m:oMath>" if not props["display"] else \
                f"<m:oMathPara><m:oMath>{math}</m:oMath></m:oMathPara>"
        if kind == "link":
            url = props["url"]
            if props.get("field"):
                target = f'\\l "{url[1:]}"' if url.startswith("#") else f'"{url}"'
                return (self.run(look, '<w:fldChar w:fldCharType="begin"/>') +
                        self.run(look, f'<w:instrText xml:space="preserve"> HYPERLINK {x(target)} </w:instrText>') +
                        self.run(look, '<w:fldChar w:fldCharType="separate"/>') + inner() +
                        self.run(look, '<w:fldChar w:fldCharType="end"/>'))
            if url.startswith("#"):
                return f'<w:hyperlink w:anchor="{x(url[1:])}">{inner()}</w:hyperlink>'
            rid = f"rIdLink{self.fresh()}"
            self.links.append((rid, url))
            return f'<w:hyperlink r:id="{rid}">{inner()}</w:hyperlink>'
        if kind == "note":
            cls = "endnote" if props["end"] else "footnote"
            n = len(self.notes[cls]) + 1
            body = [self.block(c, ctx | {"note"}) for c in children]
            ref = f'<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:{cls}Ref/></w:r>'
            if body and body[0].startswith("<w:p>"):
                body[0] = "<w:p>" + ref + body[0][len("<w:p>"):]
            else:
                body.insert(0, f"<w:p>{ref}</w:p>")
            self.notes[cls].append(f'<w:{cls} w:id="{n}">{"".join(body)}</w:{cls}>')
            return self.run(look, f'<w:{cls}Reference w:id="{n}"/>')
        if kind == "frame":
            body = "".join(self.block(c, ctx) for c in children) or "<w:p/>"
            if props["as_char"]:
                return self.run(look, f'<w:pict><v:shape style="width:150pt;height:60pt"><v:textbox><w:txbxContent>'
                                      f'{body}</w:txbxContent></v:textbox></v:shape></w:pict>')
            n = self.fresh()
            drawing = (f'<w:drawing><wp:anchor><wp:extent cx="1905000" cy="762000"/>'
                       f'<wp:docPr id="{n}" name="Text Box {n}"/><a:graphic><a:graphicData '
                       f'uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp>'
                       f'<wps:txbx><w:txbxContent>{body}</w:txbxContent></wps:txbx></wps:wsp>'
                       f'</a:graphicData></a:graphic></wp:anchor></w:drawing>')
            if n % 2 == 0:
                # As Word writes it: the shape, and a VML copy for readers that do not know it.
                fallback = "".join(self.block(c, ctx) for c in children) or "<w:p/>"
                vml = (f'<w:pict><v:shape style="width:150pt;height:60pt"><v:textbox><w:txbxContent>{fallback}'
                       f'</w:txbxContent></v:textbox></v:shape></w:pict>')
                return self.run(look, f'<mc:AlternateContent><mc:Choice Requires="wps">{drawing}</mc:Choice>'
                                      f'<mc:Fallback>{vml}</mc:Fallback></mc:AlternateContent>')
            return self.run(look, drawing)
        if kind == "picture":
            return self.run(look, self.picture(props["as_char"]))
        if kind == "control":
            return f'<w:sdt><w:sdtPr><w:alias w:val="Field"/></w:sdtPr><w:sdtContent>{inner()}</w:sdtContent></w:sdt>'
        if kind == "insert":
            return f'<w:ins w:id="{self.fresh()}" w:author="A" w:date="2024-01-01T00:00:00Z">{inner()}</w:ins>'
        if kind == "delete":
            return (f'<w:del w:id="{self.fresh()}" w:author="A" w:date="2024-01-01T00:00:00Z">'
                    f'{inner(look, ctx | {"delete"})}</w:del>')
        if kind == "sequence":
            return self.field(f' SEQ {props["kind"]} \\* ARABIC ', look, "1", True)
        if kind == "symbol":
            return self.run(look, f'<w:sym w:font="Symbol" w:char="{props["char"]}"/>')
        if kind == "move":
            n = self.fresh()
            moved = inner()
            return (f'<w:moveFrom w:id="{n}" w:author="A" w:date="2024-01-01T00:00:00Z">{moved}</w:moveFrom>'
                    f'<w:moveTo w:id="{n + 1000}" w:author="A" w:date="2024-01-01T00:00:00Z">{moved}</w:moveTo>')
        if kind == "placeholder":
            return (f'<w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr><w:sdtContent>{inner()}</w:sdtContent></w:sdt>')
        if kind == "spaces":
            return self.text_run(look, " " * props["count"])
        if kind == "hyphen":
            return "".join(self.inline(c, look, ctx) if k == 0 else self.run(look, "<w:noBreakHyphen/>") +
                           self.inline(c, look, ctx) for k, c in enumerate(children))
        if kind == "comment":
            n = self.fresh()
            return (f'<w:commentRangeStart w:id="{n}"/>{self.text_run(look, "commented")}<w:commentRangeEnd w:id="{n}"/>'
                    f'<w:r><w:commentReference w:id="{n}"/></w:r>')
        if kind == "mark":
            return self.inline(["bookmark", {"name": props["name"], "around": True}, children], look, ctx)
        raise ValueError(kind)

    def field(self, instr, look, result, complex_field):
        if not complex_field:
            return f'<w:fldSimple w:instr="{x(instr)}">{self.text_run(look, result)}</w:fldSimple>'
        return (self.run(look, '<w:fldChar w:fldCharType="begin"/>') +
                self.run(look, f'<w:instrText xml:space="preserve">{x(instr)}</w:instrText>') +
                self.run(look, '<w:fldChar w:fldCharType="separate"/>') + self.text_run(look, result) +
                self.run(look, '<w:fldChar w:fldCharType="end"/>'))

    def picture(self, inline):
        self.pictures += 1
        n = self.fresh()
        graphic = ('<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
                   f'<pic:pic><pic:nvPicPr><pic:cNvPr id="{n}" name="tiny.png"/><pic:cNvPicPr/></pic:nvPicPr>'
                   '<pic:blipFill><a:blip r:embed="rIdImage"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData>'
                   '</a:graphic>')
        tag = "wp:inline" if inline else "wp:anchor"
        return (f'<w:drawing><{tag}><wp:extent cx="360000" cy="360000"/><wp:docPr id="{n}" name="Picture {n}" '
                f'descr="a picture"/>{graphic}</{tag}></w:drawing>')

    def paragraph(self, inlines, ctx, style="", jc="", numbering=None, page_break=False, rtl=False):
        ppr = []
        if style:
            ppr.append(f'<w:pStyle w:val="{style}"/>')
        if page_break:
            ppr.append("<w:pageBreakBefore/>")
        if numbering:
            ppr.append(f'<w:numPr><w:ilvl w:val="{numbering[1]}"/><w:numId w:val="{numbering[0]}"/></w:numPr>')
        if rtl:
            ppr.append("<w:bidi/>")
        if jc:
            ppr.append(f'<w:jc w:val="{jc}"/>')
        pp = f"<w:pPr>{''.join(ppr)}</w:pPr>" if ppr else ""
        return f"<w:p>{pp}{''.join(self.inline(c, {}, ctx) for c in inlines)}</w:p>"

    def block(self, node, ctx, numbering=None):
        kind, props, children = node
        if kind == "paragraph" and props["style"] == "hiddenpara":
            self.vanish += 1
            hidden = self.paragraph(children, ctx, "", "", numbering)
            self.vanish -= 1
            return hidden.replace("<w:p>", '<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr>', 1) \
                if hidden.startswith("<w:p><w:r") or hidden == "<w:p></w:p>" else hidden
        if kind == "paragraph" and props["style"] == "dropcap" and children and children[0][0] == "text":
            # The first letter in a frame of its own, which the paragraph after continues.
            first = children[0][2][0]
            rest = [["text", children[0][1], [first[1:]]]] + children[1:]
            return (f'<w:p><w:pPr><w:framePr w:dropCap="drop" w:lines="3" w:wrap="around" w:vAnchor="text" '
                    f'w:hAnchor="text"/></w:pPr>{self.text_run({}, first[0])}</w:p>'
                    + self.paragraph(rest, ctx, "", "", numbering))
        if kind == "paragraph":
            style = props["style"]
            jc = {"center": "center", "right": "right", "justify": "both"}.get(style, "")
            return self.paragraph(children, ctx, PARAGRAPH_STYLES_DOCX[style], jc, numbering, style == "pagebreak",
                                  style == "rtl")
        if kind == "heading":
            return self.paragraph(children, ctx, f"Heading{props['level']}")
        if kind == "list":
            level = numbering[1] + 1 if numbering else 0
            num = {("plain", True): 2, ("plain", False): 1, ("paren", True): 4,
                   ("paren", False): 5}.get((props.get("labels", "plain"), props["numbered"]), 6)
            out = []
            for item in children:
                blocks = item[2]
                if not blocks or blocks[0][0] != "paragraph":
                    out.append(self.paragraph([], ctx, "ListParagraph", "", (num, level)))
                for i, b in enumerate(blocks):
                    if b[0] == "paragraph" and i == 0:
                        out.append(self.paragraph(b[2], ctx, "ListParagraph", "", (num, level)))
                    elif b[0] == "list":
                        out.append(self.block(b, ctx, (num, min(level, 7))))
                    else:
                        out.append(self.block(b, ctx))
            return "".join(out)
        if kind == "table":
            rows = [c for c in children if c[0] == "row"]
            captions = [c for c in children if c[0] == "caption"]
            above = "".join(self.caption(c, ctx) for c in captions if c[1]["above"])
            below = "".join(self.caption(c, ctx) for c in captions if not c[1]["above"])
            if not rows:
                return above + below
            columns = max(max(sum(c[1]["span"] for c in r[2]) for r in rows), 1)
            style = '<w:tblStyle w:val="TableGrid"/>' if props["borders"] else ""
            out = [f'<w:tbl><w:tblPr>{style}<w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>'
                   + '<w:gridCol w:w="2000"/>' * columns + "</w:tblGrid>"]
            merges = {}  # column -> a cell above asked to merge down
            for k, row in enumerate(rows):
                out.append("<w:tr><w:trPr><w:tblHeader/></w:trPr>" if k == 0 and props.get("header") else "<w:tr>")
                used = 0
                next_merges = {}
                for cell in row[2]:
                    span = min(cell[1]["span"], columns - used)
                    if span <= 0:
                        break
                    tcpr = [f'<w:tcW w:w="{2000 * span}" w:type="dxa"/>']
                    if span > 1:
                        tcpr.append(f'<w:gridSpan w:val="{span}"/>')
                    if merges.get(used) == span:
                        tcpr.append("<w:vMerge/>")
                    elif cell[1]["merge_down"]:
                        tcpr.append('<w:vMerge w:val="restart"/>')
                        next_merges[used] = span
                    if cell[1]["borders"]:
                        tcpr.append("<w:tcBorders>" + "".join(
                            f'<w:{s} w:val="single" w:sz="8" w:space="0" w:color="000000"/>'
                            for s in ("top", "left", "bottom", "right")) + "</w:tcBorders>")
                        tcpr.append('<w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"/>')
                    body = "".join(self.block(b, ctx | {"cell"}) for b in cell[2])
                    if not body.endswith("</w:p>"):
                        body += "<w:p/>"
                    out.append(f"<w:tc><w:tcPr>{''.join(tcpr)}</w:tcPr>{body}</w:tc>")
                    used += span
                for _ in range(columns - used):
                    out.append('<w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr><w:p/></w:tc>')
                out.append("</w:tr>")
                merges = next_merges
            out.append("</w:tbl>")
            return above + "".join(out) + below
        if kind == "section":
            self.vanish += bool(props.get("hidden"))
            body = "".join(self.block(c, ctx) for c in children)
            self.vanish -= bool(props.get("hidden"))
            if props.get("plain") or props.get("hidden") or not body:
                return body
            return f"<w:sdt><w:sdtPr><w:alias w:val=\"Part\"/></w:sdtPr><w:sdtContent>{body}</w:sdtContent></w:sdt>"
        if kind == "contents":
            instr = {"contents": ' TOC \\o "1-3" \\h \\z ', "figures": ' TOC \\h \\z \\c "Figure" ',
                     "tables": ' TOC \\h \\z \\c "Table" '}[props["kind"]]
            return f"<w:p>{self.field(instr, {}, 'frozen entry', True)}</w:p>"
        if kind == "figure":
            picture = self.paragraph([], ctx, "", "center")
            picture = picture[:-len("</w:p>")] + self.run({}, self.picture(True)) + "</w:p>"
            n = self.fresh()
            caption = (f'<w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr><w:bookmarkStart w:id="{n}" '
                       f'w:name="{props["name"]}"/>{self.text_run({}, "Figure ")}'
                       f'{self.inline(["sequence", {"kind": "Figure"}, []], {}, ctx)}<w:bookmarkEnd w:id="{n}"/>'
                       f'{self.text_run({}, ": ")}{"".join(self.inline(c, {}, ctx) for c in children)}</w:p>')
            return picture + caption
        raise ValueError(kind)

    def caption(self, node, ctx):
        n = self.fresh()
        kind = node[1]["kind"]
        return (f'<w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr><w:bookmarkStart w:id="{n}" '
                f'w:name="{node[1]["name"]}"/>{self.text_run({}, kind + " ")}'
                f'{self.inline(["sequence", {"kind": kind}, []], {}, ctx)}<w:bookmarkEnd w:id="{n}"/>'
                f'{self.text_run({}, ": ")}{"".join(self.inline(c, {}, ctx) for c in node[2])}</w:p>')


def docx_package(doc):
    w = DocxWriter()
    w.links = []
    body = "".join(w.block(b, frozenset()) for b in doc[2])
    document = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {W_NS}><w:body>{body}'
                '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>')
    rel = '<Relationship Id="{}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/{}" Target="{}"{}/>'
    rels = [rel.format("rIdStyles", "styles", "styles.xml", ""), rel.format("rIdNumbering", "numbering", "numbering.xml", ""),
            rel.format("rIdFootnotes", "footnotes", "footnotes.xml", ""),
            rel.format("rIdEndnotes", "endnotes", "endnotes.xml", ""),
            rel.format("rIdImage", "image", "media/tiny.png", "")]
    rels += [rel.format(rid, "hyperlink", x(url), ' TargetMode="External"') for rid, url in w.links]
    notes = {}
    for cls in ("footnote", "endnote"):
        notes[cls] = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:{cls}s {W_NS}>'
                      f'<w:{cls} w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:{cls}>'
                      f'<w:{cls} w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r>'
                      f'</w:p></w:{cls}>{"".join(w.notes[cls])}</w:{cls}s>')
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types '
             'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
             '<Override PartName="/word/document.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    entries = [
        ("[Content_Types].xml", types),
        ("_rels/.rels", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships '
                        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         + rel.format("rId1", "officeDocument", "word/document.xml", "") + "</Relationships>"),
        ("word/_rels/document.xml.rels", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships '
                                         'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         + "".join(rels) + "</Relationships>"),
        ("word/document.xml", document), ("word/styles.xml", DOCX_STYLES), ("word/numbering.xml", DOCX_NUMBERING),
        ("word/footnotes.xml", notes["footnote"]), ("word/endnotes.xml", notes["endnote"]),
        ("word/media/tiny.png", tiny_png()),
    ]
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue(), document


def package(doc, fmt):
    """The package's bytes and its main XML part, for `fmt` "odt" or "docx"."""
    return odt_package(doc) if fmt == "odt" else docx_package(doc)
