# Entry points: `make demo` and `make check` set up a fresh Debian 12 machine
# (as root, with apt-get), build, and run.
PACKAGES := build-essential cmake pkg-config libexpat1-dev libzip-dev libisal-dev libgtest-dev \
            texlive-latex-base texlive-latex-recommended texlive-latex-extra texlive-plain-generic \
            texlive-publishers poppler-utils python3 \
            latex-cjk-chinese latex-cjk-chinese-arphic-gbsn00lp latex-cjk-chinese-arphic-bsmi00lp \
            texlive-lang-cyrillic cm-super texlive-lang-greek texlive-lang-other texlive-lang-arabic \
            texlive-lang-european texlive-lang-german texlive-lang-french texlive-lang-spanish \
            texlive-lang-italian texlive-lang-polish texlive-lang-czechslovak texlive-lang-portuguese \
            libgraphicsmagick1-dev librsvg2-dev libcairo2-dev libemf2svg-dev fonts-urw-base35 \
            clang-format clang-tidy
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup build demo check test asan lint install bench fuzz fuzz-check crossings before-after clean

all: build

setup:
	@sh tools/setup.sh $(PACKAGES)

build: setup
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS)

demo: build
	@rm -rf build/demo
	./build/skelvor in=examples/report.odt out=build/demo
	@echo
	@echo "main.tex is at build/demo/main.tex (pictures in build/demo/img/)"

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

asan: setup
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSKELVOR_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 SKELVOR_SKIP_PDFLATEX=1 ctest --output-on-failure -j $(JOBS)

# clang-format over every C++ file, clang-tidy over src/.
lint: build
	@sh tools/lint.sh build $(JOBS)

check: test asan lint fuzz-check

install: build
	cmake --install build

bench: build
	@$(MAKE) -C bench

# Generated documents, SEED.. SEED+COUNT-1 for each input format (FORMATS), converted
# and compiled; prints how many pass and the failures grouped by their first
# LaTeX error, with the smallest failing document of each group under
# build/crossings/.
SEED ?= 1
COUNT ?= 1000
FORMATS ?= odt,docx
crossings: build
	@python3 tests/crossings/crossings.py --bin build/skelvor --seed $(SEED) --count $(COUNT) --jobs $(JOBS) \
	  --formats $(FORMATS) \
	  --shrink 20 --out build/crossings --report build/crossings/report.md

fuzz: setup
	@sh fuzz/run.sh

# Every fuzz target built and run on the same 10,000 inputs (a few seconds
# each): a broken build or harness fails the check. The check that the
# LaTeX's groups nest is on with SKELVOR_CROSSINGS=1, as the crossings are.
fuzz-check: setup
	@FUZZ_RUNS=10000 FUZZ_JOBS=$(JOBS) $(if $(filter 1,$(SKELVOR_CROSSINGS)),,SKELVOR_SKIP_NESTING=1) \
	  sh fuzz/run.sh

# docs/before-after.png, the README's picture: examples/report.odt as
# LibreOffice shows it beside the PDF of the main.tex this build writes.
before-after: build
	@sh tools/setup.sh libreoffice-writer-nogui poppler-utils
	@sh tools/before-after.sh

clean:
	rm -rf build build-asan build-fuzz
