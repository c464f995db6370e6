#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for
# FUZZ_SECONDS seconds (default 60). FUZZ_TARGETS picks some of them;
# FUZZ_JOBS sources are compiled at once (default: one per core). With
# FUZZ_RUNS, each target runs that many inputs instead, from its seeds
# alone and with the random seed FUZZ_SEED (default 1): the same inputs
# every time.
# Exits non-zero when a target found a crash; its input is kept under
# build-fuzz/artifacts/<target>/.
set -eu
cd "$(dirname "$0")/.."

sh tools/setup.sh clang-14 libclang-rt-14-dev libzip-dev libisal-dev libexpat1-dev pkg-config \
  libgraphicsmagick1-dev librsvg2-dev libcairo2-dev libemf2svg-dev

CXX=${FUZZ_CXX:-clang++-14}
SECONDS_EACH=${FUZZ_SECONDS:-60}
TARGETS=${FUZZ_TARGETS:-content formula omml docx package flat}
OUT=build-fuzz
FLAGS="-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
PICTURES="GraphicsMagick librsvg-2.0 cairo-pdf"  # the picture converter's libraries
# The libraries the program links (CMakeLists.txt's skelvor_core), then the
# picture module's, which the fuzz targets link in.
INCLUDES="-Isrc -Ifuzz $(pkg-config --cflags libzip libisal $PICTURES)"
LIBS="$(pkg-config --libs libzip libisal $PICTURES) -lemf2svg -lexpat -pthread -ldl"

mkdir -p "$OUT/obj"
# The project's sources, main.cpp excepted, built once for every target.
sources=$(find src -name '*.cpp' ! -name main.cpp | sort)
objects=""
for src in $sources; do objects="$objects $OUT/obj/$(echo "$src" | tr / _).o"; done
for src in $sources; do echo "$src"; done | xargs -P "${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}" -I{} sh -c \
  'src="$1"; $2 -c "$src" -o "$3/obj/$(echo "$src" | tr / _).o"' _ {} \
  "$CXX $FLAGS -fsanitize=fuzzer-no-link $INCLUDES" "$OUT"

for t in $TARGETS; do
  # shellcheck disable=SC2086
  $CXX $FLAGS -fsanitize=fuzzer $INCLUDES "fuzz/${t}_fuzzer.cpp" $objects $LIBS -o "$OUT/${t}_fuzzer"
done

status=0
for t in $TARGETS; do
  if [ -n "${FUZZ_RUNS:-}" ]; then
    # A fixed number of inputs from the seeds alone, with a fixed random
    # seed: the same inputs on every run.
    corpus="$OUT/corpus/$t-fixed"
    rm -rf "$corpus"
    limit="-runs=$FUZZ_RUNS -seed=${FUZZ_SEED:-1}"
    what="$FUZZ_RUNS inputs"
  else
    corpus="$OUT/corpus/$t"
    limit="-max_total_time=$SECONDS_EACH"
    what="${SECONDS_EACH}s"
  fi
  artifacts="$OUT/artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  dict="-dict=fuzz/$t.dict"
  [ "$t" = package ] && dict="-dict=fuzz/content.dict"  # its content.xml is the most of it
  echo "== fuzzing $t for $what"
  # shellcheck disable=SC2086
  if ! "$OUT/${t}_fuzzer" "$corpus" "fuzz/seeds/$t" $dict $limit \
      -timeout=25 -rss_limit_mb=4096 -malloc_limit_mb=2048 -max_len=65536 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$artifacts" 2>"$OUT/$t.log"; then
    echo "!! $t found a crash; see $OUT/$t.log and $artifacts"
    tail -n 40 "$OUT/$t.log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|cov:|#[0-9]+ +DONE)' "$OUT/$t.log" | tail -n 3 || true
  fi
done
exit $status
