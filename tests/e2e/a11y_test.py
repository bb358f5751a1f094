"""What a screen reader gets from the program, over AT-SPI.

    a11y_test.sh FAST_PROGRAM WMCLOSE    (runs this in a private D-Bus session)

On its own Xvfb, with accessibility turned on as a desktop turns it on (the
accessibility bus's org.a11y.Status.IsEnabled), the real program is read
through its accessibility tree as a screen reader reads it:

- each window in WINDOWS is a "frame" with its name and a description, and
  holds exactly its controls, by role and name, each with a description;
- nothing a user can reach with the keyboard or act on is without a name;
- "GuardedSuspension", pressed through its AT-SPI action, gives its 20 lines,
  read back through the log's text interface; each line is announced by a
  text-inserted event at the end of the text, and the interface already holds
  that text there when the event comes;
- F12 opens "Ravelin — Monitors", a frame holding the tree "Monitors" whose
  hidden header still has a title; the view is open through a "WorkerThread"
  run (pressed through AT-SPI), so its rows are read after they changed, not
  only as they were made: once the run's 120 lines are in, they read as the
  parked pool, "Worker-3, waiting, executed 7" for each of the five workers,
  their counts adding up to the executions the log shows, the three clients
  ended, the ring empty, and the Guarded Suspension run folded to one line;
- time held (F8) and a "WorkerThread" run started, ten F11 presses make
  ten steps, and the timeline's description names the ten steps in view
  ("steps 1 to 10 in view"): held, its axis is the steps;
- closing the window still ends the program with exit code 0.

Exits 0 when all holds, 1 with the reason otherwise. Every wait is bounded.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Gio, GLib

# What each window must tell a screen reader: its name, and its controls in
# order, by role and name. A window of the program's is one more entry here and
# one more check_window call where the test has opened it.
MAIN_WINDOW = "Ravelin"
MONITORS_WINDOW = "Ravelin \u2014 Monitors"
WINDOWS = {
    MAIN_WINDOW: [
        ("push button", "GuardedSuspension"),
        ("text", "Log"),
        ("push button", "WorkerThread"),
    ],
    MONITORS_WINDOW: [
        ("tool bar", "Time"),
        ("frame", "Fault"),  # the banner of an experiment's fault (hidden until one faults)
        ("label", "Moment shown"),  # the bar that says a past moment shows (hidden at the present)
        ("label", "Notice"),
        ("label", "Last step"),
        ("split pane", "Monitors and code"),
    ],
}
# The monitors window's split pane: the tree, the list of steps' pane and the
# timeline's pane (and the splitter's handles, which read as unnamed objects
# the keyboard never reaches).
MONITORS_PANES = [("filler", "Steps pane"), ("filler", "Timeline pane"), ("tree", "Monitors")]

RUN_TIMEOUT_S = 60  # only turns a lost line into a failure


class Failure(Exception):
    pass


def wait_for(seconds, condition):
    """Polls `condition` every 50 ms for up to `seconds`; returns its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.05)


def start_xvfb(work):
    """Starts Xvfb on a display number of its own choosing; sets DISPLAY."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "w")
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        display = numbers.readline().strip()  # written once the server is ready
    if not display:
        raise Failure("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + display
    return xvfb


def turn_accessibility_on():
    """What a desktop does when the user turns accessibility on: toolkits that
    start from now on expose their widgets on the accessibility bus."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def describe(node):
    return f'{node.getRoleName()} "{node.name}"'


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)

    def ours():
        for app in children(desktop):
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    app = wait_for(30, ours)
    if app is None:
        raise Failure("the program did not appear on the accessibility bus")
    return app


def find_window(app, name):
    window = wait_for(30, lambda: next((w for w in children(app) if w.name == name), None))
    if window is None:
        raise Failure(f'no window "{name}" among {[describe(w) for w in children(app)]}')
    return window


def unnamed_controls(node, path=""):
    """The objects under `node` that the keyboard reaches or that offer an
    action, but have no name, each as its path of roles."""
    here = f"{path}/{node.getRoleName()}"
    focusable = node.getState().contains(pyatspi.STATE_FOCUSABLE)
    try:
        actionable = node.queryAction().nActions > 0
    except NotImplementedError:
        actionable = False
    found = [here] if (focusable or actionable) and not node.name.strip() else []
    for child in children(node):
        found += unnamed_controls(child, here)
    return found


