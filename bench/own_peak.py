"""Runs a side as `python SCRIPT ARGS...` would, given as `python own_peak.py
SCRIPT ARGS...`, and prints the process's own peak resident set after it, as
one line `OWNPEAK <bytes>` on stdout.

The peak is VmHWM, the high-water mark of the memory this process has had
since its exec. The runner cannot take ru_maxrss from wait4 instead: Linux
hands a child the high-water mark of the memory it replaced at exec, which for
a child of the runner is the runner's own, so every side would weigh at least
as much as the runner had grown by then."""

import os
import runpy
import sys

MARK = "OWNPEAK "


def high_water_mark(pid="self"):
    """VmHWM of a live process in bytes, or None where /proc does not tell."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def main():
    script = os.path.abspath(sys.argv[1])
    sys.argv = sys.argv[1:]
    sys.path[0] = os.path.dirname(script)
    try:
        runpy.run_path(script, run_name="__main__")
    finally:
        peak = high_water_mark()
        if peak is not None:
            print(f"{MARK}{peak}", flush=True)


if __name__ == "__main__":
    main()
