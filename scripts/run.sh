#!/usr/bin/env bash
# Installs what is missing, builds, installs the programs into the device root and runs the main program,
# FerrovaneEx, in an X11 window (FERROVANE_DISPLAY=x11; headless when there is no display). The device
# root is $DEVICE_ROOT, else the repository's device/. Arguments go to the program ("-new", "-hide").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/setup.sh
# A build tree that exists keeps its configuration (the test command's warnings as errors among it), so
# that nothing is built again for another one.
if [ -f build/CMakeCache.txt ]; then
    scripts/build.sh build
else
    scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
export DEVICE_ROOT="${DEVICE_ROOT:-$root/device}"
tool=build/platform/tools/device/ferrovane-device
"$tool" install >/dev/null
if [ -n "${DISPLAY:-}" ]; then
    export FERROVANE_DISPLAY="${FERROVANE_DISPLAY:-x11}"
else
    echo "No display: FerrovaneEx runs headless; drive it with $tool." >&2
fi
# The program's host file, as the store spells its device path.
program="$("$tool" host-path '\program files\ferrovane\ferrovane.exe')"
exec "$program" "$@"
