#!/usr/bin/python3
# What a screen reader finds on the accessibility bus (AT-SPI) when the program runs on demo
# units: the windows' trees, the units' states, the output's text and caret, the announcements
# and their pace under a stream, a disconnection. Runs inside a D-Bus session on an X display
# (run_screen_reader_test.sh provides both). Exit status 0 when every check held.
import collections
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

PROGRAM = sys.argv[1]
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


class Events:
    """Every event of the kinds a screen reader follows, with the time it came."""

    KINDS = ["object:text-changed", "object:state-changed:showing", "object:text-caret-moved",
             "object:state-changed:focused",
             "object:property-change:accessible-name", "focus:"]

    def __init__(self):
        self.seen = []
        for kind in self.KINDS:
            pyatspi.Registry.registerEventListener(self.on_event, kind)

    def on_event(self, event):
        try:
            role, name = event.source.getRoleName(), event.source.name or ""
        except Exception:  # gone meanwhile
            role, name = "", ""
        data = event.any_data if isinstance(event.any_data, str) else ""
        self.seen.append((time.monotonic(), event.type, event.detail1, event.detail2, data,
                          role, name))

    def since(self, start, kind=None, name=None):
        return [e for e in self.seen if e[0] >= start and (kind is None or e[1].startswith(kind))
                and (name is None or e[6] == name)]

    def spoken(self, start):
        return [e[6] for e in self.since(start, "object:state-changed:showing")
                if e[5] == "notification" and e[2] == 1]


def handle_events(seconds):
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


def wait_until(condition, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        handle_events(0.05)
        try:
            found = condition()
        except Exception:
            found = None
        if found:
            return found
    return None


def find(node, role=None, name=None, showing_only=True):
    if node is None:
        return None
    try:
        matches = (role is None or node.getRoleName() == role) and \
                  (name is None or node.name == name)
        if matches and (not showing_only or node.getState().contains(pyatspi.STATE_SHOWING)):
            return node
        children = list(node)
    except Exception:
        return None
    for child in children:
        found = find(child, role, name, showing_only)
        if found is not None:
            return found
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Kestrune":
            return app
    return None


def window(app, name):
    for child in app:
        if child is not None and child.name == name and \
                child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


CONTROLS = {"push button", "list", "text", "combo box", "check box", "progress bar"}


def tree_table(node, rows, depth=0):
    for child in node:
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        rows.append((depth, child.getRoleName(), child.name or "", child.description or ""))
        if child.getRoleName() not in ("list", "combo box"):  # their items are listed apart
            tree_table(child, rows, depth + 1)
    return rows


def check_window_tree(win, label):
    rows = tree_table(win, [])
    print("\n%s (%s, \"%s\")" % (label, win.getRoleName(), win.name))
    print("  | role | name | description |\n  |---|---|---|")
    for depth, role, name, description in rows:
        print("  | %s%s | %s | %s |" % ("  " * depth, role, name.replace("\n", " "),
                                        description))
    for depth, role, name, description in rows:
        if role in CONTROLS:
            check(name.strip() != "", "%s: a %s has a name" % (label, role))
            check(description.strip() != "" and description != name,
                  "%s: %s \"%s\" has a description of its own" % (label, role, name))
            check("  " not in name and not name.endswith(":"),
                  "%s: \"%s\" is a clean name" % (label, name))
    names = [row[2] for row in rows if row[1] == "push button"]
    check(len(names) == len(set(names)), "%s: no two buttons share a name %s" % (label, names))


def act(node_finder, what):
    """Does the control's first action; found anew, as a rebuilt window has new objects."""
    for _ in range(3):
        try:
            node_finder().queryAction().doAction(0)
            return True
        except Exception as error:  # the object went while the call ran: look again
            print("  (%s: %s, again)" % (what, error))
            handle_events(0.3)
    return check(False, "the action %s could be done" % what)


def focus_window(title):
    """Gives the window the keyboard (no window manager runs to do it)."""
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title), "windowfocus",
                    "--sync"], check=False, timeout=10)
    handle_events(0.3)


