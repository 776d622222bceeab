"""Reference pictures of the watermark, rendered by tools/refdraw.exe independently of the programs."""
from pathlib import PureWindowsPath

from harness import Image

# The element's alignments in GDI+ terms: TextAlign (taLeft, taRight, taCenter) and VAlign
# (vaCenter, vaTop, vaBottom) as string alignment and line alignment.
TEXT_ALIGN = {0: "near", 1: "far", 2: "center"}
V_ALIGN = {0: "center", 1: "near", 2: "far"}

# What lumpush draws into its paint box on each press.
LUMPUSH = {
    "size": "450x400",
    "background": "C0DCC0",  # colour values as the programs write them: red in the low byte
    "font": "Arial Black",
    "style": "1",
    "text": r"Watermark Text\r\nMultiline",
    "align": TEXT_ALIGN[2],
    "valign": V_ALIGN[0],
    "font-size": "50",
    "angle": "45",
    "point": "200,-100",
    "scale": "1",
    "fill": "FFFFFF,30",
    "edge": "808080,50",
    "edge-width": "4",
}

_cache = {}


def wine_path(path):
    """The path as a Wine program sees it (drive Z: is the Unix root)."""
    return str(PureWindowsPath("Z:/", *path.resolve().parts[1:]))


def render(session, repeat=1, **changes):
    """The picture after `repeat` drawings over the background, as an Image; `changes` override
    LUMPUSH (keys with "_" for "-"). Rendered in the session's prefix, so with the same fonts."""
    options = dict(LUMPUSH, repeat=str(repeat), **{k.replace("_", "-"): str(v) for k, v in changes.items()})
    key = tuple(sorted(options.items()))
    if key not in _cache:
        out = session.artifacts / f"reference-{len(_cache)}.rgb"
        args = [a for k, v in options.items() for a in (f"--{k}", v)]
        result = session.tool_run("refdraw", *args, "--out", wine_path(out))
        assert result.returncode == 0, f"refdraw failed ({result.returncode}): {result.stderr}"
        width, height = (int(n) for n in options["size"].split("x"))
        _cache[key] = Image(width, height, out.read_bytes())
    return _cache[key]
