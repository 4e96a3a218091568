#!/usr/bin/env bash
# Sets up a fresh machine, builds Quillstone and starts it. Unless a backend
# origin is configured (QUILLSTONE_BACKEND_URL, or the setting
# "quillstone.backendBaseURL"), it first starts the development backend on a
# free 127.0.0.1 port and points the application at it; the backend stops
# when the application quits, and its data folder stays for the next run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): run it from a desktop session, or anyway with 'xvfb-run bash scripts/run.sh' or 'QT_QPA_PLATFORM=offscreen bash scripts/run.sh'." >&2
  exit 1
fi

# The same folder and flags as scripts/test.sh; only the two programs are built.
QS_BUILD_TARGETS="quillstone quillstone-devserver" "$root/scripts/setup.sh" "$root/build" -DQS_BUILD_TESTS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

settings="${XDG_CONFIG_HOME:-$HOME/.config}/Quillstone/UserDefaults.json"
if [[ -n "${QUILLSTONE_BACKEND_URL:-}" ]] \
  || { [[ -f "$settings" ]] && grep -Eq '"quillstone\.backendBaseURL"[[:space:]]*:[[:space:]]*"[^"]+' "$settings"; }; then
  exec "$root/build/src/quillstone" "$@"
fi

data="${XDG_DATA_HOME:-$HOME/.local/share}/Quillstone-devserver"
mkdir -p "$data"
log="$data/devserver.log"
portdir=$(mktemp -d)
server_pid=
stop_server() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$portdir"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# The whole log goes to the data folder; verification codes (there is no
# e-mail here) are also shown in this terminal.
"$root/build/devserver/quillstone-devserver" --data "$data" --port 0 --port-file "$portdir/port" \
  > >(tee -a "$log" | grep --line-buffered 'verification code' >&2) 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  [[ -s "$portdir/port" ]] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The development backend did not start; see $log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s "$portdir/port" ]]; then
  echo "The development backend did not start in time; see $log" >&2
  exit 1
fi
origin="http://127.0.0.1:$(cat "$portdir/port")"
echo "Development backend on $origin (data in $data, log in $log)"
QUILLSTONE_BACKEND_URL="$origin" "$root/build/src/quillstone" "$@"
