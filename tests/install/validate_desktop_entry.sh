#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate without errors, warnings or hints.
set -euo pipefail
entry=$1
if ! command -v desktop-file-validate >/dev/null; then
  echo "SKIP: desktop-file-validate is not installed (package desktop-file-utils)"
  exit 77
fi
said=$(desktop-file-validate "$entry" 2>&1) || { echo "$said"; exit 1; }
if [[ -n "$said" ]]; then
  echo "$said"
  exit 1
fi
