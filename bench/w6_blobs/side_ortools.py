"""W6, OR-Tools' side: the large W3 model built with its linear model
builder and exported as its model proto, which is then serialized to bytes
and parsed back (it has no compressed form, and no solution blob). Building
and exporting the proto are not timed, only the bytes in and out."""

import sys
from pathlib import Path

from ortools.linear_solver import linear_solver_pb2
from ortools.linear_solver.python import model_builder as mb

from common import best, load, report


def big_model(data, shape):
    """The same large model: binaries v0.., objective their sum, one
    three-term row r0.. <= 4 per big_idx row."""
    m = mb.Model()
    v = [m.new_bool_var(f"v{i}") for i in range(shape["big_variables"])]
    m.minimize(mb.LinearExpr.sum(v))
    for k, (idx, coef) in enumerate(zip(data["big_idx"], data["big_coef"])):
        m.add(mb.LinearExpr.weighted_sum([v[i] for i in idx], [float(c) for c in coef]) <= 4.0, name=f"r{k}")
    return m


path = Path(sys.argv[1])
data, shape = load(path)
proto = big_model(data, shape).export_to_proto()
blob = proto.SerializeToString()
parsed = linear_solver_pb2.MPModelProto.FromString(blob)
assert len(parsed.variable) == shape["big_variables"] and len(parsed.constraint) == len(data["big_idx"])
report(model_encode_plain=best(proto.SerializeToString),
       model_decode_plain=best(lambda: linear_solver_pb2.MPModelProto.FromString(blob)),
       model_bytes_plain=len(blob))
