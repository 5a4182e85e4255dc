#!/usr/bin/env bash
# found_lines_wine.sh COMMAND.EXE [RUNS]: times the Windows command under
# wine on a 1500 x 1500 pair of random 24-bit pixels, which share nearly
# every one of the 35,937 level triples, with standard output on /dev/null
# (a character device to Windows, as NUL and a console are) and on a file.
# Gives the median wall time of RUNS runs (5 unless told) of each.
set -euo pipefail
command=$(realpath "$1")
runs=${2:-5}
export WINEDEBUG=-all
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
python3 - "$folder" <<'PYTHON'
import random, struct, sys
def write_bmp(path, seed, width=1500, rows=1500):
    pixels = random.Random(seed)
    stride = (width * 3 + 3) & ~3
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 54 + stride * rows, 0, 0, 54))
        f.write(struct.pack('<IiiHHIIiiII', 40, width, rows, 1, 24, 0, stride * rows, 2835, 2835, 0, 0))
        for _ in range(rows):
            f.write(pixels.randbytes(width * 3) + b'\0' * (stride - width * 3))
write_bmp(sys.argv[1] + '/first.bmp', 1)
write_bmp(sys.argv[1] + '/second.bmp', 2)
PYTHON
cd "$folder"
wineboot -i >/dev/null 2>&1 || true
median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
time_runs() {
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    wine "$command" first second >"$1"
    awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f\n", ns / 1e9 }'
  done | median
}
echo "Found lines: $(wine "$command" first second | wc -l)"
echo "standard output on /dev/null: $(time_runs /dev/null) s"
echo "standard output on a file:    $(time_runs found.txt) s"
