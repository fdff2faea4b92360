#!/usr/bin/env bash
# How much of a group photo the reshape leaves alone: for every photo of PHOTOS (a folder with a
# faces.json listing its labelled faces) that holds 2 or more faces, the command finds and
# reshapes its faces itself (velmora photo --flag 2, no smoothing: resampling only), and
# velmora_detail counts, among the pixels farther than one face size from every face it found,
# those that changed. Prints a Markdown table.
#
#   tools/detail/far_from_faces.sh PHOTOS [BUILD] [PHOTO OPTIONS...]
#
# BUILD is the build tree (default build); PHOTO OPTIONS go to velmora photo (--face 1 --eye 1).
# Needs jq.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -f "$1/faces.json" ]; then
  echo "usage: $0 PHOTOS [BUILD] [PHOTO OPTIONS...]   (PHOTOS holds faces.json)" >&2
  exit 2
fi
photos=$1
shift
build=build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  build=$1
  shift
fi
velmora=$build/bin/velmora
detail=$build/tools/velmora_detail
for tool in "$velmora" "$detail"; do
  [ -x "$tool" ] || { echo "$0: $tool is not built" >&2; exit 2; }
done
command -v jq >/dev/null || { echo "$0: needs jq" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A count over a total as a percentage, two decimals.
share() {
  awk -v n="$1" -v d="$2" 'BEGIN { printf "%.2f %%", (d > 0 ? 100 * n / d : 0) }'
}

echo "| photo | faces labelled | faces found | far pixels | changed > 2 levels | far pixels changed at all | whole picture changed |"
echo "|---|---|---|---|---|---|---|"
photoCount=0 labelledSum=0 foundSum=0 farSum=0 changedSum=0 touchedSum=0
while read -r file labelled; do
  name=${file%.*}
  "$velmora" landmarks --all "$photos/$file" --out "$work/$name.txt" </dev/null 2>/dev/null || true
  found=$(grep -c '^# face' "$work/$name.txt" 2>/dev/null || true)
  photoCount=$((photoCount + 1))
  labelledSum=$((labelledSum + labelled))
  if [ "${found:-0}" -eq 0 ]; then
    echo "| $file | $labelled | 0 | | | | |"
    continue
  fi
  "$velmora" photo "$photos/$file" "$work/$name.png" --flag 2 "$@" </dev/null >/dev/null
  "$detail" "$photos/$file" "$work/$name.png" --faces "$work/$name.txt" --json "$work/$name.json" >/dev/null
  read -r far changed touched picture < <(jq -r '[.background.pixels,
      (.background.changedShare * .background.pixels | round), (.background.touchedShare * .background.pixels | round),
      (.picture.touchedShare * 1000 | round / 10)] | @tsv' "$work/$name.json")
  foundSum=$((foundSum + found))
  farSum=$((farSum + far))
  changedSum=$((changedSum + changed))
  touchedSum=$((touchedSum + touched))
  echo "| $file | $labelled | $found | $far | $(share "$changed" "$far") | $touched | $picture % |"
done < <(jq -r '.photos[] | select((.faces | length) >= 2) | "\(.file) \(.faces | length)"' "$photos/faces.json")
echo "| all $photoCount | $labelledSum | $foundSum | $farSum | $(share "$changedSum" "$farSum") | $touchedSum | |"
