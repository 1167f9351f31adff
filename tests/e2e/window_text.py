#!/usr/bin/python3
"""What a screen reader is told about the windows of one program.

    window_text.py PID TITLE

Reads the program's accessibility tree over AT-SPI and prints one line per
object of its shown windows, fields separated by tabs:

    PATH  ROLE  STATES  NAME  TEXT  DESCRIPTION  PLACE

PATH is "main" for the window titled TITLE, "alert" for a shown message box,
"w<n>" for any other window, then the index of each child on the way down
("main/4/1"). STATES lists "focused" and "selection=<start>-<end>" (in
characters) where they apply. Qt gives a widget's tooltip as its description. PLACE is "x y w h" on
the screen, empty for a window.
Tabs and line breaks inside texts become spaces. Exit 1 when the program is
not on the accessibility bus (yet).
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def flat(text):
    return (text or "").replace("\t", " ").replace("\r", " ").replace("\n", " ")


def states(node):
    found = []
    if node.get_state_set().contains(Atspi.StateType.FOCUSED):
        found.append("focused")
    if "Text" in node.get_interfaces():
        for i in range(Atspi.Text.get_n_selections(node)):
            r = Atspi.Text.get_selection(node, i)
            found.append(f"selection={r.start_offset}-{r.end_offset}")
    return ",".join(found)


def text_of(node):
    if "Text" not in node.get_interfaces():
        return ""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def place(node, is_window):
    if is_window or "Component" not in node.get_interfaces():
        return ""
    r = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    return f"{r.x} {r.y} {r.width} {r.height}"


def walk(node, path, out):
    out.append("\t".join([path, node.get_role_name(), states(node), flat(node.get_name()),
                          flat(text_of(node)), flat(node.get_description()),
                          place(node, "/" not in path)]))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, f"{path}/{i}", out)


def main():
    pid, title = int(sys.argv[1]), sys.argv[2]
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None or app.get_process_id() != pid:
            continue
        out = []
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is None or not window.get_state_set().contains(Atspi.StateType.SHOWING):
                continue
            role = window.get_role_name()
            if role == "alert":
                key = "alert"
            elif window.get_name() == title:
                key = "main"
            else:
                key = f"w{w}"
            walk(window, key, out)
        print("\n".join(out))
        return 0
    return 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except GLib.Error as error:
        # The program went away or the bus is not up: nothing to read now.
        print(f"window_text.py: {error.message}", file=sys.stderr)
        sys.exit(1)
