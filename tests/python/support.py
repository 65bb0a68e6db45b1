"""Small helpers shared by the test modules."""


class Holder:
    """An object that carries the given attributes, such as `_expr` or `_v`."""

    def __init__(self, **attrs):
        self.__dict__.update(attrs)
