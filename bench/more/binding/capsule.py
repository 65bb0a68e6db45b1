"""Cost of one capsule exchange as another native module pays it, driven from
the test-only peer module: `_to_capsule()`, fetching the pointer, copying the
handle and releasing the copy, then `_from_capsule(capsule)`. Next to it: the
same module calling two no-op methods (the floor of call.py) and
NumPy's capsule exchange, `numpy.from_dlpack(a)`, which takes over the capsule
of `a.__dlpack__()`.

Needs the test-only extensions: bench/run.py --workloads capsule
"""

import numpy

import _ov
import _ov_peer
import _ov_testing as T

ROUNDS = 200_000
REPEAT = 15


def best(run):
    return min(run() for _ in range(REPEAT))


def main():
    env = _ov.PyEnvironment()
    _ov.PyVariable("x", _ov.PyVtype.Binary, env=env)
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    probe = T.Probe(1)
    array = numpy.zeros(4)
    floor = best(lambda: _ov_peer.two_calls(probe.noop, probe.noop, ROUNDS))
    dlpack = best(lambda: _ov_peer.call_each(numpy.from_dlpack, array, ROUNDS))
    cases = [
        ("PyEnvironment", env),
        ("PyModel tuple", model),
        ("PyModelSpecs", model.get_specs()),
        ("PyVtype", _ov.PyVtype.Spin),
    ]
    print(f"{'exchange':<22}{'ns':>10}{'/ floor':>10}{'numpy /':>10}   (best of {REPEAT}, {ROUNDS} rounds)")
    print(f"{'two no-op calls':<22}{floor:>10.1f}")
    print(f"{'numpy.from_dlpack':<22}{dlpack:>10.1f}")
    for name, obj in cases:
        ns = best(lambda: _ov_peer.exchange(obj, ROUNDS))
        print(f"{name:<22}{ns:>10.1f}{ns / floor:>10.2f}{dlpack / ns:>10.2f}")


if __name__ == "__main__":
    main()
