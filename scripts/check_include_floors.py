#!/usr/bin/env python3
"""Fails when a source file includes a header from a floor above its own.

The floors, from the ground up (README, "Layout"):
  quelvar:          foundation < platform < crypto < core < api, state
                    < auth, vault, run, inject, share, audit < shell < main.cpp
  quelvar-desktop:  foundation < platform < the rest of the host,
                    and nothing of quelvar-cli/.
A file may include its own floor and any floor below it. Production files are
checked, and so are the helpers tests share (fixtures, test servers); a test itself
(x_test.cpp) may reach any floor, as a test of the host as a whole process kept in
the desktop's platform folder does. An include not found in the source tree is one
the build generates (the Unicode table) and stands outside the floors.

Usage: check_include_floors.py [SOURCE_ROOT]   (default: the folder above scripts/)
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".cpp", ".inc", ".in")

# quelvar's floors above the foundation: number, name, the folders of quelvar-cli/src.
CLI_FLOOR_FOLDERS = [
    (2, "platform", ["platform"]),
    (3, "crypto", ["crypto"]),
    (4, "core", ["core"]),
    (5, "api/state", ["api", "state"]),
    (6, "subsystems", ["auth", "vault", "run", "inject", "share", "audit"]),
    (7, "shell", ["shell"]),
]
CLI_FLOORS = {folder: (number, name) for number, name, folders in CLI_FLOOR_FOLDERS for folder in folders}
FOUNDATION = (1, "foundation")


def floor_of(root, path):
    """The floor of a file under root, or None for a file outside the floors."""
    rel = os.path.relpath(path, root).replace(os.sep, "/")
    parts = rel.split("/")
    if parts[0] == "foundation":
        return FOUNDATION
    if rel.startswith("quelvar-cli/src/"):
        rest = parts[2:]
        if len(rest) == 1:
            return (8, "main") if rest[0] == "main.cpp" else None
        return CLI_FLOORS.get(rest[0])
    if rel.startswith("quelvar-desktop/src/"):
        rest = parts[2:]
        if rest[0] == "platform":
            return (2, "desktop platform")
        return (3, "desktop host")
    return None


def include_roots(root, path):
    """Where an include of this file is looked for after its own folder."""
    rel = os.path.relpath(path, root).replace(os.sep, "/")
    roots = [os.path.join(root, "foundation", "src")]
    if rel.startswith("quelvar-cli/"):
        roots.insert(0, os.path.join(root, "quelvar-cli", "src"))
    if rel.startswith("quelvar-desktop/"):
        roots.insert(0, os.path.join(root, "quelvar-desktop", "src"))
        # Not on the host's include path, but a header of quelvar's named as quelvar
        # names it must still be caught.
        roots.append(os.path.join(root, "quelvar-cli", "src"))
    return roots


def resolve(root, path, name):
    for folder in [os.path.dirname(path)] + include_roots(root, path):
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return candidate
    # Generated headers (foundation/version.h) live in the build tree.
    if name.startswith("foundation/"):
        return os.path.join(root, "foundation", "src", name)
    return None


def is_test(path):
    return path.endswith("_test.cpp")


def source_files(root):
    for top in ("foundation", "quelvar-cli", "quelvar-desktop"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def climbing_includes(root):
    cli = os.path.join(root, "quelvar-cli") + os.sep
    for path in source_files(root):
        if is_test(path):
            continue
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        floor = floor_of(root, path)
        with open(path, encoding="utf-8") as source:
            lines = source.readlines()
        for number, line in enumerate(lines, start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            target = resolve(root, path, name)
            if target is None:
                continue
            where = f"{rel}:{number}: includes \"{name}\""
            if rel.startswith("quelvar-desktop/") and target.startswith(cli):
                yield f"{where}: quelvar-desktop includes nothing of quelvar-cli/"
                continue
            if floor is None and rel.startswith("quelvar-cli/src/"):
                yield f"{where}: {rel} stands on no floor; give its folder one"
                continue
            target_floor = floor_of(root, target)
            if floor is None or target_floor is None:
                continue
            if target_floor[0] > floor[0]:
                yield (f"{where}: {floor[1]} (floor {floor[0]}) includes "
                       f"{target_floor[1]} (floor {target_floor[0]}), a floor above it")


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                           else os.path.join(os.path.dirname(__file__), ".."))
    faults = list(climbing_includes(root))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
