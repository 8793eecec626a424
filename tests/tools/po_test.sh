#!/usr/bin/env bash
# The languages' PO files as gettext's own checker reads them: well-formed, every header field
# there, the same printf conversions in each translation as in its German original, and one
# mnemonic "&" in a translation where the original has one.
#   po_test.sh PO_FOLDER
set -euo pipefail
command -v msgfmt >/dev/null || { echo "FAILED: msgfmt is not installed (the set-up installs gettext)" >&2; exit 1; }
for po in "$1"/*.po; do
  msgfmt --check --check-accelerators='&' --output-file=/dev/null "$po"
done
echo "po: ok"
