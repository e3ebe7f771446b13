#!/usr/bin/env python3
"""A program run through the emulator in a prefix whose server is not
running leaves nothing holding its output: its standard output and error
end when it ends, while another program keeps the prefix's server running.

  check_output_ends.py --emulator scripts/wine-run --modhost modhost.exe
                       --module kx_Tolvar.sem --hang hang.sem --work DIR

The suite's own prefix always has a server running, so the run is in a copy
of it, with a server of its own: hard links but for the registry's files,
which wine's server writes in place and are copied. The first program runs a hanging module for a few seconds; once it is
under way a server is started beside it and kept, so the prefix's server
outlives the first program.
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading
import time

# How long the first program's output may stay open after it has ended:
# its last writes and its exit reach its reader within this on a loaded
# machine, where the server and wine's own programs live for as long as the
# second program runs.
GRACE = 10.0


def processes_marked(mark):
    """The command lines of the living processes whose environment carries `mark`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if mark.encode() not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                found.append(cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace"))
        except OSError:
            continue
    return found


def holders(pipes):
    """Which processes hold any of `pipes` (their /proc link texts) open, by command line."""
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            if any(os.readlink(f"/proc/{pid}/fd/{fd}") in pipes for fd in os.listdir(f"/proc/{pid}/fd")):
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    found.add(cmdline.read().split(b"\0")[0].decode("utf-8", "replace"))
        except OSError:
            continue
    return sorted(found)


def whole_file(path):
    """The bytes of a file that another process may be rewriting in place: two reads that agree."""
    data = None
    for _ in range(50):
        with open(path, "rb") as source:
            again = source.read()
        if again == data:
            return data
        data = again
        time.sleep(0.1)
    raise RuntimeError(f"{path} kept changing while it was read")


def read_all(stream, into):
    into.append(stream.read())


def main():
    parser = argparse.ArgumentParser()
    for name in ("--emulator", "--modhost", "--module", "--hang", "--work"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()

    # The suite's prefix, made if this is the first wine program here.
    subprocess.run([args.emulator, args.modhost, "--version"], stdin=subprocess.DEVNULL, capture_output=True,
                   timeout=300, check=True)
    named = subprocess.run(["bash", "-c", '. "$1" && printf %s "$WINEPREFIX"', "-",
                            os.path.join(os.path.dirname(args.emulator), "wine-env")],
                           capture_output=True, text=True, check=True).stdout
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    prefix = os.path.join(args.work, "prefix")
    # Linked file by file, as cp -al would, but without the contents of the
    # prefix's temporary folders: the suite's other wine programs make and
    # remove their run folders there while this copies.
    shutil.copytree(named, prefix, symlinks=True, copy_function=os.link,
                    ignore=lambda folder, names: names if os.path.basename(folder) == "Temp" else [])
    for name in os.listdir(prefix):
        if name.endswith(".reg"):
            os.remove(os.path.join(prefix, name))
            with open(os.path.join(prefix, name), "wb") as copy:
                copy.write(whole_file(os.path.join(named, name)))
    mark = "KX_WINE_OUTPUT_RUN=" + args.work
    env = dict(os.environ, WINEPREFIX=prefix, KX_WINE_OUTPUT_RUN=args.work)
    problems = []
    keeper = None
    try:
        first = subprocess.Popen([args.emulator, args.modhost, "info", args.hang, "--timeout", "5"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        pipes = {f"pipe:[{os.fstat(stream.fileno()).st_ino}]" for stream in (first.stdout, first.stderr)}
        out, err = [], []
        readers = [threading.Thread(target=read_all, args=(first.stdout, out), daemon=True),
                   threading.Thread(target=read_all, args=(first.stderr, err), daemon=True)]
        for reader in readers:
            reader.start()
        # The first program is under way when its child runs the module: the
        # prefix's server is the one it found or started.
        deadline = time.monotonic() + 120
        while not any("child command info" in line for line in processes_marked(mark)):
            if first.poll() is not None or time.monotonic() > deadline:
                problems.append("the first program's child was never seen running")
                break
            time.sleep(0.05)
        if not problems:
            keeper = subprocess.Popen([args.emulator, args.modhost, "serve", args.module, "--port", "0"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, env=env)
            listening = keeper.stdout.readline().decode("utf-8", "replace")
            if not listening.startswith("http://127.0.0.1:"):
                problems.append(f"the second program did not start serving: {listening!r}")
        status = first.wait(timeout=120)
        ended = time.monotonic()
        for reader in readers:
            reader.join(timeout=GRACE)
        late = [reader for reader in readers if reader.is_alive()]
        if late and keeper is not None and keeper.poll() is None:
            problems.append(f"the first program ended {GRACE:.0f} s ago and its output is still open, "
                            f"held by: {holders(pipes)}")
        elif not late:
            print(f"the first program's output ended {time.monotonic() - ended:.2f} s after it did")
            words = err[0].decode("utf-8", "replace")
            if status != 5 or "did not finish within 5 s" not in words:
                problems.append(f"the first program answered status {status}: {words!r}")
    finally:
        if keeper is not None:
            keeper.send_signal(2)
            try:
                keeper.wait(timeout=60)
            except subprocess.TimeoutExpired:
                keeper.kill()
                keeper.wait()
        # The copy's server, and wine's programs with it, end with the run.
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        shutil.rmtree(args.work, ignore_errors=True)
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
