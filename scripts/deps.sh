#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, if missing.
set -euo pipefail
pkgs=(g++ cmake make flex libtbb-dev libsimdjson-dev libgtest-dev node-d3-hierarchy libpcre2-dev libyaml-cpp-dev "$@")
# libgit2 (headers; its version picks the source the static build uses), the
# static zlib and http-parser it is linked with, and git for the tests.
pkgs+=(libgit2-dev zlib1g-dev libhttp-parser-dev pkg-config git)
# The d3 modules the history page embeds (their browser builds).
pkgs+=(node-d3-array node-d3-color node-d3-interpolate node-d3-format node-d3-time node-d3-time-format
  node-d3-scale node-d3-path node-d3-shape)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
