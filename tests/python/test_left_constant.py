"""Constraints that keep a constant on their left-hand side, as a substitution and the passes leave them: every
reader of the two sides apart (writers, analyses, passes, evaluation) counts that constant.

Each case has a twin built by the constructor, which moves the constant to the right: both must mean the same.
"""

import pytest

from _ov import (PyCheckInfeasibleConstraintsAnalysis, PyEqualityConstraintsToQuadraticPenaltyPass,
                 PyGeToLeConstraintsPass, PyIntegerToBinaryPass, PyLeToEqConstraintsPass, PyLpTranslator,
                 PyMaxBiasAnalysis, PyMinValueForConstraintAnalysis, PyModel, PyModelInfeasibleError,
                 PyMpsTranslator, PyPassContext, PyPassManager, PySense, PySolution, PyVtype)
from model_forms import canonical, canonical_highs

I = PyVtype.Integer


def shifted(constraint, lower=0, upper=5, shift=1, twin=False, y_bounds=(0, 5)):
    """x in [lower, upper] and y Integer, the objective x + y and `constraint(x)` named c, then x replaced by
    y + shift. The twin builds the substituted model directly."""
    m = PyModel("m", PySense.Min, None)
    x = None if twin else m.add_variable("x", I, lower, upper)
    y = m.add_variable("y", I, *y_bounds)
    m.objective = (y + shift if twin else x) + y
    m.add_constraint(constraint(y + shift if twin else x), "c")
    if not twin:
        m.substitute(x, y + shift)
    return m


def integer_to_binary():
    """n Integer in [2, 5] written as 2 + binaries: its constraints get the constant 2 on their left."""
    m = PyModel("m", PySense.Max, None)
    n = m.add_variable("n", I, 2, 5)
    y = m.add_variable("y", PyVtype.Binary)
    m.objective = n + y
    m.add_constraint(n + y <= 4, "c")
    m.add_constraint(n >= 3, "d")
    out, _ = PyIntegerToBinaryPass().forward(m, PyPassContext())
    assert [c.lhs.get_offset() for _, c in out.constraints] == [2.0, 2.0]
    return out


WRITTEN = {
    "le": lambda: shifted(lambda x: x <= 3),
    "ge": lambda: shifted(lambda x: x >= 2, shift=-3, lower=-5),
    "eq": lambda: shifted(lambda x: x == 2, shift=0.5, lower=-5),
    "inexact difference": lambda: shifted(lambda x: x <= 0.1, shift=0.3, lower=-5),
    "integer to binary": integer_to_binary,
}


def highs_model(text, suffix, tmp_path):
    import highspy

    path = tmp_path / f"ours{suffix}"
    path.write_text(text)
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    assert h.readModel(str(path)) == highspy.HighsStatus.kOk
    return h


@pytest.mark.parametrize("translator, suffix", [(PyLpTranslator, ".lp"), (PyMpsTranslator, ".mps")])
@pytest.mark.parametrize("make", WRITTEN)
def test_written_models_read_back_with_the_same_rows(make, translator, suffix, tmp_path):
    pytest.importorskip("highspy")
    m = WRITTEN[make]()
    text = translator.from_ov(m)
    # Variables left unused by a pass are no part of what the writers promise.
    used = {v.name for v in m.objective.variables()} | {v.name for _, c in m.constraints for v in c.lhs.variables()}

    def form(f):
        return {**f, "columns": {n: c for n, c in f["columns"].items() if n in used}}

    assert form(canonical(translator.to_ov(text))) == form(canonical(m))
    assert form(canonical_highs(highs_model(text, suffix, tmp_path))) == form(canonical(m))


@pytest.mark.parametrize("translator, line", [
    (PyLpTranslator, " c: 1 y <= 2\n"),
    (PyMpsTranslator, "    RHS1      c  2.0\n"),
])
def test_writers_move_the_left_constant_to_the_right(translator, line):
    assert line in translator.from_ov(shifted(lambda x: x <= 3))


def test_min_values_count_the_left_constant():
    m = shifted(lambda x: x <= 3)
    m.add_constraint(m.get_variable("y") + 0 <= 6, "plain")
    assert PyMinValueForConstraintAnalysis().run(m, PyPassContext()).vals == {"c": 1.0, "plain": 0.0}


@pytest.mark.parametrize("constraint, shift, y_bounds", [
    (lambda x: x <= -1, -3, (0, 3)),   # y in 0..2 meets it
    (lambda x: x >= 7, 3, (0, 5)),     # y in 4..5 meets it
    (lambda x: x == 0, -3, (0, 3)),    # y = 3 meets it
])
def test_feasible_ranges_pass_the_infeasibility_check(constraint, shift, y_bounds):
    m = shifted(constraint, lower=-10, upper=10, shift=shift, y_bounds=y_bounds)
    assert PyCheckInfeasibleConstraintsAnalysis().run(m, PyPassContext()) is None


@pytest.mark.parametrize("constraint, shift, text", [
    (lambda x: x <= 3, 4, "'<= 3'"),   # y + 4 >= 4
    (lambda x: x >= 2, -4, "'>= 2'"),  # y - 4 <= 1
    (lambda x: x == 0, 6, "'== 0'"),
])
def test_infeasible_ranges_are_still_reported(constraint, shift, text):
    m = shifted(constraint, lower=-10, upper=10, shift=shift)
    with pytest.raises(PyModelInfeasibleError) as info:
        PyCheckInfeasibleConstraintsAnalysis().run(m, PyPassContext())
    assert str(info.value) == ("model is infeasible at check-infeasibile-constraints: constraint 'c' is infeasible: "
                               "LHS range cannot satisfy " + text)


def test_le_to_eq_bounds_the_slack_by_the_whole_left_hand_side():
    out = PyPassManager([PyMinValueForConstraintAnalysis(), PyLeToEqConstraintsPass()]).run(
        shifted(lambda x: x <= 3)).model
    assert [str(c) for _, c in out.constraints] == ["y - slack_c + 1 == 0"]
    assert str(out.get_variable("slack_c")) == "slack_c: Integer(lower=1, upper=3)"


@pytest.mark.parametrize("constraint", [lambda x: x == 2, lambda x: x == -1.5])
def test_equality_penalty_matches_the_constructed_twin(constraint):
    def penalised(m):
        passes = [PyMaxBiasAnalysis(), PyEqualityConstraintsToQuadraticPenaltyPass(2)]
        return str(PyPassManager(passes).run(m).model.objective)

    assert penalised(shifted(constraint, lower=-5, shift=-3)) == penalised(
        shifted(constraint, lower=-5, shift=-3, twin=True))


def samples(m):
    return PySolution.from_dicts([{"y": v} for v in range(6)], None, m, None, None, None, None, None)


@pytest.mark.parametrize("constraint", [lambda x: x <= 3, lambda x: x >= 3, lambda x: x == 3])
def test_evaluation_and_ge_to_le_match_the_constructed_twin(constraint):
    m, twin = shifted(constraint), shifted(constraint, twin=True)
    flipped = PyGeToLeConstraintsPass().forward(m, PyPassContext())[0]
    expected = [r.constraints["c"] for r in twin.evaluate(samples(twin)).results]
    assert expected.count(True) not in (0, 6)
    for model in (m, flipped):
        assert [r.constraints["c"] for r in model.evaluate(samples(model)).results] == expected
        s = samples(model)
        assert [len(model.violated_constraints(s.samples[k])) == 0 for k in range(6)] == expected
