#!/usr/bin/env bash
# Builds the programs and decodes the bundled sample with the stub's own decoder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target stowly-inflate
build/bin/stowly-inflate < samples/sample.deflate
