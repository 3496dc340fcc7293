"""The layer check on small fixture trees: a clean tree passes, each planted
fault is reported with its file, line and rule."""

import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else str(Path(__file__).parents[2] / "scripts" / "check_layers")

README = """\
| Folder | What it holds | Namespace | May include | Public headers |
|---|---|---|---|---|
| `core` | basics | `kivo` | — | `error.hpp`, `version.hpp` |
| `shell` | the GUI shell | `kivo::shell` | `core`, `imgui` | `gui.hpp` |
| `editor/model` | marks | `kivo::editor::model` | `core` | `mark.hpp` |
| `platform` | Linux | `kivo::platform` | `core` | `folders.hpp` |
"""

CLEAN = {
    "core/error.hpp": "#pragma once\n#include <string>\n",
    "core/thread_impl.hpp": "#pragma once\n",
    "core/version.hpp.in": "#pragma once\n",  # generated into the build tree
    "core/thread.cpp": '#include "core/thread_impl.hpp"\n#include "core/error.hpp"\n',
    "shell/gui.hpp": "#pragma once\n#include <imgui.h>\n#include \"core/error.hpp\"\n",
    "shell/window.cpp": "#include <GLFW/glfw3.h>\n#include \"shell/gui.hpp\"\n#include \"core/version.hpp\"\n",
    "shell/x11_window.cpp": "#include <GLFW/glfw3.h>\n#include <X11/Xlib.h>\n",
    "editor/model/mark.hpp": "#pragma once\n#include <cairo.h>\n#include \"core/error.hpp\"\n",
    "platform/folders.hpp": "#pragma once\n",
    "platform/desktop.cpp": "#include <gtk/gtk.h>\n#include <X11/Xlib.h>\n#include \"core/error.hpp\"\n",
}

# (planted file, its text, what the report must name)
FAULTS = [
    ("editor/model/draw.cpp", "#include <vector>\n#include <imgui.h>\n",
     ["src/editor/model/draw.cpp:2:", "editor/model may not include ImGui", "`imgui`"]),
    ("editor/model/draw.cpp", '\n#include "shell/gui.hpp"\n',
     ["src/editor/model/draw.cpp:2:", "editor/model may not include shell", 'add `shell` to "May include"']),
    ("shell/input.cpp", '#include "core/thread_impl.hpp"\n',
     ["src/shell/input.cpp:1:", "core/thread_impl.hpp is not a public header of core",
      'add `thread_impl.hpp` to "Public headers"']),
    ("shell/about.cpp", '#include "core/gone.hpp"\n', ["src/shell/about.cpp:1:", "core/gone.hpp: no such header"]),
    ("core/screen.cpp", "#include <X11/Xlib.h>\n",
     ["src/core/screen.cpp:1:", "X11, GTK and GIO headers belong in platform and shell/x11_window.cpp only"]),
    ("shell/tray.cpp", "#include <gtk/gtk.h>\n", ["src/shell/tray.cpp:1:", "X11, GTK and GIO"]),
    ("platform/keys.cpp", "\n\n#include <GLFW/glfw3.h>\n",
     ["src/platform/keys.cpp:3:", "GLFW headers belong in shell only"]),
    ("capture/grab.cpp", '#include "core/error.hpp"\n',
     ["src/capture/grab.cpp:", "folder capture has no line in src/README.md", "| `capture` |"]),
]


class CheckLayers(unittest.TestCase):
    def run_on(self, readme, files):
        with tempfile.TemporaryDirectory() as root:
            src = Path(root) / "src"
            for name, text in files.items():
                (src / name).parent.mkdir(parents=True, exist_ok=True)
                (src / name).write_text(text)
            (src / "README.md").write_text(readme)
            done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            return done.returncode, done.stdout.replace(root + "/", "")

    def test_a_clean_tree_passes(self):
        code, out = self.run_on(README, CLEAN)
        self.assertEqual(code, 0, out)

    def test_each_planted_fault_names_its_file_line_and_rule(self):
        for name, text, expected in FAULTS:
            with self.subTest(name=name, text=text):
                code, out = self.run_on(README, {**CLEAN, name: text})
                self.assertEqual(code, 1, out)
                self.assertEqual(len(out.splitlines()), 2, out)  # the fault and the summary
                for part in expected:
                    self.assertIn(part, out)

    def test_the_table_itself_is_checked(self):
        cases = [
            (README.replace("| `core` | basics | `kivo` | — |", "| `core` | basics | `kivo` | `shell` |"),
             "the folders include each other in a circle: core -> shell -> core"),
            (README + "| `ocr` | text recognition | `kivo::ocr` | `core` | — |\n",
             "folder ocr does not exist; remove its line"),
            (README + "| `resize` | frames | `kivo::resize` | `core` |\n", "a folder line has 5 cells"),
            (README.replace("`core`, `imgui` | `gui.hpp`", "`core`, `imgui`, `theme` | `gui.hpp`"),
             "shell may include theme, which has no line"),
        ]
        for readme, expected in cases:
            with self.subTest(expected=expected):
                code, out = self.run_on(readme, CLEAN)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_a_tree_without_the_table_fails(self):
        with tempfile.TemporaryDirectory() as root:
            done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertIn("README.md: missing", done.stdout)


if __name__ == "__main__":
    unittest.main()
