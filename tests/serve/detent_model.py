"""The detent's two mappings as the tests expect them: computed in double
precision and rounded once to single precision, as the module does."""
import math
import struct


def f32(x):
    """A number as a single-precision pin holds it; "nan", "inf" and "-inf"
    as the API spells the values JSON cannot carry."""
    if isinstance(x, str):
        return {"nan": math.nan, "inf": math.inf, "-inf": -math.inf}[x]
    return struct.unpack("<f", struct.pack("<f", x))[0]


def handle_mapping(handle, position, strength):
    """(animation position, indicator) for a handle position."""
    upper, lower = position + strength, position - strength
    if handle > upper or handle < lower:
        if handle < position:
            out = position * (handle / lower)
        else:
            out = position + (1 - position) * ((handle - upper) / (1 - upper))
        return f32(out), 0.0
    return position, 1.0


def animation_mapping(animation, position, strength):
    """The handle position that an animation position moves the handle to."""
    out = position
    if animation > position:
        upper = position + strength
        out = upper + (1 - upper) * ((animation - position) / (1 - position))
    if animation < position:
        out = (position - strength) * (animation / position)
    return f32(out)
