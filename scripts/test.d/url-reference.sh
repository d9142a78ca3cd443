#!/usr/bin/env bash
# The URL parser's reference table (tests/fixtures/url/reference.json) must still be what Node's
# built-in URL answers for tests/fixtures/url/cases.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v node >/dev/null; then
  echo "node is not installed: URL reference check skipped"
  exit 0
fi
node tests/fixtures/url/reference.mjs | diff -u tests/fixtures/url/reference.json - && echo "URL reference table is current"
