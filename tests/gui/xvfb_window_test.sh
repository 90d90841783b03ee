#!/bin/sh
# Starts vkpwizard under a real X server (xvfb-run) and waits for its window: the screenshot is
# taken of the window found by its exact title, so an image means the window appeared with the
# expected title. The image is kept as a build artefact.
# Usage: xvfb_window_test.sh <vkpwizard> <screenshot folder>
set -eu
program=$1
shots=$2
for tool in xvfb-run xwininfo import identify; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$shots"
rm -f "$shots/vkpwizard-first-page.png"
title="Varnook Pro 1.5 "

# xvfb-run -a may hand out a display whose server is not up yet (a known race of its
# free-number search when X servers start and stop around it): a run that could not reach its
# display is tried again, up to three times.
attempt() {
  xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
  program=$1 shot=$2 title=$3
  QT_QPA_PLATFORM=xcb "$program" &
  pid=$!
  found=0
  for i in $(seq 1 150); do
    # xwininfo finds the window by its exact name without waiting for a click, as import would.
    id=$(xwininfo -name "$title" 2>/dev/null | sed -n "s/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p")
    if [ -n "$id" ] && import -window "$id" "$shot" 2>/dev/null; then found=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$found" = 1 ]
' sh "$program" "$shots/vkpwizard-first-page.png" "$title"
}
ok=0
for try in 1 2 3; do
  if attempt; then ok=1; break; fi
  echo "attempt $try: no window"
done
[ "$ok" = 1 ] || {
  echo "no window titled '$title' appeared"
  exit 1
}

size=$(identify -format '%w %h' "$shots/vkpwizard-first-page.png")
set -- $size
echo "window '$title': $1 x $2 pixels, $shots/vkpwizard-first-page.png"
# The first page carries the 164 x 314 watermark beside its text.
[ "$1" -ge 400 ] && [ "$2" -ge 314 ]
