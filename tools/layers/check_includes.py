#!/usr/bin/env python3
"""Fails when a source file includes a folder of a higher layer than its own.

The layers, lowest first; a folder of src/ not named here is a subsystem. A file may
include its own layer and the layers below it, never one above.
"""
import pathlib
import re
import sys

LAYERS = [
    ["core"],
    ["platform", "wire", "runtime", "embed"],
    None,  # the subsystems: every other folder of src/
    ["commands"],
    ["desktop", "app"],
    ["testhost", "tools"],
]
TOP = len(LAYERS) - 1
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def layer_of(folder):
    for index, names in enumerate(LAYERS):
        if names is not None and folder in names:
            return index
    return LAYERS.index(None)


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    src = root / "src"
    folders = {p.name for p in src.iterdir() if p.is_dir()}
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src)
        # The process entry and the developer programs stand above everything.
        own = TOP if len(rel.parts) == 1 else layer_of(rel.parts[0])
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) not in folders:
                continue
            if layer_of(match.group(1)) > own:
                faults.append(f"src/{rel}:{number}: includes {match.group(1)}/, a higher layer")
    for fault in faults:
        print(fault)
    print(f"include layers: {len(faults)} includes against the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
