"""Starts `modhost serve` on a free port for a test, and always ends it.

The server is started with --port 0 (or the port of a server it takes
over from); the address it prints on its first line is the one the test
uses. Stopping sends SIGINT (Ctrl-C: under wine the
console's control event) and waits; a server that does not stop in time is
killed, and its process id is the only one ever signalled.
"""
import queue
import signal
import subprocess
import tempfile
import threading
import time


class ServerError(Exception):
    pass


class Server:
    def __init__(self, command, startup_timeout=30.0, extra=(), env=None, port=0):
        self.command = list(command) + ["--port", str(port)] + list(extra)
        self.env = env
        self.startup_timeout = startup_timeout
        self.process = None
        self.url = None
        self.port = None
        self.stderr_file = tempfile.TemporaryFile()
        self._lines = queue.Queue()

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        self.stderr_file.close()
        return False

    def start(self):
        self.process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=self.stderr_file, env=self.env)
        # A thread reads stdout, so a read can wait with a time limit and the
        # pipe never fills.
        self._reader = threading.Thread(target=self._read_stdout, daemon=True)
        self._reader.start()
        deadline = time.monotonic() + self.startup_timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.stop()
                raise ServerError("no address printed within %.0f s: %s" % (self.startup_timeout, self.stderr()))
            try:
                line = self._lines.get(timeout=min(left, 0.5))
            except queue.Empty:
                if self.process.poll() is not None:
                    raise ServerError("the server ended with status %d before listening: %s"
                                      % (self.process.returncode, self.stderr()))
                continue
            if line is None:
                self.stop()
                raise ServerError("the server closed its output before listening: %s" % self.stderr())
            line = line.strip()
            prefix = "http://127.0.0.1:"
            if not (line.startswith(prefix) and line.endswith("/")):
                self.stop()
                raise ServerError("unexpected first line %r" % line)
            self.url = line
            self.port = int(line[len(prefix):-1])
            return

    def _read_stdout(self):
        for raw in self.process.stdout:
            self._lines.put(raw.decode("utf-8", "replace"))
        self._lines.put(None)

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode("utf-8", "replace").strip()

    def interrupt(self, timeout=30.0):
        """Ctrl-C; the exit status, or None when it did not stop in time."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, timeout=30.0):
        if self.process is None:
            return None
        status = self.interrupt(timeout)
        if status is None:
            self.process.kill()
            status = self.process.wait(timeout=timeout)
        self._reader.join(timeout=timeout)
        if not self._reader.is_alive():
            self.process.stdout.close()
        return status


def server_command(program, module, emulator=None):
    command = [emulator] if emulator else []
    return command + [program, "serve", module]
