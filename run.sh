#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts the manager in a demo
# working folder whose game server is the simulator in tools/.
#   ./run.sh [working-folder]      (default ./workdir)
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target TorvaneServerManager tvn_server_sim tvn_make_demo tvn_sql

workdir=${1:-"$root/workdir"}
mkdir -p "$workdir"
workdir=$(cd "$workdir" && pwd)
if [ ! -f "$workdir/startup.xml" ]; then
  "$root/build/bin/tvn_make_demo" "$workdir" "$root/build/bin/tvn_server_sim"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running on Qt's offscreen platform (no window is shown)."
  export QT_QPA_PLATFORM=offscreen
fi
cd "$workdir"
exec "$root/build/bin/TorvaneServerManager"
