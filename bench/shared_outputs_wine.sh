#!/usr/bin/env bash
# Forty runs of one reference against forty others, in one folder, PARALLEL
# at a time, ROUNDS rounds: failures, in-place writes (an output of one
# writer that kept its inode), wrong outputs and names left behind.
# usage: shared_outputs_wine.sh COMMAND.EXE LINUX_BUILD [ROUNDS [PARALLEL]]
# (8 rounds, 16 at a time unless told); LINUX_BUILD is a build folder of
# the Linux command, with tools/make_pair, which gives the expected images.
set -u
exe=$(realpath "$1") linux=$(realpath "$2") rounds=${3:-8} parallel=${4:-16}
export WINEDEBUG=-all
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
mkdir "$top/work" "$top/expected"
mkdir -p "$top/p0" && "$linux/tools/make_pair" "$top/p0" 400 300 >/dev/null
cp "$top/p0/first.bmp" "$top/work/ref.bmp"
for i in $(seq 1 20); do
  mkdir -p "$top/p$i" && "$linux/tools/make_pair" "$top/p$i" $((100 + i)) 75 >/dev/null
  cp "$top/p$i/first.bmp" "$top/work/o$((2 * i - 1)).bmp"
  cp "$top/p$i/second.bmp" "$top/work/o$((2 * i)).bmp"
done
cp "$top/work/"*.bmp "$top/expected/"
(cd "$top/expected" && for i in $(seq 1 40); do "$linux/common_colours" ref o$i >/dev/null; mv ref_clear.bmp ref_clear.$i; done)
failures=0 in_place=0 wrong=0 left=0
for round in $(seq 1 "$rounds"); do
  declare -A before=()
  for f in "$top/work/"*.bmp; do before[$(basename "$f")]=$(stat -c %i "$f"); done
  seq 1 40 | xargs -P "$parallel" -I{} sh -c "cd '$top/work' && wine '$exe' ref o{} >/dev/null 2>'$top/err{}.txt'; echo \$? >'$top/rc{}.txt'"
  for i in $(seq 1 40); do
    if [ "$(cat "$top/rc$i.txt")" != 0 ]; then failures=$((failures + 1)); echo "round $round run $i: $(cat "$top/err$i.txt")"; fi
    if [ "$round" -gt 1 ]; then
      for o in refo$i.bmp o${i}_clear.bmp; do
        [ "${before[$o]:-x}" = "$(stat -c %i "$top/work/$o")" ] && in_place=$((in_place + 1))
      done
    fi
  done
  # The reference's clear image is the one some run wrote, whole.
  ok=no; for i in $(seq 1 40); do cmp -s "$top/expected/ref_clear.$i" "$top/work/ref_clear.bmp" && ok=yes; done
  [ $ok = yes ] || { wrong=$((wrong + 1)); echo "round $round: ref_clear.bmp is no run's"; }
  for o in $(cd "$top/expected" && ls *.bmp); do cmp -s "$top/expected/$o" "$top/work/$o" || { wrong=$((wrong + 1)); echo "round $round: $o differs"; }; done
  left=$((left + $(ls -A "$top/work" | grep -c '^\.common_colours')))
  rm -f "$top/work"/.common_colours-*
done
echo "runs $((40 * rounds)) failures $failures in_place $in_place wrong $wrong left $left"