def check_window(app, name):
    """The window `name` and its controls, as WINDOWS gives them; returns the
    controls by name."""
    window = find_window(app, name)
    if window.getRoleName() != "frame":
        raise Failure(f'window "{name}" reads as a {window.getRoleName()}, not a frame')
    if not window.description.strip():
        raise Failure(f'window "{name}" has no description')
    found = [(c.getRoleName(), c.name) for c in children(window)]
    if found != WINDOWS[name]:
        raise Failure(f'window "{name}" holds {found}, expected {WINDOWS[name]}')
    for control in children(window):
        if not control.description.strip():
            raise Failure(f'{describe(control)} in "{name}" has no description')
    unnamed = unnamed_controls(window)
    if unnamed:
        raise Failure(f'controls without a name in "{name}": {unnamed}')
    return {c.name: c for c in children(window)}


def press(control):
    action = control.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Failure(f"{describe(control)} offers no Press action, only {names}")
    action.doAction(names.index("Press"))


def check_guarded_suspension(lines):
    """The 20 lines of one Guarded Suspension run: A's requests No.0..9 in
    order, B's handling lines (four tabs) No.0..9 in order, each after its
    request. Returns the fault or None."""
    requested = handled = 0
    for number, line in enumerate(lines, 1):
        if line == f"A requests [ Request No.{requested} ]":
            requested += 1
        elif requested > handled and line == f"\t\t\t\tB handles [ Request No.{handled} ]":
            handled += 1
        else:
            return f"unexpected line {number}: {line!r}"
    if len(lines) != 20 or requested != 10 or handled != 10:
        return f"{len(lines)} lines"
    return None


class TextFollower:
    """Follows the log as a screen reader does: by its text-inserted events,
    reading the text interface where each event says the new text is. The
    listener is registered before the program starts, which then learns of it
    as it connects to the bus, so no event can come before it is heard."""

    def __init__(self):
        self.inserted = []  # (offset, text) of every insertion into the log, in order
        self.faults = []
        self.log = None  # set once the log is found; events before that are faults
        pyatspi.Registry.registerEventListener(self.on_insert, "object:text-changed:insert")

    def on_insert(self, event):
        if self.log is None or event.source != self.log:
            self.faults.append(f"text inserted into {describe(event.source)}: {event.any_data!r}")
            return
        # Qt writes a line break in the event's text as U+2029 (paragraph
        # separator); the text interface reads it as "\n", one position each.
        text = event.any_data.replace("\u2029", "\n")
        offset, length = event.detail1, event.detail2
        if length != len(text):
            self.faults.append(f"insertion at {offset} says {length} characters, brings {text!r}")
        held = self.log.queryText().getText(offset, offset + len(text))
        if held != text:
            self.faults.append(f"insertion at {offset} announces {text!r}, the text holds {held!r}")
        self.inserted.append((offset, text))

    def run_until(self, seconds, condition):
        """Hears events until `condition` holds or `seconds` pass."""
        deadline = time.monotonic() + seconds

        def tick():
            if condition() or time.monotonic() >= deadline:
                pyatspi.Registry.stop()
                return False
            return True

        GLib.timeout_add(50, tick)
        pyatspi.Registry.start()


def tree_rows(tree):
    """The tree's rows as a screen reader reads them, in order: each cell's
    name. (The tree's other child is its column header.)"""
    return [c.name for c in children(tree) if c.getRoleName() == "table cell"]


def parked_pool_fault(rows, executions):
    """What is wrong with the view's rows once the Worker Thread run's lines
    are all in, or None. They must read: the ended Guarded Suspension run
    folded to one line; the Worker Thread run, its ring empty with all five
    workers waiting in its monitor, each worker waiting with its count (the
    counts adding up to `executions`), and the three clients ended."""
    if not any(re.fullmatch(r"Guarded Suspension \d+: ended; A put 10, B handled 10", row) for row in rows):
        return "no folded line for the ended Guarded Suspension run"
    run = next((i for i, row in enumerate(rows) if re.fullmatch(r"Worker Thread \d+", row)), None)
    if run is None:
        return "no Worker Thread run"
    lines = rows[run + 1:run + 10]
    if len(lines) != 9:
        return f"the Worker Thread run has {len(lines)} lines under it"
    waiting = re.fullmatch(r"channel ring 0/5; monitor free; waiting: (.*); entering: none", lines[0])
    if not waiting or sorted(waiting.group(1).split(", ")) != [f"Worker-{k}" for k in range(5)]:
        return f"the channel reads {lines[0]!r}"
    counted = 0
    for k, line in enumerate(lines[1:6]):
        worker = re.fullmatch(rf"Worker-{k}, waiting, executed (\d+){WOKEN}", line)
        if not worker:
            return f"worker {k} reads {line!r}"
        counted += int(worker.group(1))
    if counted != executions:
        return f"the workers' counts add up to {counted}, the log shows {executions} executions"
    if not all(re.fullmatch(rf"{client}, ended, put 20{WOKEN}", line) for client, line in zip("ABC", lines[6:])):
        return f"the clients read {lines[6:]}"
    return None


