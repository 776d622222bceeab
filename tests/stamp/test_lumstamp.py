"""End-to-end tests of the native lumstamp: the real program on fixture images these tests make
(ImageMagick's convert, exiftool and a few hand-built files), its pixels compared with the
independent reference renderer (stamp_reference, libgdiplus called directly), its messages, exit
statuses, outputs, names and metadata.

Environment: LUMSTAMP and STAMP_REFERENCE name the programs, LUMSTAMP_ASAN lumstamp of the sanitizer
build (AddressSanitizer and UndefinedBehaviorSanitizer; CMake sets them)."""

import json
import os
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import unittest
import zlib

LUMSTAMP = os.environ.get("LUMSTAMP", "")
LUMSTAMP_ASAN = os.environ.get("LUMSTAMP_ASAN", "")
REFERENCE = os.environ.get("STAMP_REFERENCE", "")
CONVERT = "/usr/bin/convert"


def run(args, cwd=None, umask=None, program=None, env=None):
    """Runs lumstamp (or program) with args (str or bytes) and more environment; returns (exit status, stderr
    as text)."""
    preexec = (lambda: os.umask(umask)) if umask is not None else None
    proc = subprocess.run([program or LUMSTAMP] + list(args), cwd=cwd, capture_output=True, timeout=120,
                          preexec_fn=preexec, env=dict(os.environ, **(env or {})))
    return proc.returncode, proc.stderr.decode("utf-8", "replace")


def sanitized_lumstamp(test):
    """LUMSTAMP_ASAN, lumstamp of the sanitizer build: the test is skipped when none is named and fails when the
    program named is not there (the sanitizer build was not made)."""
    if not LUMSTAMP_ASAN:
        test.skipTest("LUMSTAMP_ASAN does not name lumstamp of the sanitizer build")
    test.assertTrue(os.access(LUMSTAMP_ASAN, os.X_OK),
                    "LUMSTAMP_ASAN names %s, which is missing: make the sanitizer build (scripts/build)" % LUMSTAMP_ASAN)
    return LUMSTAMP_ASAN


def sanitizer_environment():
    """The environment the sanitizer build's lumstamp runs in: any report (a heap error, undefined behaviour, a
    leak but the libraries' own of leaks.supp) aborts the process it is in; a worker's abort fails its file."""
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "leaks.supp")
    return {"ASAN_OPTIONS": "abort_on_error=1:detect_leaks=1",
            "UBSAN_OPTIONS": "halt_on_error=1:abort_on_error=1:print_stacktrace=1",
            "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % suppressions}


def sanitizer_report(err):
    """Whether stderr holds a sanitizer's report (UndefinedBehaviorSanitizer's first line is "runtime error")."""
    return "Sanitizer" in err or "runtime error:" in err


def convert(*args):
    subprocess.run([CONVERT] + list(args), check=True, capture_output=True, timeout=120)


# What the README's examples are stamped on: a swirled gradient, 480 x 320 (options for convert).
README_PICTURE = ["-size", "480x320", "gradient:#3a6186-#89253e", "-swirl", "60"]


def save_readme_picture(name, *args):
    """Makes the README's picture name in STAMP_ARTIFACTS, when that names a directory: convert with
    args (inputs and options), the picture's path added last."""
    artifacts = os.environ.get("STAMP_ARTIFACTS")
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        convert(*args, os.path.join(artifacts, name))


def save_before_after(before, after, name):
    """The README's picture name: the images before and after side by side, each in a white border."""
    save_readme_picture(name, before, after, "-bordercolor", "white", "-border", "4", "+append")


class ScratchTestCase(unittest.TestCase):
    """A test case with a scratch directory of its own for each test (self.dir), removed after it."""
    scratch_prefix = "lumstamp-"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.scratch_prefix)
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.dir, *names)


def exiftool(*args):
    return subprocess.run(["exiftool"] + list(args), check=True, capture_output=True, timeout=60).stdout


def pixels(path, channels="rgb"):
    """(width, height, bytes of the channels, "rgb" or "rgba") of an image, as ImageMagick decodes it."""
    size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True, capture_output=True,
                          timeout=60).stdout.split()
    data = subprocess.run([CONVERT, path, "-depth", "8", channels + ":-"], check=True, capture_output=True,
                          timeout=60).stdout
    return int(size[0]), int(size[1]), data


def pixels_rgba(path):
    return pixels(path, "rgba")


def largest_difference(a, b):
    """The largest difference of one channel between two pixels()'s images of one size."""
    return max((abs(p - q) for p, q in zip(a[2], b[2])), default=0)


def pixel(image, x, y):
    """The pixel at x, y of pixels()'s or many_pixels()'s image: RGB, or RGBA."""
    width, height, data = image
    channels = len(data) // (width * height)
    i = (y * width + x) * channels
    return tuple(data[i:i + channels])


