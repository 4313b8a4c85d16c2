#!/usr/bin/env bash
# Installs what only the fuzz build needs (see install-deps.sh --fuzz).
exec "$(dirname "$0")/install-deps.sh" --fuzz
