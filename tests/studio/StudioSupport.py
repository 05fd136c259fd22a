"""Starting and stopping Orvane --studio for the tests: a scratch folder with
a copy of the shipped example (its font under examples/, as the example
names it), the studio started there, and its address read from the one line
it prints."""
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

ADDRESS = re.compile(r"^Studio: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})$")


# The checks a script has failed so far, by what they checked.
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def outcome():
    """Prints the tally of the checks and returns the script's status."""
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


class Studio:
    def __init__(self, orvane, examples, arguments=()):
        self.folder = tempfile.mkdtemp(prefix="orvane-studio-test-")
        os.mkdir(os.path.join(self.folder, "examples"))
        shutil.copy(os.path.join(examples, "DejaVuSans.ttf"), os.path.join(self.folder, "examples"))
        shutil.copy(os.path.join(examples, "hint.orv"), self.folder)
        self.program = os.path.join(self.folder, "hint.orv")
        self.orvane = os.path.abspath(orvane)
        with open(self.program, encoding="utf-8") as f:
            self.original = f.read()
        self.process = subprocess.Popen([self.orvane, "--studio", "hint.orv", *arguments], cwd=self.folder,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self._line(60)
        match = ADDRESS.match(line or "")
        if not match:
            self.stop()
            raise AssertionError(f"the studio printed {line!r}, not its address; stderr: {self.stderr}")
        self.port = int(match.group(1))
        self.token = match.group(2)
        self.url = f"http://127.0.0.1:{self.port}/?token={self.token}"
        self.stderr = ""

    def _line(self, seconds):
        ready, _, _ = select.select([self.process.stdout], [], [], seconds)
        return self.process.stdout.readline().rstrip("\n") if ready else None

    def write(self, text):
        # As an editor saves: a new file put in place of the old.
        temporary = self.program + ".new"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temporary, self.program)

    def run(self, *arguments):
        return subprocess.run([self.orvane, *arguments], cwd=self.folder, capture_output=True, text=True, timeout=120)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        """Ctrl-C, as a user ends it: the exit status and what it printed after."""
        status = self.process.poll()
        if status is None:
            self.process.send_signal(signal.SIGINT)
            try:
                status = self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                status = self.process.wait()
        rest = self.process.stdout.read()
        self.stderr = self.process.stderr.read()
        shutil.rmtree(self.folder, ignore_errors=True)
        return status, rest