def many_pixels(paths):
    """{path: (width, height, RGBA bytes)} for many images, with two ImageMagick runs in all."""
    sizes = subprocess.run(["identify", "-format", "%w %h\\n"] + paths, check=True, capture_output=True,
                           timeout=120).stdout.split()
    data = subprocess.run([CONVERT] + paths + ["-depth", "8", "rgba:-"], check=True, capture_output=True,
                          timeout=120).stdout
    images, at = {}, 0
    for i, path in enumerate(paths):
        width, height = int(sizes[2 * i]), int(sizes[2 * i + 1])
        images[path] = (width, height, data[at:at + width * height * 4])
        at += width * height * 4
    return images


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def huge_png(path):
    """A PNG whose header declares 100,000 x 100,000 pixels (its data is a token)."""
    ihdr = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(b"\0" * 16))
                + png_chunk(b"IEND", b""))


def icc_profile(description):
    """A minimal ICC v2 display profile holding only a description tag."""
    text = description.encode("ascii") + b"\0"
    desc = b"desc" + b"\0" * 4 + struct.pack(">I", len(text)) + text + b"\0" * 8 + b"\0" * 3 + b"\0" * 67
    desc += b"\0" * (-len(desc) % 4)
    tag_table = struct.pack(">I", 1) + b"desc" + struct.pack(">II", 128 + 4 + 12, len(desc))
    size = 128 + len(tag_table) + len(desc)
    header = struct.pack(">I", size) + b"none" + struct.pack(">I", 0x02100000) + b"mntrRGB XYZ "
    header += struct.pack(">6H", 2024, 1, 1, 0, 0, 0) + b"acsp" + b"\0" * 24
    header += struct.pack(">iii", 63190, 65536, 54061) + b"\0" * 4  # D50 illuminant
    header += b"\0" * (128 - len(header))
    return header + tag_table + desc


def argb(alpha, rgb):
    return "%02x%06x" % (alpha, rgb)


def reference(src, dst, text, family="Lato Black", style=3, em=90, angle=0, x=0, y=0, scale=1,
              fill=argb(30, 0xFFFFFF), outline=argb(70, 0x808080), width=6, align="center", line_align="center",
              pivot="center", rotate_flip=0):
    args = [REFERENCE, src, dst, text, family, str(style), str(em), str(angle), str(x), str(y), str(scale),
            fill, outline, str(width), align, line_align, pivot, str(rotate_flip)]
    # The reference renderer loads the picture through libgdiplus's own codecs, which have been seen
    # to abort now and then on a loaded machine: a renderer killed by a signal gets one more try.
    done = subprocess.run(args, capture_output=True, timeout=120)
    if done.returncode < 0:
        done = subprocess.run(args, capture_output=True, timeout=120)
    done.check_returncode()


