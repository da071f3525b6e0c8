#!/usr/bin/env python3
"""The include check on small made-up trees: what it lets through, what it flags."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_includes  # noqa: E402


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


# platform < engine/core/base < engine/core/values, and two app libraries.
BASE_TREE = {
    "platform/CMakeLists.txt": "tvn_library(tvn_platform DEPENDS Threads::Threads)\n",
    "platform/files.h": "#pragma once\n",
    "engine/core/base/CMakeLists.txt": "tvn_library(tvn_engine_base DEPENDS tvn_platform)\n",
    "engine/core/base/stream.h": '#include "platform/files.h"\n',
    "engine/core/values/CMakeLists.txt": "tvn_library(tvn_engine_values DEPENDS tvn_engine_base)\n",
    "engine/core/values/variant.h": '#include "engine/core/base/stream.h"\n#include "platform/files.h"\n',
    "app/console/CMakeLists.txt": "tvn_library(tvn_console DEPENDS tvn_platform)\n",
    "app/console/parser.h": "#include <string>\n",
    "app/forms/CMakeLists.txt": "tvn_library(tvn_forms DEPENDS Qt6::Widgets tvn_console)\n",
    "app/forms/window.cpp": '#include <QLabel>\n#include "app/console/parser.h"\n',
    "tools/sim/CMakeLists.txt": "add_executable(sim main.cpp)\n",
    "tools/sim/main.cpp": '#include "app/forms/window.h"\n',
}

CASES = [
    # (what, extra or replaced files, expected fault fragments)
    ("a clean tree passes", {}, []),
    ("a header of a higher layer",
     {"engine/core/base/stream.h": '#include "engine/core/values/variant.h"\n'},
     ["engine/core/base/stream.h: includes engine/core/values/variant.h of engine/core/values,"
      " a higher layer"]),
    ("a sibling the CMakeLists.txt does not depend on",
     {"app/console/parser.h": '#include "app/forms/window.h"\n', "app/forms/window.h": ""},
     ["app/console/parser.h: includes app/forms/window.h, but app/console/CMakeLists.txt"
      " does not depend on tvn_forms"]),
    ("a dependency pointing up",
     {"engine/core/base/CMakeLists.txt": "tvn_library(tvn_engine_base DEPENDS tvn_platform tvn_engine_values)\n"},
     ["engine/core/base/CMakeLists.txt: depends on engine/core/values, a higher layer"]),
    ("Qt in a library that does not use it",
     {"app/console/parser.h": "#include <QString>\n"},
     ["app/console/parser.h: includes <QString>, but app/console does not use Qt"]),
    ("a library outside the layer order",
     {"engine/mystery/CMakeLists.txt": "tvn_library(tvn_mystery)\n"},
     ["engine/mystery: not placed in the layer order"]),
    ("a test header in a library",
     {"app/console/parser.h": '#include "tests/helper.h"\n', "tests/helper.h": ""},
     ["app/console/parser.h: includes tests/helper.h, which belongs to no library"]),
]


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for what, changes, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**BASE_TREE, **changes})
                faults = check_includes.check(root)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, fragment in zip(sorted(faults), sorted(expected)):
                    self.assertIn(fragment, fault)


if __name__ == "__main__":
    unittest.main()
