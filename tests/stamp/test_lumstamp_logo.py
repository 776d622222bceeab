"""End-to-end tests of the native lumstamp's logo (--image): its pixels against the alpha blend worked
out here for a flat-colour logo, its place under the text's transform, the formats it is read from,
an unreadable logo refused before any photo, and the JPEG block path covering it.

Environment: LUMSTAMP names the program (CMake sets it); STAMP_ARTIFACTS, where given, receives the
README's picture."""

import math
import os
import subprocess
import unittest

from test_lumstamp import (CONVERT, LUMSTAMP, README_PICTURE, ScratchTestCase, convert, exiftool, pixel, pixels,
                           pixels_rgba, run, save_before_after)

# The logo these tests draw: 40 x 30, flat red at alpha 128 (ImageMagick writes 0.5 as 128).
LOGO_SIZE = (40, 30)
LOGO_RGB = (255, 0, 0)
LOGO_ALPHA = 128



def blend(under, over, alpha):
    """over drawn on under at alpha (0..1), per channel."""
    return tuple(u + (o - u) * alpha for u, o in zip(under, over))


def transformed(point, angle, pivot, move, scale):
    """Where lumstamp's transform puts a point of the layout: turned clockwise by angle about pivot,
    moved, then scaled about the image's corner."""
    a = math.radians(angle)
    x, y = point[0] - pivot[0], point[1] - pivot[1]
    x, y = x * math.cos(a) - y * math.sin(a) + pivot[0], x * math.sin(a) + y * math.cos(a) + pivot[1]
    return ((x + move[0]) * scale, (y + move[1]) * scale)


