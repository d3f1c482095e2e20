#!/usr/bin/env bash
# with-camera.sh CMD [ARG...]: runs CMD with the emulated USB camera plugged in, inside the
# test VM (as root), and unplugs it afterwards; CMD's exit code is the script's. The
# camera's state directory is $UVC_CAMERA_STATE (default /run/uvc-camera): its node is in
# "node", faults go to "commands" (see tests/uvc/camera/main.cpp).
#   VM_SMP=1 ../shared/tools/vm/run-in-vm.sh tests/uvc/with-camera.sh v4l2-ctl --list-devices
set -u
here=$(cd "$(dirname "$0")" && pwd)
camera=${UVC_CAMERA:-$here/../../build/tests/uvc/uvc_camera}
state=${UVC_CAMERA_STATE:-/run/uvc-camera}
[ $# -ge 1 ] || { echo "usage: $0 CMD [ARG...]" >&2; exit 2; }
[ -x "$camera" ] || { echo "no $camera: build the uvc_camera target" >&2; exit 2; }

rm -rf "$state"
"$camera" --state "$state" &
pid=$!
for _ in $(seq 600); do
  [ -s "$state/node" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the camera did not come up" >&2; exit 1; }
  sleep 0.1
done
[ -s "$state/node" ] || { echo "the camera did not come up" >&2; kill "$pid"; exit 1; }
"$@"
rc=$?
kill "$pid"
wait "$pid"
exit "$rc"
