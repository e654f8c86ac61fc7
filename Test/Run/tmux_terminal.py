"""A terminal of its own in tmux, driven as a person at a keyboard would, with bounded waits."""
import os
import subprocess
import time


def tmux(*args):
    return subprocess.run(["tmux", *args], check=True, capture_output=True, text=True).stdout


class Terminal:
    def __init__(self, command, columns, rows):
        self.name = f"vyx-run-{os.getpid()}"
        tmux("new-session", "-d", "-s", self.name, "-x", str(columns), "-y", str(rows), f"{command}; sleep 60")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        subprocess.run(["tmux", "kill-session", "-t", self.name], capture_output=True)

    def screen(self):
        """The rows shown, trailing blanks of each row dropped."""
        return [row.rstrip() for row in tmux("capture-pane", "-t", self.name, "-p").split("\n")[:-1]]

    def cursor(self):
        column, row = tmux("display-message", "-t", self.name, "-p", "#{cursor_x} #{cursor_y}").split()
        return int(column), int(row)

    def type(self, line):
        tmux("send-keys", "-t", self.name, line, "Enter")

    def resize(self, columns, rows):
        tmux("resize-window", "-t", self.name, "-x", str(columns), "-y", str(rows))

    def wait(self, done, what, seconds=30):
        """Waits until done(self) holds; on time-out the run fails, showing the screen."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if done(self):
                return
            time.sleep(0.2)
        shown = "\n".join(self.screen())
        raise SystemExit(f"waited {seconds} s for {what}; the screen shows:\n{shown}")

    def wait_for(self, text, seconds=30):
        self.wait(lambda terminal: text in "\n".join(terminal.screen()), repr(text), seconds)
