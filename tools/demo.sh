#!/usr/bin/env bash
# The main job: sets up, builds and walks a working session of the 1C web
# client through the browser extension host KorvanePOSChr. The session tool
# plays the browser: it starts the stand-in integration service on loopback,
# starts the host as the browser does and speaks native-messaging frames to
# it; the host loads the built add-in library from its own folder. Every
# request and reply is printed, with the requests the service received and
# the slips.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build-release -G Ninja >/dev/null
cmake --build build-release -j "$(nproc)" --target KorvanePOSChr korvanepos korvane-host-session >/dev/null

build-release/bin/korvane-host-session
