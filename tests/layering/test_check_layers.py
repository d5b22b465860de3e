#!/usr/bin/env python3
"""The layering check against faults made on purpose, each in a copy of the source tree.

Each mutation breaks the layers of docs/ARCHITECTURE.md one way; the check must fail and name the file, the line
and the include (or the target and the link). The tree as it stands must pass.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
CHECK = HERE / "check_layers.py"
KEPT = (".h", ".cpp", "CMakeLists.txt")
SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else HERE.parents[1] / "src")

# (what, file relative to src/, line inserted after the file's first line, words the report must hold)
INCLUDE_MUTATIONS = [
    ("angle-bracket include upward", "members/topup.h", "#include <sales/salecommit.h>",
     ["members/topup.h:2:", "<sales/salecommit.h>", "sales"]),
    ("relative include upward", "members/topup.h", '#include "../sales/salecommit.h"',
     ["members/topup.h:2:", '"../sales/salecommit.h"', "sales/salecommit.h"]),
    ("relative include into the own subsystem's windows", "members/topup.cpp", '#include "ui/hy_frm.h"',
     ["members/topup.cpp:2:", '"ui/hy_frm.h"', "members/ui"]),
    ("members window including a sales window", "members/ui/memberopcommands.cpp",
     '#include "sales/ui/huiytk_frm.h"', ["members/ui/memberopcommands.cpp:2:", "sales/ui/huiytk_frm.h"]),
    ("sms window including a members window", "sms/ui/smsform.cpp", '#include "members/ui/memberhandover.h"',
     ["sms/ui/smsform.cpp:2:", "members/ui/memberhandover.h"]),
    ("rules including the report layer, which links Widgets", "sales/salereceipt.h",
     '#include "platform/report/report.h"', ["sales/salereceipt.h:2:", "platform/report"]),
    ("ground-floor window including a subsystem's window", "core/ui/hygrid.h", "#include <members/ui/hy_frm.h>",
     ["core/ui/hygrid.h:2:", "<members/ui/hy_frm.h>"]),
    ("a window including the main window", "records/ui/recordcommands.cpp", '#include "app/mainform_frm.h"',
     ["records/ui/recordcommands.cpp:2:", "app/mainform_frm.h"]),
]

# (what, CMake file relative to src/, text appended, words the report must hold)
LINK_MUTATIONS = [
    ("rules target linking upward", "members/CMakeLists.txt", "target_link_libraries(hy_members PUBLIC hy_sales)",
     ["members/CMakeLists.txt:", "hy_members", "hy_sales"]),
    ("window target linking upward", "members/ui/CMakeLists.txt",
     "target_link_libraries(hy_members_ui\n  PRIVATE hy_sales_ui)", ["members/ui/CMakeLists.txt:", "hy_sales_ui"]),
    ("rules target linking the report layer", "core/CMakeLists.txt", "target_link_libraries(hy_core PRIVATE hy_report)",
     ["core/CMakeLists.txt:", "hy_core", "hy_report"]),
    ("rules target linking Widgets", "sales/CMakeLists.txt", "target_link_libraries(hy_sales PUBLIC Qt6::Widgets)",
     ["sales/CMakeLists.txt:", "hy_sales", "Qt6::Widgets"]),
    ("rules target linking a Widgets-family module", "sales/CMakeLists.txt",
     "target_link_libraries(hy_sales PRIVATE Qt6::Svg)", ["sales/CMakeLists.txt:", "hy_sales", "Qt6::Svg"]),
    ("link through a CMake variable", "members/CMakeLists.txt",
     "set(upward_links hy_sales)\ntarget_link_libraries(hy_members PUBLIC ${upward_links})",
     ["members/CMakeLists.txt:", "hy_members", "hy_sales"]),
    ("link through a generator expression", "members/CMakeLists.txt",
     "target_link_libraries(hy_members PUBLIC $<BUILD_INTERFACE:hy_sales>)",
     ["members/CMakeLists.txt:", "hy_members", "hy_sales"]),
    ("link added in the root CMakeLists.txt", "../CMakeLists.txt", "target_link_libraries(hy_members PRIVATE hy_sales)",
     ["/CMakeLists.txt:", "hy_members", "hy_sales"]),
]

# (what, [(file relative to src/, "create" | "insert" after the first line | "append", text)], words the report
# must hold): faults that take a new file.
FILE_MUTATIONS = [
    ("a .hpp header including upward", [("members/memberbridge.hpp", "create", '#pragma once\n#include "sales/salecommit.h"\n')],
     ["members/memberbridge.hpp:2:", "sales/salecommit.h", "sales"]),
    ("a new top-level folder as an include bridge",
     [("bridge/bridge.h", "create", '#pragma once\n#include "sales/salecommit.h"\n'),
      ("members/topup.h", "insert", '#include "bridge/bridge.h"')], ["bridge/bridge.h:1:", "no layer"]),
    ("a new top-level folder as a link bridge",
     [("bridge/CMakeLists.txt", "create", "add_library(hy_bridge STATIC bridge.cpp)\n"
                                          "target_link_libraries(hy_bridge PUBLIC hy_sales)\n"),
      ("members/CMakeLists.txt", "append", "target_link_libraries(hy_members PUBLIC hy_bridge)")],
     ["bridge/CMakeLists.txt:1:", "hy_bridge", "no layer"]),
]


def run_check(tree):
    return subprocess.run([sys.executable, str(CHECK), str(tree)], capture_output=True, text=True)


class LayeringCheck(unittest.TestCase):
    def setUp(self):
        # The check reads sources and CMake files only, so the copy holds only those.
        def other_files(folder, names):
            return [n for n in names if (pathlib.Path(folder) / n).is_file() and not n.endswith(KEPT)]
        self.folder = tempfile.TemporaryDirectory()
        self.tree = pathlib.Path(self.folder.name) / "src"
        shutil.copytree(SOURCE, self.tree, ignore=other_files)
        # The root CMakeLists.txt beside it: a link made there counts as much as one in src/.
        shutil.copy(SOURCE.parent / "CMakeLists.txt", self.tree.parent / "CMakeLists.txt")

    def tearDown(self):
        self.folder.cleanup()

    def assertFails(self, words):
        result = run_check(self.tree)
        self.assertEqual(result.returncode, 1, result.stdout)
        faults = [line for line in result.stdout.splitlines() if not line.startswith("layering:")]
        self.assertEqual(len(faults), 1, result.stdout)
        for word in words:
            self.assertIn(word, faults[0])

    def test_tree_as_it_stands_passes(self):
        result = run_check(self.tree)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_include_mutations(self):
        for what, file, include, words in INCLUDE_MUTATIONS:
            with self.subTest(what):
                path = self.tree / file
                original = path.read_text(encoding="utf-8")
                first, rest = original.split("\n", 1)
                path.write_text(f"{first}\n{include}\n{rest}", encoding="utf-8")
                try:
                    self.assertFails(words)
                finally:
                    path.write_text(original, encoding="utf-8")

    def test_link_mutations(self):
        for what, file, text, words in LINK_MUTATIONS:
            with self.subTest(what):
                path = self.tree / file
                original = path.read_text(encoding="utf-8")
                path.write_text(f"{original}\n{text}\n", encoding="utf-8")
                try:
                    self.assertFails(words)
                finally:
                    path.write_text(original, encoding="utf-8")

    def test_file_mutations(self):
        for what, edits, words in FILE_MUTATIONS:
            with self.subTest(what):
                originals = {}
                for file, how, text in edits:
                    path = self.tree / file
                    original = path.read_text(encoding="utf-8") if path.exists() else None
                    originals.setdefault(path, original)
                    path.parent.mkdir(parents=True, exist_ok=True)
                    if how == "create":
                        path.write_text(text, encoding="utf-8")
                    elif how == "append":
                        path.write_text(f"{original}\n{text}\n", encoding="utf-8")
                    else:
                        first, rest = original.split("\n", 1)
                        path.write_text(f"{first}\n{text}\n{rest}", encoding="utf-8")
                try:
                    self.assertFails(words)
                finally:
                    for path, original in originals.items():
                        if original is None:
                            path.unlink()
                        else:
                            path.write_text(original, encoding="utf-8")
                    shutil.rmtree(self.tree / "bridge", ignore_errors=True)

    def test_downward_forms_pass(self):
        # Every include form reaching down, and a comment naming a higher target, stay allowed.
        path = self.tree / "sales/ui/huiytk_frm.cpp"
        original = path.read_text(encoding="utf-8")
        first, rest = original.split("\n", 1)
        path.write_text(f"{first}\n#include <members/ui/memberhandover.h>\n#include \"../../core/money.h\"\n"
                        f"#include \"../salecommit.h\"\n{rest}", encoding="utf-8")
        cmake = self.tree / "sales/CMakeLists.txt"
        cmake.write_text(cmake.read_text(encoding="utf-8") + "# never target_link_libraries(hy_sales hy_records)\n",
                         encoding="utf-8")
        result = run_check(self.tree)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
