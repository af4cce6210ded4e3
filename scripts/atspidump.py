"""Reads the running program's window over AT-SPI, as a screen reader does (run by
scripts/atspi-dump.sh, inside its session bus).
    python3 scripts/atspidump.py tree          the accessible tree: role, name, description, the
                                               text of a line that is not its name, states
    python3 scripts/atspidump.py focus         the active window and the focused object
    python3 scripts/atspidump.py listen SECS   the name, description, value and text changes heard
"""
import sys
import time

import pyatspi
from gi.repository import GLib

SHOWN_STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_ACTIVE: "active",
    pyatspi.STATE_SELECTED: "selected",
}


def application():
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and (app.name or "").lower() == "velmora":
                return app
        time.sleep(0.1)
    sys.exit("no application named Velmora on the accessibility bus")


def line(acc, depth):
    states = acc.getState()
    shown = [word for state, word in SHOWN_STATES.items() if states.contains(state)]
    text = f"{'  ' * depth}[{acc.getRoleName()}] {acc.name!r}"
    if acc.description:
        text += f" desc={acc.description!r}"
    # A static line read by its name and its text (a worker line): the text as well.
    if acc.getRole() in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL):
        try:
            content = acc.queryText().getText(0, -1)
            if content != acc.name:
                text += f" text={content!r}"
        except NotImplementedError:
            pass
    if shown:
        text += " {" + ",".join(shown) + "}"
    return text


def tree(acc, depth=0, rows=6):
    print(line(acc, depth))
    # A long list is shown by its first rows.
    count = acc.childCount
    if acc.getRole() in (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST):
        count = min(count, rows)
    for index in range(count):
        child = acc.getChildAtIndex(index)
        if child is not None:
            tree(child, depth + 1, rows)
    if count < acc.childCount:
        print(f"{'  ' * (depth + 1)}... {acc.childCount - count} more")


def focused(acc):
    if acc.getState().contains(pyatspi.STATE_FOCUSED):
        return acc
    for index in range(acc.childCount):
        child = acc.getChildAtIndex(index)
        if child is not None and child.getState().contains(pyatspi.STATE_SHOWING):
            found = focused(child)
            if found is not None:
                return found
    return None


def focus():
    app = application()
    windows = [w for w in app if w is not None and w.getState().contains(pyatspi.STATE_ACTIVE)]
    print("active window:", ", ".join(f"[{w.getRoleName()}] {w.name!r}" for w in windows) or "none")
    found = None
    for window in app:
        if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
            found = found or focused(window)
    if found is None:
        print("focused: none")
        return
    path = []
    node = found
    while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION:
        path.append(f"[{node.getRoleName()}] {node.name!r}")
        node = node.parent
    print("focused:", " < ".join(path))


def listen(seconds):
    application()
    heard = {}

    def on_event(event):
        source = event.source
        kind = event.type.split(":")[-1] if event.type.startswith("object:property-change") else event.type
        # Text changes by the object they come from, so a line's are told apart from another's.
        where = source.getRoleName() if source else "?"
        if event.type.startswith("object:text-changed") and source is not None:
            where += f" {source.name!r}"
        key = (kind, where)
        count, first, last = heard.get(key, (0, None, None))
        value = source.name if kind == "accessible-name" else (
            source.description if kind == "accessible-description" else str(event.any_data))
        heard[key] = (count + 1, first if first is not None else value, value)

    for kind in ("object:property-change:accessible-name", "object:property-change:accessible-description",
                 "object:property-change:accessible-value", "object:text-changed:insert"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    for (kind, role), (count, first, last) in sorted(heard.items()):
        print(f"{kind} on [{role}]: {count} events over {seconds} s; first {first!r}, last {last!r}")


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else "tree"
    if command == "tree":
        tree(application())
    elif command == "focus":
        focus()
    elif command == "listen":
        listen(float(sys.argv[2]) if len(sys.argv) > 2 else 5)
    else:
        sys.exit(__doc__)