def press(keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + keys.split(), check=True)


def items(list_node):
    return [child.name for child in list_node]


def select_item(list_node, index):
    list_node[index].queryAction().doAction(0)  # Toggle: selects a single-selection list's item


def send_line(terminal, text):
    field = find(terminal, "text", "Line to send")
    field.queryEditableText().setTextContents(text)
    find(terminal, "push button", "Send").queryAction().doAction(0)


class Mirror:
    """The output's text as a listener that applies each text change has it."""

    def __init__(self, events, output_name, start_text):
        self.events, self.name, self.text, self.applied = events, output_name, start_text, 0
        self.start = time.monotonic()

    def follow(self, _=None):
        for e in self.events.since(self.start, "object:text-changed", self.name)[self.applied:]:
            self.applied += 1
            offset, length, data = e[2], e[3], e[4]
            if e[1].endswith(":insert"):
                if offset > len(self.text):
                    return "insert at %d beyond the %d characters known" % (offset, len(self.text))
                self.text = self.text[:offset] + data + self.text[offset:]
            else:
                if offset + length > len(self.text):
                    return "removal of %d at %d beyond the %d characters known" % (
                        length, offset, len(self.text))
                self.text = self.text[:offset] + self.text[offset + length:]
        return None


def same_text(mirror, text):
    problem = mirror.follow(0)
    actual = text.getText(0, -1)
    if problem is None and mirror.text != actual:
        at = next((i for i, (a, b) in enumerate(zip(mirror.text, actual)) if a != b),
                  min(len(mirror.text), len(actual)))
        problem = "%d characters known, %d held, first difference at %d: %r / %r" % (
            len(mirror.text), len(actual), at, mirror.text[at:at + 20], actual[at:at + 20])
    return problem


def settled_text(mirror, text):
    """same_text once the last report has come (the bus may lag behind a busy program, by
    seconds on a loaded 2-core machine)."""
    wait_until(lambda: same_text(mirror, text) is None, 15)
    return same_text(mirror, text)