@unittest.skipUnless(LUMSTAMP, "LUMSTAMP must name the program")
class LumstampLogoTest(ScratchTestCase):
    scratch_prefix = "lumstamp-logo-"

    def flat_logo(self, name="logo.png"):
        path = self.path(name)
        convert("-size", "%dx%d" % LOGO_SIZE, "xc:rgba(255,0,0,0.5)", path)
        self.assertEqual(pixel(pixels_rgba(path), 5, 5), LOGO_RGB + (LOGO_ALPHA,))
        return path

    def photo(self, name, size="640x400"):
        path = self.path(name)
        convert("-size", size, "gradient:navy-orange", "-swirl", "90", "-depth", "8", "-type", "TrueColor", path)
        return path

    def test_draws_a_flat_logo_blended_where_its_alignment_and_offset_put_it(self):
        src = self.photo("in.png")
        logo = self.flat_logo()
        before = pixels(src)
        width, height = before[0], before[1]
        # (align, valign, x, y, --image-alpha, --image-size or None): the logo's rectangle is worked out
        # from the layout rule: the picture's edge, or the centre rounded to a whole pixel, plus x and y.
        cases = [
            ("left", "top", 20, 10, 255, None),
            ("center", "center", 0, 0, 200, None),
            ("right", "bottom", -15, -25, 90, None),
            ("center", "top", 31, 40, 255, "60"),      # 60 x 45
            ("left", "bottom", 5, -5, 180, "25%"),     # 100 x 75: a quarter of the shorter side
        ]
        for align, valign, x, y, alpha, size in cases:
            with self.subTest(align=align, valign=valign, alpha=alpha, size=size):
                w = LOGO_SIZE[0] if size is None else (int(size[:-1]) * min(width, height) // 100 if size.endswith("%")
                                                        else int(size))
                h = round(w * LOGO_SIZE[1] / LOGO_SIZE[0])
                left = {"left": 0, "center": math.floor((width - w) / 2 + 0.5), "right": width - w}[align] + x
                top = {"top": 0, "center": math.floor((height - h) / 2 + 0.5), "bottom": height - h}[valign] + y
                out = self.path("out.png")
                args = ["--image", logo, "--image-alpha", str(alpha), "--align", align, "--valign", valign,
                        "--x", str(x), "--y", str(y), "--angle", "0", src, "-o", out, "--overwrite"]
                if size:
                    args[2:2] = ["--image-size", size]
                self.assertEqual(run(args), (0, ""))
                after = pixels(out)
                coverage = LOGO_ALPHA / 255 * alpha / 255
                worst = 0
                for py in range(height):
                    for px in range(width):
                        inside = left + 1 <= px < left + w - 1 and top + 1 <= py < top + h - 1
                        outside = not (left - 2 <= px < left + w + 2 and top - 2 <= py < top + h + 2)
                        if inside:
                            expected = blend(pixel(before, px, py), LOGO_RGB, coverage)
                            worst = max(worst, max(abs(a - e) for a, e in zip(pixel(after, px, py), expected)))
                        elif outside and pixel(after, px, py) != pixel(before, px, py):
                            self.fail("pixel %d,%d changed outside the logo" % (px, py))
                self.assertLessEqual(worst, 2)

    def test_turns_moves_and_scales_the_logo_as_the_text(self):
        src = self.path("white.png")
        convert("-size", "640x400", "xc:white", "-depth", "8", "-type", "TrueColor", src)
        logo = self.path("blue.png")
        convert("-size", "40x30", "xc:blue", logo)
        width, height = 640, 400
        # (pivot, align, valign, angle, x, y, scale) and the logo's centre in the layout before the transform.
        cases = [
            ("center", "center", "top", 30, -40, 60, 1.25, (320, 15)),
            ("origin", "left", "center", 30, 200, 0, 1.25, (20, 200)),
            ("center", "right", "bottom", -60, -150, 80, 0.8, (620, 385)),
            ("origin", "center", "center", 90, 250, -300, 1, (320, 200)),
        ]
        for pivot, align, valign, angle, x, y, scale, centre in cases:
            with self.subTest(pivot=pivot, align=align, valign=valign, angle=angle):
                out = self.path("out.png")
                self.assertEqual(run(["--image", logo, "--pivot", pivot, "--align", align, "--valign", valign,
                                      "--angle", str(angle), "--x", str(x), "--y", str(y), "--scale", str(scale),
                                      src, "-o", out, "--overwrite"]), (0, ""))
                image = pixels(out)
                # The logo's centre: the centre of its blue, each pixel weighed by how blue it is.
                total = sx = sy = 0
                for py in range(height):
                    for px in range(width):
                        r, _, b = pixel(image, px, py)
                        weight = (b - r) / 255
                        if weight > 0:
                            total += weight
                            sx += weight * (px + 0.5)
                            sy += weight * (py + 0.5)
                self.assertGreater(total, 40 * 30 * scale * scale * 0.9)
                expected = transformed(centre, angle, (width / 2, height / 2) if pivot == "center" else (0, 0),
                                       (x, y), scale)
                self.assertAlmostEqual(sx / total, expected[0], delta=0.75)
                self.assertAlmostEqual(sy / total, expected[1], delta=0.75)

    def test_reads_the_logo_from_any_format_upright_with_its_transparency(self):
        src = self.path("white.png")
        convert("-size", "200x100", "xc:white", "-depth", "8", "-type", "TrueColor", src)
        # Upright, each logo is 40 x 20: its left half opaque, its right half another colour or transparent.
        red, lime, white, black = (255, 0, 0), (0, 255, 0), (255, 255, 255), (0, 0, 0)
        halves = ["-size", "20x20", "xc:red", "-size", "20x20"]
        logos = {
            "rgba.png": (halves + ["xc:none", "+append"], red, white),
            "palette.png": (halves + ["xc:none", "+append", "-type", "PaletteAlpha"], red, white),
            "grey-alpha.png": (["-size", "20x20", "xc:black", "-size", "20x20", "xc:none", "+append",
                                "-colorspace", "Gray"], black, white),
            "sideways.jpg": (halves + ["xc:lime", "+append", "-rotate", "-90", "-quality", "95"], red, lime),
            "transparent.gif": (halves + ["xc:none", "+append"], red, white),
            "lossless.webp": (halves + ["xc:none", "+append", "-define", "webp:lossless=true"], red, white),
        }
        for name, (make, _, _) in logos.items():
            convert(*(make + [self.path(name)]))
        exiftool("-q", "-overwrite_original", "-Orientation#=6", self.path("sideways.jpg"))
        for name, (_, left_colour, right_colour) in logos.items():
            with self.subTest(logo=name):
                out = self.path("out.png")
                self.assertEqual(run(["--image", self.path(name), "--align", "left", "--valign", "top",
                                      "--x", "10", "--y", "10", src, "-o", out, "--overwrite"]), (0, ""))
                image = pixels(out)
                for (px, py), colour in (((15, 15), left_colour), ((24, 25), left_colour),
                                         ((35, 15), right_colour), ((45, 24), right_colour),
                                         ((60, 15), white), ((15, 40), white)):
                    got = pixel(image, px, py)
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(got, colour)), 12,
                                         "%s at %d,%d: %s" % (name, px, py, got))

    def test_an_unreadable_logo_is_a_usage_error_before_any_photo(self):
        photo = self.photo("in.png", size="64x48")
        convert("-size", "64x48", "xc:red", self.path("whole.png"))
        with open(self.path("whole.png"), "rb") as f:
            whole = f.read()
        fixtures = {"empty.png": b"", "words.png": b"this is no picture\n" * 20, "half.png": whole[:len(whole) // 2]}
        for name, data in fixtures.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
        os.mkdir(self.path("folder.png"))
        out = self.path("out")
        os.mkdir(out)
        cases = [("missing.png", "not found"), ("empty.png", "empty"), ("words.png", "not an image"),
                 ("half.png", "truncated"), ("folder.png", "not a file")]
        for name, reason in cases:
            with self.subTest(logo=name):
                # A missing photo would fail on its own line if photos were looked at.
                code, err = run(["--text", "Hi", "--image", self.path(name), photo, self.path("absent.jpg"),
                                 "-o", out])
                self.assertEqual(code, 2, err)
                lines = err.splitlines()
                self.assertEqual(lines[0], "lumstamp: --image %s: %s" % (self.path(name), reason))
                self.assertEqual(len([line for line in lines if line.startswith("lumstamp:")]), 1, err)
                self.assertEqual(os.listdir(out), [])

    def test_the_jpeg_block_path_draws_the_logo_and_keeps_every_block_away_from_it(self):
        src = self.path("photo.jpg")
        convert(*README_PICTURE, "-quality", "90", src)
        logo = self.flat_logo()
        common = ["--image", logo, "--image-size", "80", "--align", "right", "--valign", "bottom", "--x", "-30",
                  "--y", "-20", "--angle", "0", src]
        blocks, full = self.path("blocks.jpg"), self.path("full.jpg")
        self.assertEqual(run(common + ["-o", blocks]), (0, ""))
        self.assertEqual(run(common + ["--reencode", "-o", full]), (0, ""))
        before, by_blocks, by_full = pixels(src), pixels(blocks), pixels(full)
        # The logo, 80 x 60, its right and bottom edges 30 and 20 pixels in from the picture's.
        left, top, right, bottom = 480 - 30 - 80, 320 - 20 - 60, 480 - 30, 320 - 20
        coverage = LOGO_ALPHA / 255
        for py in range(320):
            for px in range(480):
                if left + 2 <= px < right - 2 and top + 2 <= py < bottom - 2:
                    expected = blend(pixel(before, px, py), LOGO_RGB, coverage)
                    for image in (by_blocks, by_full):
                        got = pixel(image, px, py)
                        self.assertLessEqual(max(abs(a - e) for a, e in zip(got, expected)), 16,
                                             "%d,%d: %s, not %s" % (px, py, got, expected))
                elif not (left - 24 <= px < right + 24 and top - 24 <= py < bottom + 24):
                    # Away from the logo's blocks (16-pixel MCUs, the drawing's margin and the chroma
                    # upsampling's reach), the block path leaves the photo as it was.
                    self.assertEqual(pixel(by_blocks, px, py), pixel(before, px, py), "%d,%d" % (px, py))

    def test_tile_repeats_the_logo_over_every_ninth_alone_and_with_the_text(self):
        # An opaque green logo on a grey picture: with --tile its colour shows in each of the picture's
        # 3 x 3 cells, drawn alone, above a magenta text, and on a JPEG taken sideways (turned upright).
        logo = self.path("green.png")
        convert("-size", "30x20", "xc:#00FF00", "-depth", "8", "-type", "TrueColor", logo)
        png = self.path("grey.png")
        convert("-size", "600x400", "xc:gray50", "-depth", "8", "-type", "TrueColor", png)
        jpeg = self.path("sideways.jpg")
        convert("-size", "300x450", "xc:gray50", "-quality", "95", jpeg)
        exiftool("-q", "-overwrite_original", "-Orientation#=6", jpeg)
        text = ["--text", "Lumeno", "--size", "6%", "--color", "#FF00FF", "--alpha", "255", "--edge-alpha", "0",
                "--edge-size", "0.01"]
        # Level, the text's bounds leave out the logo above it: a copy of the text's alone would show none.
        cases = [
            ("the logo alone", png, (600, 400), [], "4%x3%", "30", 0.08),
            ("the logo above the text", png, (600, 400), text, "3%", "0", 0.02),
            ("a sideways JPEG", jpeg, (450, 300), text, "3%", "30", 0.02),
        ]
        for name, src, (width, height), args, gap, angle, share in cases:
            with self.subTest(name):
                out = self.path("out" + os.path.splitext(src)[1])
                self.assertEqual(run(args + ["--image", logo, "--image-size", "5%", "--tile", "--tile-gap", gap,
                                             "--angle", angle, src, "-o", out, "--overwrite"]), (0, ""))
                after = pixels(out)
                self.assertEqual(after[:2], (width, height))
                green = lambda r, g, b: g > 180 and r < 90 and b < 90
                magenta = lambda r, g, b: r > 170 and g < 110 and b > 170
                for cell in range(9):
                    x0, x1 = cell % 3 * width // 3, (cell % 3 + 1) * width // 3
                    y0, y1 = cell // 3 * height // 3, (cell // 3 + 1) * height // 3
                    area = (x1 - x0) * (y1 - y0)
                    colours = [pixel(after, x, y) for y in range(y0, y1) for x in range(x0, x1)]
                    self.assertGreater(sum(1 for c in colours if green(*c)), share * area, "cell %d" % cell)
                    if args:
                        self.assertGreater(sum(1 for c in colours if magenta(*c)), 0.02 * area, "cell %d" % cell)

    def test_shows_a_logo_above_the_text(self):
        # The picture the README shows is this test's: STAMP_ARTIFACTS/lumstamp-logo.png.
        src = self.path("before.png")
        convert(*README_PICTURE, "-depth", "8", "-type", "TrueColor", src)
        logo = self.path("ring.png")
        convert("-size", "96x96", "xc:none", "-fill", "#f6c445", "-stroke", "white", "-strokewidth", "6",
                "-draw", "circle 48,48 48,10", "-fill", "none", "-stroke", "#3a6186", "-strokewidth", "8",
                "-draw", "circle 48,48 48,30", logo)
        out = self.path("after.png")
        self.assertEqual(run(["--text", "Lumeno studio", "--size", "9%", "--image", logo, "--image-size", "20%",
                              "--image-gap", "8", "--image-alpha", "220", "--angle", "-15", "--alpha", "150",
                              src, "-o", out]), (0, ""))
        before, after = pixels(src), pixels(out)
        changed = [(i // 3 % 480, i // 3 // 480) for i in range(0, len(before[2]), 3)
                   if before[2][i:i + 3] != after[2][i:i + 3]]
        self.assertGreater(len(changed), 3000)
        # The logo's yellow above the text.
        yellow = [(x, y) for x in range(480) for y in range(320)
                  if pixel(after, x, y)[0] > 200 and pixel(after, x, y)[1] > 160 and pixel(after, x, y)[2] < 120]
        self.assertGreater(len(yellow), 800)
        # Turned about the picture's centre, the logo's centre a little above and to the left of it.
        self.assertLess(sum(y for _, y in yellow) / len(yellow), 320 / 2 - 8)
        self.assertLess(sum(x for x, _ in yellow) / len(yellow), 480 / 2)
        self.assertLess(sum(y for _, y in yellow) / len(yellow), sum(y for _, y in changed) / len(changed))
        save_before_after(src, out, "lumstamp-logo.png")


if __name__ == "__main__":
    unittest.main()
