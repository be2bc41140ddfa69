#!/usr/bin/env python3
"""Checks that every include of the project's own headers runs downwards through the layers.

Usage: check-includes.py [SOURCE_DIR]   (default: the folder above this script)

The layers, lowest first: engine/base (log, C-locale numbers, allocation hooks, text scanning,
timers and statistics), engine/dsp, engine/fx, engine/effects, plugin/core, plugin, editor.
A source or header may include its own layer and the layers below it, never one above. The
tests, benchmarks and fuzz targets sit outside the layers and may include any of them. Prints
each upward include as "file:line: includes path (layer above)" and exits 1 when there is one.
"""

import os
import re
import sys

# Folder prefixes by layer, lowest first; the longest prefix that matches a path decides.
LAYERS = [
    "engine/base",
    "engine/dsp",
    "engine/fx",
    "engine/effects",
    "plugin/core",
    "plugin",
    "editor",
]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def layer_of(path):
    """The layer index of a path relative to the source folder, or None outside the layers."""
    best = None
    best_length = -1
    for index, prefix in enumerate(LAYERS):
        if (path == prefix or path.startswith(prefix + "/")) and len(prefix) > best_length:
            best = index
            best_length = len(prefix)
    return best


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    upward = 0
    checked = 0
    for top in ("engine", "plugin", "editor"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                relative = os.path.relpath(full, root).replace(os.sep, "/")
                own = layer_of(relative)
                if own is None:
                    continue
                checked += 1
                with open(full, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE_LINE.match(line)
                        if not match:
                            continue
                        target = layer_of(match.group(1))
                        if target is not None and target > own:
                            print("%s:%d: includes %s (%s is above %s)"
                                  % (relative, number, match.group(1), LAYERS[target], LAYERS[own]))
                            upward += 1
    if checked == 0:
        print("no sources found under %s" % root)
        return 1
    if upward:
        print("%d upward include(s) in %d files checked" % (upward, checked))
        return 1
    print("every include runs downwards (%d files checked)" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
