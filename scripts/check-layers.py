#!/usr/bin/env python3
"""Fails when a file of src/ includes a header of a layer above its own.

The layers, bottom up, are the STOWLY_LAYERS list of the top-level CMakeLists.txt. A file may
include headers of its own layer and of the layers below; a header without a folder is one the
build generates for the core (the catalogue's text ids).
   scripts/check-layers.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
listed = re.search(r"set\(STOWLY_LAYERS ([^)]*)\)", (root / "CMakeLists.txt").read_text())
if not listed:
    sys.exit("check-layers: CMakeLists.txt has no set(STOWLY_LAYERS ...)")
layers = listed.group(1).split()
rank = {name: i for i, name in enumerate(layers)}
generated_layer = "core"

wrong = []
for path in sorted((root / "src").rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    own = path.relative_to(root / "src").parts[0]
    if own not in rank:
        wrong.append(f"{path.relative_to(root)}: the folder src/{own} is in no layer")
        continue
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        included = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if not included:
            continue
        target = included.group(1)
        layer = target.split("/")[0] if "/" in target else generated_layer
        if layer not in rank:
            wrong.append(f"{path.relative_to(root)}:{number}: includes {target}, which is in no layer")
        elif rank[layer] > rank[own]:
            wrong.append(f"{path.relative_to(root)}:{number}: {own} includes {target} of {layer}, a layer above it")

for line in wrong:
    print(line)
if wrong:
    print(f"check-layers: {len(wrong)} include(s) against the order {' -> '.join(layers)}")
    sys.exit(1)
