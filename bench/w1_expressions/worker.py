"""Runs one side of W1 in this process: `--info` lists its lines, `--line`
measures one of them and prints the figures so far as one JSON line after MARK
after every run (the last such line counts, also when the runner times out).
`--all` measures every line of the side in turn and prints the figures of all
lines so far, keyed by line, after every run; a line still running after
--line-limit seconds is stopped (at its next Python instruction) and keeps the
runs it finished."""

import argparse
import gc
import importlib
import json
import signal
import sys

MARK = "W1RESULT "


def emit(obj):
    sys.stdout.flush()
    print(MARK + json.dumps(obj), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", required=True)
    ap.add_argument("--info", action="store_true")
    ap.add_argument("--line")
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--line-limit", type=int, default=60)
    ap.add_argument("--n", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--budget", type=float, default=8.0)
    ap.add_argument("--module-path")
    args = ap.parse_args()
    if args.module_path:
        sys.path.insert(0, args.module_path)

    try:
        side = importlib.import_module(f"side_{args.side}")
    except ImportError as e:
        emit({"status": "not importable", "why": f"{type(e).__name__}: {e}"})
        return
    if args.info:
        where = getattr(sys.modules.get("_ov"), "__file__", None) if args.side == "ov" else None
        emit({"status": "ok", "version": side.version(), "where": where,
              "lines": {k: v[0] for k, v in side.LINES.items()}})
        return

    if not args.all:
        run_line(side.LINES[args.line][1], args, emit)
        return
    lines = {}
    signal.signal(signal.SIGALRM, _stop)
    for key, (label, make) in side.LINES.items():
        def keep(figures, key=key, label=label):
            lines[key] = {"label": label, **figures}
            emit({"status": "ok", "version": side.version(), "lines": lines})
        signal.alarm(args.line_limit)
        try:
            run_line(make, args, keep)
        except LineLimit:
            gc.enable()  # the measuring loop turns it off while it times
            stopped = f"stopped after {args.line_limit} s"
            keep({**lines.get(key, {"status": stopped}), "note": stopped})
        finally:
            signal.alarm(0)


class LineLimit(BaseException):
    """Not an Exception, so that the handlers of a line let it through."""


def _stop(signum, frame):
    raise LineLimit


def run_line(make, args, emit):
    from common import Data, NotBuilt, measure

    try:
        make(Data(2 * 100))()  # a small run first: a missing API costs no set-up
    except NotBuilt as e:
        emit({"status": "not built", "why": str(e)})
        return
    except Exception as e:  # a peer's failure is reported, not raised
        emit({"status": "failed", "why": f"{type(e).__name__}: {e}"})
        return
    build = make(Data(args.n))
    measure(build, args.repeat, args.budget, lambda figures: emit({"status": "ok", "n": args.n, **figures}))


if __name__ == "__main__":
    main()