@unittest.skipUnless(LUMSTAMP and REFERENCE, "LUMSTAMP and STAMP_REFERENCE must name the programs")
class LumstampTest(ScratchTestCase):
    scratch_prefix = "lumstamp-e2e-"

    def photo(self, name, size="640x400", colours="navy-orange"):
        """A truecolour picture with detail everywhere, in the format its name says."""
        path = self.path(name)
        convert("-size", size, "gradient:" + colours, "-swirl", "90", "-depth", "8", "-type", "TrueColor", path)
        return path

    def assertNoTemporaryFiles(self, directory):
        self.assertEqual([n for n in os.listdir(directory) if n.startswith(".")], [])

    def test_draws_what_the_reference_draws_for_both_pivots(self):
        src = self.photo("in.png")
        cases = [
            ("defaults, turned about the centre", ["--text", "Lumeno\\nstamp", "--angle", "30"],
             dict(text="Lumeno\\nstamp", angle=30)),
            ("origin pivot, moved, scaled, aligned, coloured",
             ["--text", "Corner", "--pivot", "origin", "--angle", "20", "--x", "60", "--y", "-15", "--scale",
              "1.5", "--align", "left", "--valign", "top", "--color", "#FF0000", "--edge-color", "Navy",
              "--alpha", "200", "--edge-alpha", "255", "--edge-size", "2", "--style", "bold", "--font", "Lato"],
             dict(text="Corner", pivot="origin", angle=20, x=60, y=-15, scale=1.5, align="near", line_align="near",
                  fill=argb(200, 0xFF0000), outline=argb(255, 0x000080), width=2, style=1, family="Lato")),
            ("a size in percent and values designed for a smaller canvas",
             ["--text", "Canvas", "--size", "10%", "--canvas", "320x200", "--x", "-30", "--y", "12",
              "--edge-size", "1.5", "--angle", "-45", "--valign", "bottom", "--align", "right"],
             dict(text="Canvas", em=40, x=-60, y=24, width=3, angle=-45, line_align="far", align="far")),
        ]
        for name, args, drawn in cases:
            with self.subTest(name):
                out, ref = self.path("out.png"), self.path("ref.png")
                status, err = run(args + [src, "-o", out, "--overwrite"])
                self.assertEqual((status, err), (0, ""))
                reference(src, ref, **drawn)
                stamped, expected = pixels(out), pixels(ref)
                self.assertEqual(stamped[:2], expected[:2])
                # Drawn on the region under the mark, the same path goes through one more
                # translation than on the whole image: single precision may round an edge pixel's
                # coverage one level the other way.
                self.assertLessEqual(largest_difference(stamped, expected), 1, "pixels differ from the reference")
                self.assertNotEqual(stamped[2], pixels(src)[2], "nothing drawn")

    def test_each_failing_input_gets_one_line_and_the_others_are_still_stamped(self):
        good = self.photo("good.jpg")
        with open(good, "rb") as f:
            jpeg = f.read()
        files = {
            "truncated.jpg": jpeg[:len(jpeg) // 2],
            "header-only.jpg": jpeg[:jpeg.index(b"\xff\xda") + 2],
            "text.jpg": b"This is a text file, not a picture.\n",
            "empty.jpg": b"",
        }
        for name, data in files.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
        os.mkdir(self.path("folder.jpg"))
        huge_png(self.path("huge.png"))
        convert("-size", "20x20", "xc:red", self.path("photo.webp"))
        os.mkdir(self.path("out"))
        os.mkdir(self.path("again"))
        shutil.copy(good, self.path("again", "good.jpg"))
        inputs = ["truncated.jpg", "header-only.jpg", "text.jpg", "empty.jpg", "folder.jpg", "missing.jpg",
                  "huge.png", "photo.webp", "good.jpg", "again/good.jpg"]
        status, err = run(["--text", "Hi", "--quiet"] + inputs + ["-o", "out"], cwd=self.dir)
        self.assertEqual(status, 1)
        self.assertEqual(err.splitlines(), [
            "lumstamp: truncated.jpg: truncated",
            "lumstamp: header-only.jpg: truncated",
            "lumstamp: text.jpg: not an image",
            "lumstamp: empty.jpg: empty",
            "lumstamp: folder.jpg: a directory with no images",
            "lumstamp: missing.jpg: not found",
            "lumstamp: huge.png: too many pixels",
            "lumstamp: again/good.jpg: its output out/good.jpg is already the output of good.jpg",
        ])
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["good.jpg", "photo.webp"])
        # The pixel limit is the user's to set, and refuses before decoding.
        status, err = run(["--text", "Hi", "--max-pixels", "250000", "good.jpg", "-o", "small.jpg"], cwd=self.dir)
        self.assertEqual((status, err), (1, "lumstamp: good.jpg: too many pixels\n"))

    def test_reads_every_format_and_writes_the_inputs_own_unless_told(self):
        self.photo("photo.jpg")
        self.photo("photo.bmp")
        self.photo("photo.tif")
        convert("-size", "320x200", "gradient:white-black", "-colorspace", "Gray", self.path("grey.jpg"))
        convert("-size", "320x200", "xc:teal", "-fill", "yellow", "-draw", "circle 100,100 100,150", "-type",
                "Palette", "PNG8:" + self.path("palette.png"))
        convert("-size", "160x100", "xc:red", "-size", "160x100", "xc:blue", self.path("two.gif"))
        names = ["photo.jpg", "photo.bmp", "photo.tif", "grey.jpg", "palette.png", "two.gif"]
        os.mkdir(self.path("kept"))
        status, err = run(["--text", "Hi", "--quiet", "--size", "20%"] + names + ["-o", "kept"], cwd=self.dir)
        self.assertEqual(status, 1)
        self.assertEqual(err.splitlines(), [
            "lumstamp: two.gif: GIF cannot be written; choose an output format with --format (jpg, png, bmp, tiff or webp)"])
        formats = {"photo.jpg": "JPEG", "photo.bmp": "BMP", "photo.tif": "TIFF", "grey.jpg": "JPEG",
                   "palette.png": "PNG"}
        for name, kind in formats.items():
            with self.subTest(name):
                found = subprocess.run(["identify", "-format", "%m", self.path("kept", name)], capture_output=True,
                                       check=True).stdout.decode()
                self.assertTrue(found.startswith(kind), found)  # ImageMagick says BMP3 for a v3 BMP
                self.assertNotEqual(pixels(self.path("kept", name))[2], pixels(self.path(name))[2])

        os.mkdir(self.path("png"))
        status, err = run(["--text", "Hi", "--quiet", "--format", "png", "two.gif", "palette.png", "-o", "png"],
                          cwd=self.dir)
        self.assertEqual((status, err), (0, "lumstamp: two.gif: several frames; only the first is stamped\n"))
        self.assertEqual(sorted(os.listdir(self.path("png"))), ["palette.png", "two.png"])
        # The palette's teal and yellow survive the conversion to full colour around the text.
        palette = pixels(self.path("png", "palette.png"))
        self.assertEqual(pixel(palette, 5, 5), (0, 128, 128))
        self.assertEqual(pixel(palette, 100, 60), (255, 255, 0))

    def test_turns_photos_upright_before_drawing(self):
        # Upright: red top left, green top right, blue below; stored turned as each orientation says.
        upright = self.path("upright.png")
        convert("-size", "300x200", "xc:blue", "-fill", "red", "-draw", "rectangle 0,0 149,99", "-fill", "lime",
                "-draw", "rectangle 150,0 299,99", upright)
        cases = [(3, "180", 2), (6, "-90", 1), (8, "90", 3)]  # orientation, stored turn, GDI+ turn back
        for orientation, turn, rotate_flip in cases:
            with self.subTest(orientation=orientation):
                stored = self.path("o%d.jpg" % orientation)
                convert(upright, "-rotate", turn, "-quality", "95", stored)
                exiftool("-overwrite_original", "-Orientation#=%d" % orientation, stored)
                out, ref = self.path("o%d.png" % orientation), self.path("r%d.png" % orientation)
                status, err = run(["--text", "Up", "--size", "40", "--alpha", "255", stored, "-o", out])
                self.assertEqual((status, err), (0, ""))
                stamped = pixels(out)
                self.assertEqual(stamped[:2], (300, 200))
                for (x, y), colour in [((20, 20), (255, 0, 0)), ((280, 20), (0, 255, 0)), ((150, 190), (0, 0, 255))]:
                    self.assertTrue(all(abs(a - b) < 40 for a, b in zip(pixel(stamped, x, y), colour)),
                                    "%s at %d,%d" % (pixel(stamped, x, y), x, y))
                reference(stored, ref, "Up", em=40, fill=argb(255, 0xFFFFFF), rotate_flip=rotate_flip)
                self.assertTrue(stamped[2] == pixels(ref)[2], "the watermark is not drawn upright")

    def test_turns_upright_a_picture_longer_than_a_float_counts_exactly(self):
        # 1 x 16,777,220 pixels stored on its side (orientation 6), in 65 KB: grey, its stored first row red and its
        # last blue. Upright it is one row: blue first (stored row 16,777,219, which a float holds as 16,777,220,
        # a row past the picture), then grey, red last.
        height = 16_777_220
        rows = bytearray(b"\0\x80\x80\x80" * height)
        rows[0:4] = b"\0\xff\0\0"
        rows[-4:] = b"\0\0\0\xff"
        exif = b"MM\0\x2a\0\0\0\x08" + struct.pack(">HHHIHHI", 1, 0x0112, 3, 1, 6, 0, 0)
        stored = self.path("tall.png")
        with open(stored, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, height, 8, 2, 0, 0, 0)) +
                    png_chunk(b"eXIf", exif) + png_chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
                    png_chunk(b"IEND", b""))
        del rows
        out = self.path("wide.bmp")
        self.assertEqual(run(["--text", "Up", "--alpha", "0", "--edge-alpha", "0", stored, "-o", out]), (0, ""))
        with open(out, "rb") as f:
            bmp = f.read()
        (offset,), (width, rows_high), (bits,) = (struct.unpack_from("<I", bmp, 10), struct.unpack_from("<ii", bmp, 18),
                                                  struct.unpack_from("<H", bmp, 28))
        self.assertEqual((width, abs(rows_high)), (height, 1))
        step = bits // 8
        row = bmp[offset:offset + step * width]
        # Blue, green, red as BMP stores them.
        self.assertEqual([row[x * step:x * step + 3] for x in (0, 1, width - 2, width - 1)],
                         [b"\xff\0\0", b"\x80\x80\x80", b"\x80\x80\x80", b"\0\0\xff"])

    def test_grey_and_palette_images_come_out_upright_in_every_orientation(self):
        # Upright, 60 x 40: one colour in the top-left quarter, another in the top-right and a third below
        # (transparent in "clear"), so that each orientation stores a picture of its own.
        uprights = {  # bottom, top left, top right, more options
            "grey": ("gray50", "black", "white", ["-colorspace", "Gray"]),
            "bilevel": ("black", "black", "white", []),
            "colour": ("blue", "red", "lime", []),
            "clear": ("none", "red", "lime", []),
        }
        colours = {  # RGBA of the top left, the top right and the bottom
            "grey": ((0, 0, 0, 255), (255, 255, 255, 255), (128, 128, 128, 255)),
            "bilevel": ((0, 0, 0, 255), (255, 255, 255, 255), (0, 0, 0, 255)),
            "colour": ((255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)),
            "clear": ((255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 0, 0)),
        }
        for name, (bottom, left, right, options) in uprights.items():
            convert("-size", "60x40", "xc:" + bottom, "-fill", left, "-draw", "rectangle 0,0 29,19", "-fill", right,
                    "-draw", "rectangle 30,0 59,19", *options, self.path(name + ".png"))
        # The turn that stores each orientation's picture (its inverse turns it upright).
        stored_turn = {1: [], 2: ["-flop"], 3: ["-rotate", "180"], 4: ["-flip"], 5: ["-transpose"],
                       6: ["-rotate", "-90"], 7: ["-transverse"], 8: ["-rotate", "90"]}
        second_page = ["(", "-size", "60x40", "xc:gray", ")"]
        kinds = [  # file name, upright picture, ImageMagick's options after the turn, output prefix
            ("grey.jpg", "grey", ["-colorspace", "Gray", "-quality", "95"], ""),
            ("grey8.png", "grey", ["-define", "png:color-type=0", "-depth", "8"], ""),
            ("grey16.png", "grey", ["-depth", "16", "-define", "png:bit-depth=16", "-define", "png:color-type=0"], ""),
            ("bilevel.png", "bilevel", ["-define", "png:color-type=0", "-define", "png:bit-depth=1"], ""),
            ("palette.png", "colour", [], "PNG8:"),
            ("palette4.png", "colour", ["-colors", "4", "-define", "png:bit-depth=4", "-define", "png:color-type=3"],
             ""),
            ("clear.png", "clear", [], "PNG8:"),
            ("grey.tif", "grey", ["-colorspace", "Gray"], ""),
            ("palette.tif", "colour", ["-type", "Palette"], ""),
            ("pages.tif", "colour", second_page + ["-type", "TrueColor"], ""),
            ("frames.gif", "colour", second_page, ""),  # GIF has no orientation
        ]
        inputs = []  # file name, upright picture, orientation
        for kind, upright, options, prefix in kinds:
            stem, ext = os.path.splitext(kind)
            for orientation in range(1, 9 if ext != ".gif" else 2):
                name = "%s-%s-%d%s" % (stem, ext[1:], orientation, ext)
                convert(self.path(upright + ".png"), *stored_turn[orientation], *options, prefix + self.path(name))
                inputs.append((name, upright, orientation))
        for orientation in range(2, 9):
            exiftool("-overwrite_original", "-Orientation#=%d" % orientation,
                     *[self.path(n) for n, _, o in inputs if o == orientation])
        names = [n for n, _, _ in inputs]
        notes = sorted(["lumstamp: %s: several pages; only the first is stamped" % n for n in names
                        if n.startswith("pages")] +
                       ["lumstamp: %s: several frames; only the first is stamped" % n for n in names
                        if n.startswith("frames")] +
                       ["lumstamp: %s: 16 bits a channel, written with 8" % n for n in names
                        if n.startswith("grey16")])
        # The text in the upright picture's top-left quarter, opaque magenta.
        stamp = ["--text", "M", "--size", "14", "--pivot", "origin", "--align", "left", "--valign", "top",
                 "--color", "#FF00FF", "--alpha", "255", "--edge-alpha", "0", "--format", "png", "--quiet"]

        def outputs(directory):
            return [os.path.join(directory, os.path.splitext(n)[0] + ".png") for n in names]

        os.mkdir(self.path("out"))
        status, err = run(stamp + names + ["-o", "out"], cwd=self.dir)
        self.assertEqual((status, sorted(err.splitlines())), (0, notes), err)
        images = many_pixels(outputs(self.path("out")))
        for (name, upright, _), out in zip(inputs, outputs(self.path("out"))):
            with self.subTest(name):
                image = images[out]
                self.assertEqual(image[:2], (60, 40))
                top_left, top_right, bottom = colours[upright]
                for (x, y), expected in [((25, 15), top_left), ((45, 10), top_right), ((10, 32), bottom),
                                         ((50, 32), bottom)]:
                    found = pixel(image, x, y)
                    compared = range(4) if expected[3] else [3]  # a transparent pixel's colour is free
                    self.assertTrue(all(abs(found[i] - expected[i]) < 40 for i in compared),
                                    "%s at %d,%d" % (found, x, y))
                text = [(x, y) for y in range(40) for x in range(60)
                        if (lambda r, g, b, a: r > 200 and g < 80 and b > 200 and a > 200)(*pixel(image, x, y))]
                self.assertTrue(text, "no text drawn")
                self.assertLess(max(x for x, _ in text), 30, "the text is not in the upright top-left quarter")
                self.assertLess(max(y for _, y in text), 20, "the text is not in the upright top-left quarter")

        with self.subTest("under the sanitizers"):
            program = sanitized_lumstamp(self)
            os.mkdir(self.path("asan"))
            status, err = run(stamp + names + ["-o", "asan"], cwd=self.dir, program=program,
                              env=sanitizer_environment())
            self.assertFalse(sanitizer_report(err), err)
            self.assertEqual((status, sorted(err.splitlines())), (0, notes), err)
            for checked, out in zip(outputs(self.path("asan")), outputs(self.path("out"))):
                with open(checked, "rb") as f, open(out, "rb") as g:
                    self.assertTrue(f.read() == g.read(), checked + " differs from lumstamp's own output")

    def test_keeps_a_photos_metadata_upright_and_strips_it_when_asked(self):
        src = self.photo("meta.jpg", size="400x300")
        with open(self.path("profile.icc"), "wb") as f:
            f.write(icc_profile("Lumeno test profile"))
        convert("-size", "160x120", "xc:red", self.path("thumb.jpg"))
        exiftool("-overwrite_original", "-Make=Lumeno", "-Model=Test camera", "-Orientation#=6",
                 "-ExifIFD:ExifImageWidth=400", "-ExifIFD:ExifImageHeight=300", "-XMP-dc:Title=Harbour",
                 "-XMP-tiff:Orientation#=6", "-IPTC:Keywords=sea", "-ThumbnailImage<=" + self.path("thumb.jpg"),
                 "-ICC_Profile<=" + self.path("profile.icc"), src)
        # By default only the blocks under the mark change: the stored pixels and their orientation
        # stay. Re-encoded, the photo is written upright and its metadata says so.
        for name, options, orientation, stored in [("blocks under the mark", [], 6, (400, 300)),
                                                   ("re-encoded", ["--reencode"], 1, (300, 400))]:
            with self.subTest(name):
                kept, stripped = self.path("kept.jpg"), self.path("stripped.jpg")
                self.assertEqual(run(["--text", "Hi", "--overwrite"] + options + [src, "-o", kept]), (0, ""))
                self.assertEqual(run(["--text", "Hi", "--overwrite", "--strip-metadata"] + options +
                                     [src, "-o", stripped]), (0, ""))

                tags = json.loads(exiftool("-j", "-n", "-G1", kept))[0]
                self.assertEqual(tags.get("IFD0:Make"), "Lumeno")
                self.assertEqual(tags.get("IFD0:Model"), "Test camera")
                self.assertEqual(tags.get("IFD0:Orientation"), orientation)
                self.assertEqual((tags.get("ExifIFD:ExifImageWidth"), tags.get("ExifIFD:ExifImageHeight")), stored)
                self.assertEqual(tags.get("XMP-tiff:Orientation"), orientation)
                self.assertEqual(tags.get("XMP-dc:Title"), "Harbour")
                self.assertEqual(tags.get("IPTC:Keywords"), "sea")
                self.assertEqual(tags.get("ICC-header:ProfileDescription") or
                                 tags.get("ICC_Profile:ProfileDescription"), "Lumeno test profile")
                self.assertNotIn("IFD1:ThumbnailImage", tags)
                self.assertEqual((tags.get("File:ImageWidth"), tags.get("File:ImageHeight")), stored)

                # Stripped: nothing about the photo or its maker; the colour profile stays, since
                # without it the colours would change.
                tags = json.loads(exiftool("-j", "-n", "-G1", stripped))[0]
                for group in ("IFD0:", "ExifIFD:", "XMP", "IPTC:"):
                    self.assertEqual([t for t in tags if t.startswith(group)], [], group)
                self.assertEqual(tags.get("ICC-header:ProfileDescription") or
                                 tags.get("ICC_Profile:ProfileDescription"), "Lumeno test profile")

    def test_takes_any_name_the_system_allows(self):
        names = ["фото.jpg", "写真.png", "with space.png"]
        for name in names:
            self.photo(name, size="200x120")
        raw = os.fsencode(self.path("")) + b"\xff\xfe-latin.png"  # not UTF-8
        shutil.copy(self.path("写真.png"), raw)
        os.mkdir(self.path("out"))
        status, err = run(["--text", "Имя 名前", "--quiet"] + [self.path(n) for n in names]
                          + [raw, "-o", self.path("out")])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(sorted(os.listdir(os.fsencode(self.path("out")))),
                         sorted([os.fsencode(n) for n in names] + [b"\xff\xfe-latin.png"]))

    def test_quotes_names_holding_control_characters_on_their_one_line(self):
        os.mkdir(self.path("out"))
        for name in (b"new\nline.png", b"bell\a\x1b[2J.jpg", b"\xff\n.png"):
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                f.write(b"not an image at all")
        status, err = run(["--text", "Hi", "--quiet", "new\nline.png", "bell\a\x1b[2J.jpg", b"\xff\n.png",
                           "gone\r.jpg", "-o", "out"], cwd=self.dir)
        self.assertEqual(status, 1)
        self.assertEqual(err.splitlines(), [
            "lumstamp: $'new\\nline.png': not an image",
            "lumstamp: $'bell\\a\\x1b[2J.jpg': not an image",
            "lumstamp: $'\\xff\\n.png': not an image",
            "lumstamp: $'gone\\r.jpg': not found",
        ])
        # Pasted into bash, a quoted name names the file.
        named = subprocess.run(["bash", "-c", "cat -- " + err.splitlines()[0].split(" ")[1][:-1]], cwd=self.dir,
                               capture_output=True, timeout=60)
        self.assertEqual(named.stdout, b"not an image at all")

    def test_takes_every_value_of_each_range_and_draws_it_quietly(self):
        src = self.photo("in.png", size="320x200")
        text = ("Lorem ipsum dolor sit amet " * 10)[:200]
        inside = [["--size", "65535"], ["--size", "0.001"], ["--size", "200%"], ["--size", "0.001%"],
                  ["--angle", "-360"], ["--angle", "360"], ["--x", "100000", "--y", "-100000"],
                  ["--x", "-100000", "--y", "100000"], ["--scale", "1000"], ["--scale", "0.001"],
                  ["--edge-size", "10000"], ["--edge-size", "0.001"], ["--canvas", "1x1", "--size", "100"],
                  ["--canvas", "1000000x1000000", "--edge-size", "10000"], ["--alpha", "0", "--edge-alpha", "255"],
                  ["--alpha", "255", "--edge-alpha", "0"], ["--quality", "1"], ["--quality", "100"],
                  ["--max-pixels", "1000000000"], ["--max-pixels", "64000"], ["--jobs", "1024"], ["--text", text],
                  ["--size", "65535", "--scale", "1000", "--edge-size", "10000", "--angle", "45"]]
        for args in inside:
            with self.subTest(args):
                status, err = run(["--text", "Hi"] + args + [src, "-o", self.path("out.jpg"), "--overwrite"])
                self.assertEqual((status, err), (0, ""))
        # Beyond either end: a usage error naming the option and its range, and nothing written.
        outside = [("--size", "65536", "above 0 and up to 65535"), ("--size", "100000", "up to 65535"),
                   ("--size", "3e9", "up to 65535"), ("--size", "200.5%", "up to 200%"),
                   ("--scale", "1e300", "from 0 to 1000"), ("--angle", "1e300", "from -360 to 360"),
                   ("--x", "-100001", "from -100000 to 100000"), ("--edge-size", "10001", "up to 10000"),
                   ("--max-pixels", "1000000001", "from 1 to 1000000000"), ("--text", text + "!", "200")]
        for option, value, allows in outside:
            with self.subTest(option=option, value=value):
                status, err = run(["--text", "Hi", option, value, src, "-o", self.path("no.jpg")])
                self.assertEqual(status, 2)
                first = err.splitlines()[0]
                self.assertTrue(first.startswith("lumstamp: " + option + " takes "), first)
                self.assertIn(allows, first)
                self.assertFalse(os.path.exists(self.path("no.jpg")))

    def test_a_text_larger_than_the_drawing_honours_fails_its_image_alone(self):
        src = self.photo("in.png", size="320x200")
        status, err = run(["--text", "Hi", "--canvas", "10x10", "--size", "10000", src, "-o", self.path("out.png")])
        self.assertEqual((status, err.count("\n")), (1, 1), err)
        self.assertEqual(err, "lumstamp: %s: its text would be 200000 pixels high, above the 65535 the drawing "
                              "honours; give a smaller --size\n" % src)
        self.assertFalse(os.path.exists(self.path("out.png")))

    def test_scale_0_draws_nothing_and_says_so(self):
        src = self.photo("in.png", size="320x200")
        status, err = run(["--text", "Hi", "--scale", "0", src, "-o", self.path("out.png")])
        self.assertEqual((status, err), (0, "lumstamp: --scale 0 draws no watermark: each output is its input "
                                            "re-encoded\n"))
        self.assertEqual(pixels(self.path("out.png")), pixels(src))

    def test_never_replaces_an_output_unless_told_and_never_an_input(self):
        src = self.photo("in.jpg", size="200x120")
        out = self.path("out.jpg")
        with open(out, "wb") as f:
            f.write(b"precious")
        status, err = run(["--text", "Hi", src, "-o", out])
        self.assertEqual((status, err), (1, "lumstamp: %s: output exists: %s (--overwrite replaces it)\n" % (src, out)))
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"precious")

        self.assertEqual(run(["--text", "Hi", "--overwrite", src, "-o", out], umask=0o027), (0, ""))
        self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o640)
        self.assertEqual(run(["--text", "Hi", src, "-o", self.path("fresh.jpg")], umask=0o022), (0, ""))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("fresh.jpg")).st_mode), 0o644)

        with open(src, "rb") as f:
            before = f.read()
        os.symlink(src, self.path("alias.jpg"))
        status, err = run(["--text", "Hi", "--overwrite", src, "-o", self.path("alias.jpg")])
        self.assertEqual(status, 1)
        self.assertIn("is one of the inputs", err)
        with open(src, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertNoTemporaryFiles(self.dir)

    def test_touches_only_the_text_and_shows_it_before_and_after(self):
        # The picture the README shows is this test's: STAMP_ARTIFACTS/lumstamp-before-after.png.
        src = self.path("before.png")
        convert(*README_PICTURE, "-depth", "8", "-type", "TrueColor", src)
        out = self.path("after.png")
        self.assertEqual(run(["--text", "Lumeno\\nstamp", "--size", "22%", "--angle", "-20", "--alpha", "90",
                              "--edge-alpha", "160", src, "-o", out]), (0, ""))
        before, after = pixels(src), pixels(out)
        changed = [(i // 3 % 480, i // 3 // 480) for i in range(0, len(before[2]), 3)
                   if before[2][i:i + 3] != after[2][i:i + 3]]
        self.assertGreater(len(changed), 1000)
        xs, ys = [x for x, _ in changed], [y for _, y in changed]
        # The text block, turned about the centre, stays well inside the picture.
        self.assertGreater(min(xs), 40)
        self.assertLess(max(xs), 440)
        self.assertGreater(min(ys), 40)
        self.assertLess(max(ys), 280)
        save_before_after(src, out, "lumstamp-before-after.png")

    def assertEveryNinthChanged(self, before, after, share):
        """Each of the picture's 3 x 3 cells (of image files before and after) has more than share of its
        pixels changed by more than 24 levels in a channel."""
        width, height, _ = pixels(before)
        changed = subprocess.run([CONVERT, before, after, "-compose", "difference", "-composite", "-separate",
                                  "-evaluate-sequence", "max", "-threshold", "9.4%", "-depth", "8", "gray:-"],
                                 check=True, capture_output=True, timeout=60).stdout
        self.assertEqual(len(changed), width * height)
        for cell in range(9):
            x0, x1 = cell % 3 * width // 3, (cell % 3 + 1) * width // 3
            y0, y1 = cell // 3 * height // 3, (cell // 3 + 1) * height // 3
            count = sum(changed[y * width + x0:y * width + x1].count(255) for y in range(y0, y1))
            self.assertGreater(count, share * (x1 - x0) * (y1 - y0), "cell %d" % cell)

    def test_tile_covers_every_ninth_and_shows_it_before_and_after(self):
        # The picture the README shows for --tile is this test's: STAMP_ARTIFACTS/lumstamp-tile.png.
        src = self.path("before.png")
        convert(*README_PICTURE, "-depth", "8", "-type", "TrueColor", src)
        out = self.path("after.png")
        self.assertEqual(run(["--text", "© Lumeno", "--size", "7%", "--tile", "--tile-gap", "5%x4%", "--angle",
                              "-30", "--alpha", "120", "--edge-alpha", "90", src, "-o", out]), (0, ""))
        self.assertEveryNinthChanged(src, out, 0.1)
        # The same picture at twice the size: the grid scales with it.
        big_src, big_out = self.path("big.png"), self.path("big-after.png")
        convert(src, "-scale", "200%", big_src)
        self.assertEqual(run(["--text", "© Lumeno", "--size", "7%", "--tile", "--tile-gap", "5%x4%", "--angle",
                              "-30", "--alpha", "120", "--edge-alpha", "90", big_src, "-o",
                              big_out]), (0, ""))
        self.assertEveryNinthChanged(big_src, big_out, 0.1)
        save_before_after(src, out, "lumstamp-tile.png")

    def test_tile_on_a_jpeg_reencodes_the_whole_photo(self):
        # The grid touches most blocks: the photo is decoded and encoded whole, as --reencode does.
        src = self.photo("in.jpg", size="600x400")
        default, whole = self.path("default.jpg"), self.path("whole.jpg")
        args = ["--text", "MW", "--size", "9%", "--tile", "--tile-gap", "3%", "--angle", "20", "--color",
                "#FF00FF", "--alpha", "255", "--edge-alpha", "0", src]
        self.assertEqual(run(args + ["-o", default]), (0, ""))
        self.assertEqual(run(args + ["--reencode", "-o", whole]), (0, ""))
        with open(default, "rb") as a, open(whole, "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEveryNinthChanged(src, default, 0.1)

    def test_a_grid_of_too_many_marks_fails_its_image_alone(self):
        src = self.photo("in.png", size="1600x1600")
        small = self.photo("small.png", size="40x40")
        os.mkdir(self.path("out"))
        status, err = run(["--text", "Hi", "--size", "1", "--edge-size", "0.01", "--tile", "--tile-gap", "0",
                           src, small, "-o", self.dir + "/out"], cwd=self.dir)
        self.assertEqual(status, 1, err)
        self.assertIn("lumstamp: %s: its grid would hold more than 20000 marks; give a larger --size or "
                      "--tile-gap\n" % src, err)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["small.png"])

    def test_an_interrupt_leaves_no_temporary_file_and_keeps_finished_outputs(self):
        self.photo("base.jpg", size="3000x2000")
        names = []
        for i in range(10):
            names.append("p%02d.jpg" % i)
            shutil.copy(self.path("base.jpg"), self.path(names[-1]))
        out = self.path("out")
        os.mkdir(out)
        proc = subprocess.Popen([LUMSTAMP, "--text", "Hi"] + [self.path(n) for n in names] + ["-o", out],
                                stderr=subprocess.PIPE, start_new_session=True)
        caught = False
        while proc.poll() is None and not caught:
            if any(n.startswith(".") for n in os.listdir(out)):
                # The program and its workers frozen while a temporary file is there.
                os.killpg(proc.pid, signal.SIGSTOP)
                caught = any(n.startswith(".") for n in os.listdir(out))
                if caught:
                    os.killpg(proc.pid, signal.SIGINT)
                os.killpg(proc.pid, signal.SIGCONT)
        proc.communicate(timeout=120)
        self.assertTrue(caught, "never saw a temporary file being written")
        self.assertEqual(proc.returncode, -signal.SIGINT)  # died of it, as a shell's 130 shows
        self.assertNoTemporaryFiles(out)
        finished = os.listdir(out)
        self.assertLess(len(finished), len(names))
        for name in finished:  # whole images
            self.assertEqual(pixels(os.path.join(out, name))[:2], (3000, 2000))

    def test_jpeg_quality_is_the_encoders(self):
        src = self.photo("q.jpg")
        sizes = []
        for quality in ("20", "95"):
            out = self.path("q%s.jpg" % quality)
            self.assertEqual(run(["--text", "Hi", "--quality", quality, src, "-o", out]), (0, ""))
            sizes.append(os.path.getsize(out))
        self.assertLess(sizes[0] * 2, sizes[1])

    def test_a_full_disk_leaves_nothing_behind(self):
        full = self.path("full")
        os.mkdir(full)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small tmpfs here: " + mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", full], capture_output=True)
        src = self.path("noise.png")  # too large for the disk in every format
        convert("-size", "800x600", "xc:gray", "+noise", "Random", src)
        for ext in ("jpg", "png", "bmp", "tif"):
            with self.subTest(ext):
                out = os.path.join(full, "big." + ext)
                status, err = run(["--text", "Hi", "--quality", "100", src, "-o", out])
                self.assertEqual((status, err), (1, "lumstamp: %s: cannot write %s: no space left on device\n"
                                                 % (src, out)))
                self.assertEqual(os.listdir(full), [])


if __name__ == "__main__":
    unittest.main()