# What a row adds for a thread that a notification woke.
WOKEN = r"(?:, last woken by (?:Worker-[0-4]|A|B|C) \((?:Notify|NotifyAll)\))?"


def log_lines(log):
    text = log.queryText()
    return text.getText(0, text.characterCount).splitlines()


def main_window_id(program):
    wid = subprocess.run(["xdotool", "search", "--sync", "--all", "--pid", str(program.pid),
                          "--name", f"^{MAIN_WINDOW}$"],
                         capture_output=True, text=True, timeout=30).stdout.split()
    if not wid:
        raise Failure("no X window titled Ravelin")
    return wid[0]


def open_monitors(program, app):
    """Opens the monitors view as a user does: F12 in the main window (a click
    into the log gives the window the keyboard). Returns the view's tree."""
    subprocess.run(["xdotool", "mousemove", "--window", main_window_id(program), "290", "300",
                    "click", "1", "key", "F12"], check=True, timeout=30)
    pane = check_window(app, MONITORS_WINDOW)["Monitors and code"]
    split = find_descendant(pane, "split pane", "Monitors and timeline")
    if split is None:
        raise Failure("no split pane \"Monitors and timeline\" in the monitors window's \"Monitors and code\"")
    named = {c.name: c for c in children(split) if c.name}
    panes = sorted((c.getRoleName(), c.name) for c in named.values())
    if panes != MONITORS_PANES:
        raise Failure(f"the monitors window's split pane holds {panes}, expected {MONITORS_PANES}")
    tree, timeline = named["Monitors"], named["Timeline pane"]
    if not all(c.description.strip() for c in (tree, timeline)):
        raise Failure("the tree or the timeline's pane has no description")
    picture = next((c for c in children(timeline) if c.name == "Timeline"), None)
    if picture is None or not picture.description.strip():
        raise Failure(f"no described picture \"Timeline\" in the timeline's pane: {[describe(c) for c in children(timeline)]}")
    # The header is hidden on screen, but a screen reader reads it out.
    headers = [c.name for c in children(tree) if c.getRoleName() == "table column header"]
    if headers != ["Run, object or thread"]:
        raise Failure(f"the tree's column headers read {headers}")
    return tree, find_descendant(pane, "list", "Code"), picture


def find_descendant(node, role, name):
    """The first object under `node` with `role` and `name`."""
    for child in children(node):
        if child.getRoleName() == role and child.name == name:
            return child
        found = find_descendant(child, role, name)
        if found is not None:
            return found
    if node.getRoleName() == "split pane":
        raise Failure(f'no {role} "{name}" in the monitors window')
    return None


def code_lines(code):
    """The code view's lines as a screen reader reads them. The view makes and
    drops its line objects as it scrolls and as markers move, so a line listed
    a moment ago may be gone when it is read: that reading counts as none, and
    the caller's wait_for reads again."""
    try:
        return [c.name for c in children(code) if c.getRoleName() in ("list item", "table cell")]
    except GLib.GError:
        return []


def close(program, wmclose):
    """Closes the window as a window manager's close button does; the program
    must end with exit code 0 within 10 s."""
    subprocess.run([wmclose, main_window_id(program)], check=True)
    try:
        code = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("still running 10 s after the close")
    if code != 0:
        raise Failure(f"exit code {code} after the close")


