#!/usr/bin/env python3
"""Writes examples/report.odt, the document `make demo` converts."""
import struct, sys, zipfile, zlib

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:math="http://www.w3.org/1998/Math/MathML"')

STYLES = '''<office:automatic-styles>
<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
<text:list-style style:name="L1"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/></text:list-style>
<text:list-style style:name="L2"><text:list-level-style-number text:level="1"/></text:list-style>
</office:automatic-styles>'''

BODY = '''<text:sequence-decls><text:sequence-decl text:display-outline-level="0" text:name="Table"/></text:sequence-decls>
<text:h text:outline-level="1"><text:bookmark text:name="intro"/>Results &amp; Discussion</text:h>
<text:p>This report shows what the converter writes: <text:span text:style-name="T1">bold</text:span>, <text:span text:style-name="T2">italic</text:span>, 50% of the special characters # $ _ { } and a footnote<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Footnotes stay where they are cited.</text:p></text:note-body></text:note>.</text:p>
<text:h text:outline-level="2">Lists</text:h>
<text:list text:style-name="L2"><text:list-item><text:p>First step</text:p><text:list text:style-name="L1"><text:list-item><text:p>a detail</text:p></text:list-item></text:list></text:list-item><text:list-item><text:p>Second step</text:p></text:list-item></text:list>
<text:h text:outline-level="2">A table</text:h>
<text:p text:style-name="Table">Table <text:sequence text:name="Table" text:formula="ooow:Table+1">1</text:sequence>: Measured values</text:p>
<table:table table:name="Table1"><table:table-column table:number-columns-repeated="3"/>
<table:table-row><table:table-cell><text:p>Sample</text:p></table:table-cell><table:table-cell><text:p>Mass</text:p></table:table-cell><table:table-cell><text:p>Note</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:p>A_1</text:p></table:table-cell><table:table-cell><text:p>12 g</text:p></table:table-cell><table:table-cell><text:p>dry &amp; clean</text:p></table:table-cell></table:table-row>
</table:table>
<text:h text:outline-level="2">A picture</text:h>
<text:p><draw:frame draw:name="Frame1" svg:width="4cm"><draw:text-box><text:p><draw:frame draw:name="Image1" svg:width="4cm"><draw:image xlink:href="Pictures/dot.png"/></draw:frame>Illustration <text:sequence text:name="Illustration">1</text:sequence>: A single red dot</text:p></draw:text-box></draw:frame></text:p>
<text:h text:outline-level="2">A formula</text:h>
<text:p><draw:frame draw:name="Object1" svg:width="3cm"><draw:object xlink:href="./Object 1"/></draw:frame></text:p>
'''

FORMULA = '''<?xml version="1.0" encoding="UTF-8"?><math xmlns="http://www.w3.org/1998/Math/MathML" display="block"><semantics><mrow><msub><mi>x</mi><mn>1</mn></msub><mo>=</mo><mfrac><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><msqrt><mi>c</mi></msqrt></mfrac></mrow><annotation encoding="StarMath 5.0">x_1 = {a + b} over sqrt c</annotation></semantics></math>'''

# Office suites open a package only with its manifest.
MANIFEST = '''<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
<manifest:file-entry manifest:full-path="Pictures/dot.png" manifest:media-type="image/png"/>
<manifest:file-entry manifest:full-path="Object 1/" manifest:media-type="application/vnd.oasis.opendocument.formula"/>
<manifest:file-entry manifest:full-path="Object 1/content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>'''


def png():
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    rows = b''.join(b'\x00' + b'\xff\x00\x00' * 8 for _ in range(8))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def main(path):
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
        content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content ' + NS + ' office:version="1.2">' +
                   STYLES + '<office:body><office:text>' + BODY + '</office:text></office:body></office:document-content>')
        z.writestr('content.xml', content, zipfile.ZIP_DEFLATED)
        z.writestr('Pictures/dot.png', png())
        z.writestr('Object 1/content.xml', FORMULA, zipfile.ZIP_DEFLATED)
        z.writestr('META-INF/manifest.xml', MANIFEST, zipfile.ZIP_DEFLATED)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'examples/report.odt')
