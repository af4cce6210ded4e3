#!/usr/bin/env python3
"""Rules the compiler does not check, over the sources of the program's own folders.

  python3 scripts/check-sources.py [ROOT] [--widgets-dir DIR]

- Floors: a file includes headers of its own floor and the ones below it only.
    platform < settings < search < control < window; headless sits on control; program may
    include anything. window and headless never include each other.
- Rooms below the rest of their floor: control/siteimport (the import, a job that hands its
  sites to a sink) includes nothing else of control: it knows nothing of the run control, the
  site list or the views.
- The core (platform, settings, search, control) includes no widget header: nothing from
  QtWidgets, named either as QtWidgets/... or by a class header found in DIR (Qt's QtWidgets
  include folder, when given).
- Every QObject::connect to a function or lambda names a context object, so the connection
  goes with the object the function works on (Qt from 6.7 checks this itself under
  QT_NO_CONTEXTLESS_CONNECT).

tests/, bench/ and fuzz/ are not checked. Prints one line per breach, FILE:LINE: what; exit
status 1 when there is any, 0 otherwise.
"""

import os
import re
import sys

# What each folder may include, besides itself.
ALLOWED = {
    "platform": set(),
    "settings": {"platform"},
    "search": {"platform", "settings"},
    "control": {"platform", "settings", "search"},
    "window": {"platform", "settings", "search", "control"},
    "headless": {"platform", "settings", "search", "control"},
    "program": {"platform", "settings", "search", "control", "window", "headless"},
}
# Rooms that sit below the rest of their floor, by path without the ending: what else of their
# floor they may include.
ROOMS = {
    "control/siteimport": set(),
}
CORE = {"platform", "settings", "search", "control"}
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CONNECT = re.compile(r"\bconnect\s*\(")


def strip_comments(text):
    """The text with comments and the insides of string and character literals blanked out,
    line breaks kept, so that positions still give line numbers."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # Raw strings are rare here and hold no connect( or quote trouble.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def arguments(text, start):
    """The top-level arguments of the call whose "(" is at start, or None when unbalanced."""
    depth, args, begin = 0, [], start + 1
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[begin:i].strip())
                return [a for a in args if a]
        elif c == "," and depth == 1:
            args.append(text[begin:i].strip())
            begin = i + 1
    return None


def floor_of(root, path):
    rel = os.path.relpath(os.path.normpath(path), root)
    top = rel.split(os.sep, 1)[0]
    return top if top in ALLOWED else None


def room_of(root, path):
    rel = os.path.relpath(os.path.normpath(path), root)
    return os.path.splitext(rel)[0].replace(os.sep, "/")


def check_file(root, path, widget_names):
    problems = []
    floor = floor_of(root, path)
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    rel = os.path.relpath(path, root)
    for number, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quoted, name = m.group(1) == '"', m.group(2).strip()
        if quoted:
            # Beside the file first, then from the root, as the include path has it.
            for base in (os.path.dirname(path), root):
                candidate = os.path.join(base, name)
                if os.path.exists(candidate):
                    break
            else:
                candidate = os.path.join(root, name)
            target = floor_of(root, candidate)
            if target and target != floor and target not in ALLOWED[floor]:
                problems.append(f"{rel}:{number}: {floor} includes {name} from {target}")
            room = room_of(root, path)
            if target == floor and room in ROOMS:
                target_room = room_of(root, candidate)
                if target_room != room and target_room not in ROOMS[room]:
                    problems.append(f"{rel}:{number}: {room} includes {name}, above it on its floor")
        elif floor in CORE:
            head = name.split("/", 1)[0]
            if head == "QtWidgets" or name in widget_names:
                problems.append(f"{rel}:{number}: {floor} includes the widget header <{name}>")

    code = strip_comments(text)
    for m in CONNECT.finditer(code):
        args = arguments(code, m.end() - 1)
        # connect(sender, &Class::signal, functor): the signal's address, then no receiver.
        if args is not None and len(args) == 3 and args[1].startswith("&"):
            number = code.count("\n", 0, m.start()) + 1
            problems.append(f"{rel}:{number}: connect to a function without a context object")
    return problems


def widget_headers(directory):
    if not directory or not os.path.isdir(directory):
        return set()
    return set(os.listdir(directory))


def main(argv):
    root, widgets_dir = ".", None
    rest = list(argv)
    while rest:
        arg = rest.pop(0)
        if arg == "--widgets-dir" and rest:
            widgets_dir = rest.pop(0)
        else:
            root = arg
    root = os.path.abspath(root)
    names = widget_headers(widgets_dir)
    problems = []
    for floor in sorted(ALLOWED):
        for folder, _, files in os.walk(os.path.join(root, floor)):
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    problems += check_file(root, os.path.join(folder, name), names)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