def main():
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       LANG="C.UTF-8",
                       LC_ALL="C.UTF-8", LANGUAGE="")
    # By hand: ORCA_DEBUG_FILE=/tmp/orca.log runs Orca along, whose log has what it spoke
    # ("SPEECH OUTPUT:" lines).
    orca = None
    if os.environ.get("ORCA_DEBUG_FILE"):
        orca = subprocess.Popen(["orca", "--replace",
                                 "--debug-file=" + os.environ["ORCA_DEBUG_FILE"]],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(4)
    program = subprocess.Popen([PROGRAM, "--simulate=2"], env=environment)
    events = Events()
    try:
        run(events)
    finally:
        if orca is not None:
            orca.terminate()
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
    print("\n%d check(s) failed" % len(failures) if failures else "\nevery check held")
    return 1 if failures else 0


def run(events):
    app = wait_until(lambda: application() and window(application(), "Kestrune") and
                     window(application(), "Simulator") and application())
    if not check(app is not None, "the program is on the bus with its two windows"):
        return
    unit_list = window(app, "Kestrune")
    simulator = window(app, "Simulator")
    check(simulator.getRoleName() in ("frame", "window"),
          "the Simulator is a window (%s)" % simulator.getRoleName())
    check_window_tree(unit_list, "Unit list")
    check_window_tree(simulator, "Simulator")

    # Unit states in the list: pull out Demo PBX 2.
    virtual = find(simulator, "list", "Virtual telephone systems")
    units = find(unit_list, "list", "Units")
    select_item(virtual, 1)
    wait_until(lambda: find(simulator, "push button", "Pull out").getState().contains(
        pyatspi.STATE_ENABLED))
    act(lambda: find(simulator, "push button", "Pull out"), "Pull out")
    check(wait_until(lambda: items(units) == ["Demo PBX 1", "Demo PBX 2, not attached"]),
          "a pulled-out unit says so: %s" % items(units))
    print("  Simulator list: %s" % items(virtual))
    # What a screen reader says as the keys go through the list: the focused entry's name.
    focus_window("Kestrune")
    press("Home")  # the first entry
    handle_events(0.5)
    start = time.monotonic()
    press("Down")
    check(wait_until(lambda: [e for e in events.since(start) if e[1].startswith(
        "object:state-changed:focused") or e[1].startswith("focus:")
        if e[6] == "Demo PBX 2, not attached"], 3),
        "the keys reach the unit that is not attached, by that name %s" % [
            e[1:] for e in events.since(start)][:6])

    # Open a terminal on Demo PBX 1.
    select_item(units, 0)
    wait_until(lambda: find(unit_list, "push button", "Connect to unit").getState().contains(
        pyatspi.STATE_ENABLED))
    act(lambda: find(unit_list, "push button", "Connect to unit"), "Connect to unit")
    terminal = wait_until(lambda: window(app, "Terminal for Demo PBX 1"))
    if not check(terminal is not None, "Connect opens the terminal"):
        return
    check(wait_until(lambda: items(units)[0] == "Demo PBX 1, open"),
          "an open unit says so: %s" % items(units))
    output = find(terminal, "text", "Unit output")
    text = output.queryText()
    wait_until(lambda: text.getText(0, -1).endswith("PBX> "))
    handle_events(1.2)  # a quiet second
    check_window_tree(terminal, "Terminal")

    # A command's reply: in the output as the unit sent it, and spoken at once.
    mirror = Mirror(events, "Unit output", text.getText(0, -1))
    start = time.monotonic()
    send_line(terminal, "echo hello there")
    check(wait_until(lambda: text.getText(0, -1).endswith("hello there\nPBX> ")),
          "the output holds the unit's reply")
    spoken = wait_until(lambda: events.spoken(start), 3)
    check(bool(spoken) and "hello there" in spoken[0] and time.monotonic() - start < 1.5,
          "the reply is spoken at once, the focus in the input: %s" % spoken)
    handle_events(1.2)
    problem = settled_text(mirror, text)
    check(problem is None,
          "the text changes reported make the output's text (%s)" % problem)

    # Caret moves by keyboard, reported; none while text arrives.
    focus_window("Terminal for Demo PBX 1")
    press("shift+Tab")  # from the input back to the output
    check(wait_until(lambda: output.getState().contains(pyatspi.STATE_FOCUSED)),
          "the output takes the focus")
    keys = [("ctrl+Home", lambda t: t.caretOffset == 0),
            ("Down", lambda t: t.caretOffset == t.getText(0, -1).index("\n") + 1),
            ("End", lambda t: t.getText(t.caretOffset, t.caretOffset + 1) == "\n"),
            ("ctrl+Right", lambda t: t.caretOffset > 0),
            ("ctrl+End", lambda t: t.caretOffset == t.characterCount),
            ("ctrl+Home shift+Down", lambda t: t.getNSelections() == 1)]
    for key, where in keys:
        before = time.monotonic()
        press(key)
        moved = wait_until(lambda: events.since(before, "object:text-caret-moved", "Unit output"),
                           2)
        check(bool(moved) and where(text), "%s moves the output's caret (to %d)" % (
            key, text.caretOffset))
    # What a screen reader reads around an offset: the line with its end, the word; the field
    # says it is a read-only text of many lines.
    whole = text.getText(0, -1)
    check(text.characterCount == len(whole), "the output counts its characters (%d of %d)" % (
        text.characterCount, len(whole)))
    second = whole.index("\n") + 1
    line = text.getTextAtOffset(second, pyatspi.TEXT_BOUNDARY_LINE_START)
    check(tuple(line) == (whole[second:whole.index("\n", second) + 1], second,
                          whole.index("\n", second) + 1),
          "the output is read a line at a time, with its end: %r" % (tuple(line),))
    hello = whole.rindex("hello there")
    word = text.getTextAtOffset(hello + 2, pyatspi.TEXT_BOUNDARY_WORD_START)
    check(word[0].strip() == "hello" and word[1] == hello,
          "the output is read a word at a time: %r" % (tuple(word),))
    states = output.getState()
    check(states.contains(pyatspi.STATE_MULTI_LINE) and states.contains(pyatspi.STATE_FOCUSABLE)
          and states.contains(pyatspi.STATE_READ_ONLY)
          and not states.contains(pyatspi.STATE_EDITABLE),
          "the output is a read-only text of many lines")
    press("Right")
    length = text.characterCount
    press("x y BackSpace")
    handle_events(0.3)
    check(text.characterCount == length, "typing in the output changes nothing")

    # A stream, the focus in the output: the pace of the reports.
    start = time.monotonic()
    mirror = Mirror(events, "Unit output", text.getText(0, -1))
    send_line(terminal, "stream 4000")
    handle_events(5)
    send_line(terminal, "stream 0")
    stream_end = time.monotonic()
    handle_events(1.5)
    span = stream_end - start
    counts = collections.Counter(e[1] for e in events.since(start) if e[6] == "Unit output")
    spoken = events.spoken(start)
    print("  under a 4000 B/s stream for %.1f s: %s, %d spoken" % (span, dict(counts),
                                                                    len(spoken)))
    check(counts["object:text-caret-moved"] == 0, "no caret reports while text arrives")
    check(sum(v for k, v in counts.items() if k.startswith("object:text-changed")) <= span + 3,
          "text changes are reported about once a second")
    check(3 <= len(spoken) <= span + 3, "new text is spoken about once a second")
    # A machine that stalls a second mid-stream makes a quiet second, after which the text that
    # came is spoken whole, as it should: most reports under the stream are its last lines.
    middle = spoken[1:-1]
    check(sum(len(s.split("\n")) <= 3 for s in middle) * 3 >= len(middle) * 2,
          "under a stream, its last lines are spoken")
    problem = settled_text(mirror, text)
    check(problem is None,
          "the reports make the output's text (%s)" % problem)

    # As fast as the unit goes: the output is emptied again and again, reported as one removal.
    start = time.monotonic()
    mirror = Mirror(events, "Unit output", text.getText(0, -1))
    send_line(terminal, "stream max")
    handle_events(3)
    send_line(terminal, "stream 0")
    stream_end = time.monotonic()
    handle_events(1.5)
    span = stream_end - start
    counts = collections.Counter(e[1] for e in events.since(start) if e[6] == "Unit output")
    print("  at full speed for %.1f s: %s" % (span, dict(counts)))
    check(counts["object:text-changed:delete"] <= span + 2,
          "emptying the output is reported at most once a second")
    problem = settled_text(mirror, text)
    check(problem is None,
          "the reports make the output's text after it was emptied (%s)" % problem)

    # Disconnection and reconnection are spoken; the title's change is reported.
    select_item(virtual, 0)
    handle_events(0.3)
    start = time.monotonic()
    act(lambda: find(simulator, "push button", "Pull out"), "Pull out")
    check(wait_until(lambda: "Terminal for Demo PBX 1 disconnected!" in events.spoken(start), 3),
          "a disconnection is spoken: %s" % events.spoken(start))
    check(bool(events.since(start, "object:property-change:accessible-name",
                            "Terminal for Demo PBX 1 disconnected!")),
          "the title's change is reported")
    start = time.monotonic()
    act(lambda: find(simulator, "push button", "Plug in"), "Plug in")
    check(wait_until(lambda: "Unit Demo PBX 1 connected again" in events.spoken(start), 5),
          "a reconnection is spoken: %s" % events.spoken(start))

    # Find results are spoken.
    terminal = window(app, "Terminal for Demo PBX 1")
    focus_window("Terminal for Demo PBX 1")
    start = time.monotonic()
    press("ctrl+f")
    handle_events(0.3)
    press("P B X")
    found = wait_until(lambda: [s for s in events.spoken(start) if re.match(r"\d+ of \d+: ", s)],
                       3)
    check(bool(found), "find results are spoken: %s" % events.spoken(start)[-2:])
    check_window_tree(terminal, "Terminal with the find bar")


if __name__ == "__main__":
    sys.exit(main())
