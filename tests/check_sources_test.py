#!/usr/bin/env python3
"""scripts/check-sources.py on small trees: each case plants one file beside a clean tree and
says what the check reports of it (nothing, or the start of its line)."""

import contextlib
import importlib.util
import io
import os
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "check-sources.py")
_spec = importlib.util.spec_from_file_location("check_sources", SCRIPT)
check_sources = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_sources)

# A clean tree: one header per floor, each including the floor below.
CLEAN = {
    "platform/p.h": "#pragma once\n#include <string>\n",
    "settings/s.h": '#include "platform/p.h"\n',
    "search/f.h": '#include "settings/s.h"\n#include <QObject>\n',
    "control/c.h": '#include "search/f.h"\n',
    "window/w.h": '#include "control/c.h"\n#include <QWidget>\n',
    "headless/h.h": '#include "control/c.h"\n',
    "program/m.cpp": '#include "window/w.h"\n#include "headless/h.h"\n',
    "tests/t.cpp": '#include "window/w.h"\n#include <QWidget>\nvoid F() { connect(a, &A::b, [] {}); }\n',
    "window/pictures/x.h": '#include "../w.h"\n',
}

CASES = [
    # (file, content, expected report or None)
    ("control/ok.cpp", '#include "c.h"\n#include "platform/p.h"\n', None),
    ("platform/up.cpp", '#include "settings/s.h"\n', "platform/up.cpp:1: platform includes settings/s.h from settings"),
    ("settings/up.h", '#pragma once\n#include  "search/f.h"\n', "settings/up.h:2: settings includes search/f.h from search"),
    ("search/up.cpp", '# include "control/c.h"\n', "search/up.cpp:1: search includes control/c.h from control"),
    ("control/up.cpp", '#include "window/w.h"\n', "control/up.cpp:1: control includes window/w.h from window"),
    ("control/up2.cpp", '#include "headless/h.h"\n', "control/up2.cpp:1: control includes headless/h.h from headless"),
    ("window/side.cpp", '#include "headless/h.h"\n', "window/side.cpp:1: window includes headless/h.h from headless"),
    ("headless/side.cpp", '#include "window/w.h"\n', "headless/side.cpp:1: headless includes window/w.h from window"),
    ("search/rel.cpp", '#include "../control/c.h"\n', "search/rel.cpp:1: search includes ../control/c.h from control"),
    ("headless/down.cpp", '#include "program/m.cpp"\n', "headless/down.cpp:1: headless includes program/m.cpp from program"),
    ("control/gui.cpp", "#include <QtWidgets/QWidget>\n", "control/gui.cpp:1: control includes the widget header <QtWidgets/QWidget>"),
    ("platform/gui.h", "#include <QLabel>\n", "platform/gui.h:1: platform includes the widget header <QLabel>"),
    ("search/gui.cpp", "#include <QtWidgets>\n", "search/gui.cpp:1: search includes the widget header <QtWidgets>"),
    ("control/commented.cpp", '// #include "window/w.h"\n', None),
    ("control/siteimport.cpp", '#include "siteimport.h"\n#include "search/f.h"\n', None),
    ("control/siteimport.h", '#include "control/c.h"\n',
     "control/siteimport.h:1: control/siteimport includes control/c.h, above it on its floor"),
    ("control/siteimport.cpp", '#include "c.h"\n', "control/siteimport.cpp:1: control/siteimport includes c.h, above it on its floor"),
    ("headless/noctx.cpp", "void F()\n{\n  QObject::connect(&T, &QTimer::timeout,\n                   [] { Tick(); });\n}\n",
     "headless/noctx.cpp:3: connect to a function without a context object"),
    ("window/ctx.cpp", "void F() { connect(&T, &QTimer::timeout, this, [this] { G(f(1, 2)); }); }\n"
     "// connect(&T, &QTimer::timeout, [] {});\n"
     'const char* S = "connect(&T, &QTimer::timeout, [] {})";\n', None),
]


def run(root):
    widgets = os.path.join(root, "qtwidgets")
    os.makedirs(widgets, exist_ok=True)
    for name in ("QWidget", "QLabel", "QtWidgets"):
        open(os.path.join(widgets, name), "w").close()
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = check_sources.main([root, "--widgets-dir", widgets])
    return status, out.getvalue().splitlines()


def plant(root, files):
    for name, content in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(content)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        plant(root, CLEAN)
        status, lines = run(root)
        if status != 0 or lines:
            failures.append(f"clean tree: status {status}, {lines}")
        for name, content, expected in CASES:
            path = os.path.join(root, name)
            plant(root, {name: content})
            status, lines = run(root)
            os.remove(path)
            want = ([expected], 1) if expected else ([], 0)
            if (lines, status) != want:
                failures.append(f"{name}: got status {status}, {lines}; want {want[1]}, {want[0]}")
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(CASES) + 1 - len(failures)} of {len(CASES) + 1} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
