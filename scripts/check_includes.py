#!/usr/bin/env python3
"""Checks that no library includes a header it must not see.

Every source folder with a CMakeLists.txt is one library (or, for app/main,
the manager's executable). A file of a library may include headers of
  - its own folder,
  - a library its CMakeLists.txt depends on, directly or through another,
and never one of a higher layer (LAYERS below), even when the CMakeLists.txt
says it depends on it: a dependency must point down. A library that does not
depend on Qt includes no Qt header. Tools, tests and benchmarks may include
anything and are not checked.

    scripts/check_includes.py [project-root]

Prints one line per fault and exits 1 when there is any.
"""

import os
import re
import sys

# Lower layers first; a library may use its own layer's or a lower one's
# libraries (a sibling only when its CMakeLists.txt depends on it). A folder
# is placed by its longest prefix listed here.
LAYERS = [
    ["platform"],
    # The host dataset model stands in for the host class library the
    # engine's dataset derives from: it uses nothing of the engine, and the
    # engine names its field types.
    ["dataset_base"],
    ["engine/core/base"],
    ["engine/core/values"],
    ["engine/core/schema"],
    ["engine/core/cursor"],
    # SQL text (the lexer, statement scanning, parameters, quoting): filters
    # read it as well as the SQL statements, so it sits below both.
    ["engine/core/sql_text"],
    ["engine/core/expressions"],
    # What the table data builds on: its search plans and scans, and the
    # managers of its fields, indexes and sequences.
    ["engine/core/tables/search", "engine/core/tables/managers"],
    ["engine/core/tables"],
    ["engine/storage/codecs", "engine/storage/pages", "engine/storage/disk/crypto"],
    ["engine/storage/btree"],
    ["engine/storage/blobs"],
    ["engine/storage/memory", "engine/storage/temporary"],
    ["engine/storage/disk"],
    # Rows and data items of disk tables, on the disk container and its files.
    ["engine/storage/disk/rows"],
    # Disk tables and the disk database, over the rows and the table locks.
    ["engine/storage/disk/tables"],
    # The engine's local cursor, over any database object.
    ["engine/dataset/cursor"],
    # Local sessions and the database registry, over the cursor and every engine.
    ["engine/dataset/session"],
    # One layer: the dataset libraries use each other as their DEPENDS say.
    ["engine/dataset",
     "engine/dataset/definitions",
     "engine/dataset/components",
     "engine/dataset/cursor_dataset",
     "engine/dataset/table",
     "engine/dataset/restructure"],
    ["engine/sql"],
    # The statement loop, over the operators.
    ["engine/sql/statements"],
    # The statements: queries and table definitions, then the changes that
    # run queries, then the query component that holds them all.
    ["engine/sql/select", "engine/sql/definitions"],
    ["engine/sql/changes"],
    ["engine/sql/query"],
    ["host"],
    ["report"],
    ["config", "stats"],
    ["app"],
]
# Source trees whose folders are libraries; everything else (tools, tests,
# bench) may include anything.
LIBRARY_ROOTS = ["platform", "dataset_base", "engine", "host", "report", "config", "stats", "app"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ANGLE_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.MULTILINE)
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*)$")
LIBRARY_CALL = re.compile(r"tvn_library\(\s*(\w+)([^)]*)\)")
EXECUTABLE_CALL = re.compile(r"add_executable\(\s*(\w+)")
LINK_CALL = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)")


def layer_of(folder):
    best = None
    for rank, prefixes in enumerate(LAYERS):
        for prefix in prefixes:
            if folder == prefix or folder.startswith(prefix + "/"):
                if best is None or len(prefix) > len(best[1]):
                    best = (rank, prefix)
    return None if best is None else best[0]


def read_libraries(root):
    """{folder: (target, [dependencies])} for every library folder."""
    libraries = {}
    for tree in LIBRARY_ROOTS:
        for dirpath, _, filenames in os.walk(os.path.join(root, tree)):
            if "CMakeLists.txt" not in filenames:
                continue
            folder = os.path.relpath(dirpath, root)
            with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
                text = re.sub(r"#.*", "", f.read())
            match = LIBRARY_CALL.search(text)
            if match:
                words = match.group(2).split()
                libraries[folder] = (match.group(1), [w for w in words if w != "DEPENDS"])
                continue
            match = EXECUTABLE_CALL.search(text)
            if match:
                target = match.group(1)
                dependencies = []
                for link in LINK_CALL.finditer(text):
                    if link.group(1) == target:
                        dependencies += [w for w in link.group(2).split()
                                         if w not in ("PRIVATE", "PUBLIC", "INTERFACE")]
                libraries[folder] = (target, dependencies)
    return libraries


def closure(target, dependencies_of):
    seen = set()
    stack = [target]
    while stack:
        for dependency in dependencies_of.get(stack.pop(), []):
            if dependency not in seen:
                seen.add(dependency)
                stack.append(dependency)
    return seen


def check(root):
    faults = []
    libraries = read_libraries(root)
    folder_of = {target: folder for folder, (target, _) in libraries.items()}
    dependencies_of = {target: deps for target, deps in libraries.values()}

    for folder in sorted(libraries):
        if layer_of(folder) is None:
            faults.append(f"{folder}: not placed in the layer order of scripts/check_includes.py")

    for folder, (target, dependencies) in sorted(libraries.items()):
        rank = layer_of(folder)
        if rank is None:
            continue
        for dependency in dependencies:
            other = folder_of.get(dependency)
            if other is not None and layer_of(other) is not None and layer_of(other) > rank:
                faults.append(f"{folder}/CMakeLists.txt: depends on {other}, a higher layer")

        reachable = closure(target, dependencies_of)
        uses_qt = any(name.startswith("Qt6::") for name in reachable)
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(os.path.join(root, path), encoding="utf-8") as f:
                text = f.read()
            for header in QUOTED_INCLUDE.findall(text):
                if not os.path.isfile(os.path.join(root, header)):
                    continue  # a system header written with quotes
                owner = os.path.dirname(header)
                if owner == folder:
                    continue
                if owner not in libraries:
                    faults.append(f"{path}: includes {header}, which belongs to no library")
                    continue
                owner_rank = layer_of(owner)
                if owner_rank is not None and owner_rank > rank:
                    faults.append(f"{path}: includes {header} of {owner}, a higher layer")
                elif libraries[owner][0] not in reachable:
                    faults.append(f"{path}: includes {header}, but {folder}/CMakeLists.txt"
                                  f" does not depend on {libraries[owner][0]}")
            if not uses_qt:
                for header in ANGLE_INCLUDE.findall(text):
                    if QT_HEADER.match(header):
                        faults.append(f"{path}: includes <{header}>, but {folder} does not use Qt")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include fault(s)")
        return 1
    print("includes follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
