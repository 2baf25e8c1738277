#!/usr/bin/env bash
# The main job: makes a sample directory of real ZIP, ARJ and LZH archives
# (build/sample) and runs tarven in it. On a terminal you answer its prompt;
# without one it is answered Y. Then shows the descriptions it collected.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
sample=$build/sample
rm -rf "$sample"
mkdir -p "$sample/.staging"
stage=$sample/.staging

printf 'SAMPLE1 - a ZIP with both description files\r\n' >"$stage/FILE_ID.DIZ"
printf 'SAMPLE1 - the DESC.SDI beside it\r\n' >"$stage/DESC.SDI"
printf 'readme\r\n' >"$stage/README.TXT"
(cd "$stage" && zip -q ../SAMPLE1.ZIP FILE_ID.DIZ DESC.SDI README.TXT)
printf 'TOOLS - an ARJ with FILE_ID.DIZ only\r\n' >"$stage/FILE_ID.DIZ"
(cd "$stage" && arj a -e -y ../TOOLS.ARJ FILE_ID.DIZ README.TXT >/dev/null)
printf 'GAMES - an LZH with DESC.SDI only\r\n' >"$stage/DESC.SDI"
python3 tests/fixtures/make_lzh.py "$sample/GAMES.LZH" --lh5 "DESC.SDI=$stage/DESC.SDI" "README.TXT=$stage/README.TXT"
(cd "$stage" && zip -q ../NOTES.ZIP README.TXT)
rm -rf "$stage"

echo "Sample directory: $sample"
ls -l "$sample"
cd "$sample"
if [ -t 0 ] && [ -t 1 ]; then
  "$build/bin/tarven" || true
else
  printf 'y' | "$build/bin/tarven" || true
fi
echo
echo "Descriptions collected in $sample:"
for f in "$sample"/*.DIZ "$sample"/*.SDI; do
  [ -e "$f" ] || continue
  printf '  %s: ' "$(basename "$f")"; tr -d '\r' <"$f"
done
