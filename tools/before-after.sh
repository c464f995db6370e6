#!/bin/sh
# Makes docs/before-after.png: the first page of examples/report.odt as
# LibreOffice renders it beside the first page of the PDF compiled from the
# main.tex Skelvor writes. Run by `make before-after`, which builds and
# installs what it needs (libreoffice-writer-nogui, poppler-utils).
set -eu
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
soffice --headless --convert-to pdf --outdir "$work" "$(pwd)/examples/report.odt" >/dev/null 2>&1
./build/skelvor in=examples/report.odt out="$work/out" >/dev/null
(cd "$work/out" && pdflatex -interaction=batchmode main.tex >/dev/null && pdflatex -interaction=batchmode main.tex >/dev/null)
cat > "$work/side.tex" <<'TEX'
\documentclass{article}
\usepackage[paperwidth=430mm,paperheight=297mm,margin=5mm]{geometry}
\usepackage{graphicx}
\pagestyle{empty}
\begin{document}
\noindent\fbox{\includegraphics[page=1,height=280mm]{report.pdf}}\hfill
\fbox{\includegraphics[page=1,height=280mm]{out/main.pdf}}
\end{document}
TEX
(cd "$work" && pdflatex -interaction=batchmode side.tex >/dev/null)
pdftoppm -png -r 60 -singlefile "$work/side.pdf" docs/before-after
