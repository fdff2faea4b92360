#!/usr/bin/env bash
# Remakes tests/data/real/*.txt: the mesh finder (with the 68-point model) on photos of faces that
# Debian packages ship. Needs: apt-get install python3-skimage python-matplotlib-data kphotoalbum
# libvips-tools, and ./run landmarks-deps. Faces the finder refuses, or whose 68 points it cannot
# match, are left out (and named on standard error).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../tests/data/real}
photos=(
  astronaut=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
  grace_hopper=/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg
  anne_helene=/usr/share/kphotoalbum/demo/anne_helene.jpg
  bar55=/usr/share/kphotoalbum/demo/bar55.jpg
  jesper_2=/usr/share/kphotoalbum/demo/jesper_2.jpg
  new_wave_2=/usr/share/kphotoalbum/demo/new_wave_2.jpg
  qt_logo=/usr/share/kphotoalbum/demo/qt-logo.jpg
  messi5=/usr/share/doc/opencv-doc/examples/data/messi5.jpg
)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for entry in "${photos[@]}"; do
  name=${entry%%=*}
  photo=${entry#*=}
  # Decoded RGBA for the finder's standard input: a header line, then the pixels.
  src=$photo
  if [ "$(vipsheader -f bands "$src")" -lt 3 ]; then vips colourspace "$src" "$tmp/srgb.v" srgb; src=$tmp/srgb.v; fi
  if [ "$(vipsheader -f bands "$src")" -eq 3 ]; then vips bandjoin_const "$src" "$tmp/rgba.v" 255; src=$tmp/rgba.v; fi
  vips rawsave "$src" "$tmp/pixels.raw"
  { printf 'RGBA %d %d\n' "$(vipsheader -f width "$src")" "$(vipsheader -f height "$src")"; cat "$tmp/pixels.raw"; } |
    node "$here/find-mesh.js" --with-68 > "$tmp/$name.json" || true
  node -e '
    const fs = require("fs");
    const [json, dir, name] = process.argv.slice(1);
    const faces = JSON.parse(fs.readFileSync(json, "utf8")).faces;
    const lines = (points, digits) => points.map(([x, y]) => `${x.toFixed(digits)} ${y.toFixed(digits)}\n`).join("");
    let k = 0;
    faces.forEach((f, i) => {
      if (!f.passed || !f.points68) {
        process.stderr.write(`${name} face ${i}: left out (${f.passed ? "no 68 points" : f.reasons.join("; ")})\n`);
        return;
      }
      const file = `${dir}/${name}${k === 0 ? "" : `_${k + 1}`}`;
      ++k;
      fs.writeFileSync(`${file}.mesh478.txt`, lines(f.mesh, 3));
      fs.writeFileSync(`${file}.ibug68.txt`, lines(f.points68, 2));
    });' "$tmp/$name.json" "$out" "$name"
done