def main(fast_program, wmclose):
    with tempfile.TemporaryDirectory() as work:
        xvfb = start_xvfb(work)
        program = None
        output_path = os.path.join(work, "program.log")
        try:
            turn_accessibility_on()
            follower = TextFollower()
            with open(output_path, "w") as output:
                program = subprocess.Popen([fast_program], stdout=output, stderr=output,
                                           env=dict(os.environ, QT_QPA_PLATFORM="xcb"))
            app = find_application(program.pid)
            controls = check_window(app, MAIN_WINDOW)
            log = follower.log = controls["Log"]
            if log.queryText().characterCount != 0:
                raise Failure("the log is not empty at start")

            press(controls["GuardedSuspension"])
            follower.run_until(RUN_TIMEOUT_S, lambda: len(log_lines(log)) >= 20)
            lines = log_lines(log)
            fault = check_guarded_suspension(lines)
            if fault:
                raise Failure(f"GuardedSuspension lines read through the text interface: {fault}")
            # Wait for the last line's event: it may still be on its way.
            follower.run_until(10, lambda: len(follower.inserted) >= 20)
            if follower.faults:
                raise Failure("; ".join(follower.faults))
            # Each line went in at the end of the text, and together they are the text.
            heard = ""
            for offset, text in follower.inserted:
                if offset != len(heard):
                    raise Failure(f"{text!r} inserted at {offset}, not at the end ({len(heard)})")
                heard += text
            if heard != log.queryText().getText(0, -1):
                raise Failure(f"the insertions heard, {heard!r}, are not the log's text")

            # The view is open while the run goes on, so its rows are read as
            # they change, not only as they were made.
            tree, code, timeline = open_monitors(program, app)
            press(controls["WorkerThread"])
            follower.run_until(RUN_TIMEOUT_S, lambda: len(log_lines(log)) >= 140)
            lines = log_lines(log)
            if len(lines) != 140:
                raise Failure(f"{len(lines)} lines after WorkerThread, expected 140")
            executions = sum(1 for line in lines if re.fullmatch(r"\t{5}Worker-[0-4] executes .*", line))
            # The last line is in before its worker is back in its wait: the
            # view shows that within a refresh or two.
            if not wait_for(30, lambda: parked_pool_fault(tree_rows(tree), executions) is None):
                rows = tree_rows(tree)
                raise Failure(f"the monitors view reads {rows}: {parked_pool_fault(rows, executions)}")
            # The code view reads each line with the threads on it: the whole
            # pool on the wait of takeRequest.
            parked = re.compile(r"line \d+: while \(FiCount <= 0\) Wait\(\); \u2014 Worker-0 waiting, Worker-1 waiting, "
                                r"Worker-2 waiting, Worker-3 waiting, Worker-4 waiting")
            if not wait_for(30, lambda: any(parked.fullmatch(line) for line in code_lines(code))):
                marked = [line for line in code_lines(code) if "\u2014" in line]
                seen = [describe(c) for c in children(code)][:8]
                raise Failure(f"the code view's marked lines read {marked} (it holds {seen}...)")

            # Thirty Worker Thread runs in all, then a Guarded Suspension run:
            # its lanes are in view without scrolling, the parked pools folded away.
            total = 140
            for _ in range(29):
                press(controls["WorkerThread"])
                total += 120
                follower.run_until(RUN_TIMEOUT_S, lambda: len(log_lines(log)) >= total)
            if len(log_lines(log)) != total:
                raise Failure(f"{len(log_lines(log))} lines after 30 WorkerThread runs, expected {total}")
            press(controls["GuardedSuspension"])
            newest = "Guarded Suspension 32"
            in_view = re.compile(r".*; runs in view: (.*); (\d+) runs? folded.*")

            def newest_in_view():
                found = in_view.fullmatch(timeline.description)
                return found is not None and newest in found.group(1).split(", ") and int(found.group(2)) >= 30

            if not wait_for(30, newest_in_view):
                raise Failure(f"the timeline reads {timeline.description!r}: {newest} is not in view, unfolded, "
                              "with the parked runs folded")
            print(f"after 30 Worker Thread runs: {in_view.fullmatch(timeline.description).group(1)[:80]}...")

            # Time held, a run started in the hold and ten steps made: the
            # timeline's axis is the steps, and it names the ten in view.
            window = main_window_id(program)
            subprocess.run(["xdotool", "mousemove", "--window", window, "290", "300", "click", "1", "key", "F8"],
                           check=True, timeout=30)
            press(controls["WorkerThread"])
            time.sleep(0.5)
            for _ in range(10):
                subprocess.run(["xdotool", "key", "F11"], check=True, timeout=30)
                time.sleep(0.3)
            steps = re.compile(r".*; steps (\d+) to (\d+) in view; .*")

            def ten_steps_in_view():
                found = steps.fullmatch(timeline.description)
                return found is not None and int(found.group(2)) - int(found.group(1)) + 1 == 10

            if not wait_for(30, ten_steps_in_view):
                raise Failure(f"after F8 and ten F11 the timeline reads {timeline.description!r}: not ten steps in view")
            found = steps.fullmatch(timeline.description)
            print(f"after F8 and ten F11 the timeline names steps {found.group(1)} to {found.group(2)} in view")
            subprocess.run(["xdotool", "key", "F8"], check=True, timeout=30)

            close(program, wmclose)
            program = None
            print("20 GuardedSuspension lines read through the text interface, each announced as it came; "
                  f"the monitors view read as the parked pool after {executions} executions, and its code with the pool "
                  "on its wait; after 30 Worker Thread runs a Guarded Suspension run is in the timeline's view; ten steps "
                  "held are named in the timeline's view; "
                  "closed, exit code 0")
        except Failure as failure:
            print(f"FAIL: {failure}")
            if program is not None:
                program.kill()
                program.wait()
            with open(output_path) as output:
                print("--- program output\n" + output.read())
            return 1
        finally:
            if program is not None:
                program.kill()
                program.wait()
            xvfb.terminate()
            xvfb.wait()
    print("PASS")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} FAST_PROGRAM WMCLOSE", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
