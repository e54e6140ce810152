#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine.
set -euo pipefail

bash "$(dirname "$0")/apt-install.sh" \
  cmake ninja-build g++ pkg-config valgrind \
  libboost1.81-dev libjsoncpp-dev libutfcpp-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  chromium
