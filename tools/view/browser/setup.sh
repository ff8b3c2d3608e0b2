#!/usr/bin/env bash
# Installs what the browser test needs and lacks: Debian's chromium (through
# apt-get, when run as root) and the pinned playwright-core (npm ci, when
# node_modules does not match package-lock.json). What cannot be installed is
# reported and left out; the browser test then reports itself skipped.
set -uo pipefail
cd "$(dirname "$0")"

if ! command -v chromium >/dev/null && ! command -v chromium-browser >/dev/null; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "browser test: installing chromium"
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium; } ||
      echo "browser test: could not install chromium" >&2
  else
    echo "browser test: chromium is missing (apt-get install chromium as root)" >&2
  fi
fi

if ! command -v npm >/dev/null; then
  echo "browser test: npm is missing; playwright-core is not installed" >&2
elif ! cmp -s package-lock.json node_modules/.pellmora-installed-lock 2>/dev/null; then
  echo "browser test: npm ci (playwright-core, pinned in package-lock.json)"
  if npm ci --no-audit --no-fund --loglevel=error; then
    cp package-lock.json node_modules/.pellmora-installed-lock
  else
    echo "browser test: npm ci failed" >&2
  fi
fi
exit 0
