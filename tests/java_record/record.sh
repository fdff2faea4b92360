#!/bin/bash
# tests/java_record/record.sh LIBRARY_BUILD OUT_DIR [RECORDER_BUILD]
#
# Records the Java API of the build in LIBRARY_BUILD (its libvelmora.so and Java jars; any commit,
# built with the targets velmora velmora_api velmora_host_bitmap) into OUT_DIR, with this
# checkout's recorder (built in RECORDER_BUILD, default build/) and this checkout's inputs.
# Compare two recordings with tests/java_record/compare.py OLD_DIR NEW_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
library=$(cd "$1" && pwd)
recorder=$(cd "${3:-$here/build}" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
rm -f "$out"/*.rgba "$out/transcript.txt"
EGL_PLATFORM=${EGL_PLATFORM:-surfaceless} LP_NUM_THREADS=${LP_NUM_THREADS:-2} \
  "$recorder/tests/velmora_java_record" \
  "$library/velmora-api.jar:$library/velmora-host-bitmap.jar:$recorder/tests/velmora-java-record.jar" \
  "$library" "$here/assets" "$here/tests/data" "$out" 2>"$out/transcript.txt"
echo "$(grep -c ' -> ' "$out/transcript.txt") calls recorded in $out/transcript.txt"
