#!/usr/bin/env bash
# Makes a real screen picture for the benchmarks: a private Xvfb of the given
# size showing three overlapping browser windows with documents, grabbed whole.
#   bench/make_screens.sh 3840 2160 /tmp/screens/screen-2160.png
# Then: KIVO_BENCH_SCREENS=/tmp/screens build-release/bench/core/bench_core
# (the guide benchmarks take every picture there, cut to their own size).
set -eu
W=$1 H=$2 OUT=$3
exec {fd}<> <(:)
Xvfb -displayfd $fd -screen 0 ${W}x${H}x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
read -r -t 30 num <&$fd
export DISPLAY=:$num
mkdir -p "$(dirname "$OUT")"
prof=$(mktemp -d)
# A few browser windows with documents, side by side and overlapping.
chromium --no-sandbox --user-data-dir=$prof/a --no-first-run --disable-gpu --window-position=0,0 --window-size=$((W*6/10)),$((H*9/10)) file:///usr/share/doc/ccache/manual.html >/dev/null 2>&1 &
P1=$!
chromium --no-sandbox --user-data-dir=$prof/b --no-first-run --disable-gpu --window-position=$((W*45/100)),$((H/10)) --window-size=$((W*55/100)),$((H*8/10)) file:///usr/share/doc/bzip2/manual.html >/dev/null 2>&1 &
P2=$!
chromium --no-sandbox --user-data-dir=$prof/c --no-first-run --disable-gpu --window-position=$((W/5)),$((H/2)) --window-size=$((W/2)),$((H*45/100)) file:///usr/share/doc/gcc-12/NEWS.html >/dev/null 2>&1 &
P3=$!
sleep ${SETTLE:-12}  # longer on a busy machine, until the pages are drawn
ffmpeg -loglevel error -y -f x11grab -video_size ${W}x${H} -i $DISPLAY -frames:v 1 "$OUT"
kill $P1 $P2 $P3 2>/dev/null || true
sleep 1
kill $XPID 2>/dev/null || true
rm -rf $prof
