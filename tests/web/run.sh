#!/usr/bin/env bash
# The web build in a browser: installs puppeteer-core from the lock file into
# tests/web/node_modules (it drives Debian's chromium and downloads none),
# builds the page with scripts/web and runs web_test.mjs against it.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -d node_modules/puppeteer-core ] || ! npm ls --silent >/dev/null 2>&1; then
  npm ci --no-audit --no-fund --loglevel=error
fi
../../scripts/web
exec node --test-reporter=spec web_test.mjs
