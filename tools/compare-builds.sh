#!/bin/sh
# Converts every document under a folder with two builds of skelvor and
# prints the documents whose main.tex differ, with the first lines of the
# difference. Used before a change that must keep the output as it is:
#   tools/compare-builds.sh OLD_BINARY NEW_BINARY FOLDER [WORK_DIR]
set -u
old=$1 new=$2 folder=$3
# A folder of its own unless given: runs side by side must not share one.
work=${4:-$(mktemp -d /tmp/skelvor-compare.XXXXXX)}
rm -rf "$work" && mkdir -p "$work"
changed=0 total=0
find "$folder" -type f \( -name '*.odt' -o -name '*.ott' -o -name '*.docx' -o -name '*.fodt' \) | sort > "$work/list"
while IFS= read -r doc; do
  total=$((total + 1))
  id=$(printf '%s' "$doc" | md5sum | cut -c1-12)
  timeout 60 "$old" in="$doc" out="$work/$id.old" >/dev/null 2>&1
  timeout 60 "$new" in="$doc" out="$work/$id.new" >/dev/null 2>&1
  [ -e "$work/$id.old/main.tex" ] || [ -e "$work/$id.new/main.tex" ] || continue
  if ! cmp -s "$work/$id.old/main.tex" "$work/$id.new/main.tex"; then
    changed=$((changed + 1))
    echo "== $doc"
    diff "$work/$id.old/main.tex" "$work/$id.new/main.tex" 2>&1 | head -n 8
  fi
done < "$work/list"
echo "$changed of $total documents differ"
