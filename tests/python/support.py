"""Small helpers shared by the test modules."""


class Holder:
    """An object that carries the given attributes, such as `_expr` or `_v`."""

    def __init__(self, **attrs):
        self.__dict__.update(attrs)


class Floaty:
    """A number only through its own float conversion."""

    def __float__(self):
        return 2.5


class Indexy:
    """A number only through its index conversion."""

    def __index__(self):
        return 7
