"""End-to-end tests of the native lumstamp on what its codec layer decides: colour models and their
profiles, very wide images, files with more pages than the one stamped, files that claim more than
they hold, files that used to come out wrong, damaged files stamped alike every run, and WebP. The
fixtures are made here: by ImageMagick and exiftool, and by hand where a file must lie about itself.

Environment: LUMSTAMP names the program, LUMSTAMP_ASAN lumstamp of the sanitizer build (CMake sets
them)."""

import os
import struct
import subprocess
import sys
import unittest
import zlib

import test_lumstamp as base
from test_lumstamp import (CONVERT, convert, exiftool, pixel, pixels, run, sanitized_lumstamp, sanitizer_environment,
                           sanitizer_report)

LUMSTAMP = base.LUMSTAMP
PROFILES = "/usr/share/color/icc/ghostscript/"
MB = 1 << 20


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


# Runs a command and prints the peak resident memory of its largest descendant (RUSAGE_CHILDREN counts
# only processes waited for, so a fresh interpreter measures this one run and nothing before it).
PEAK_RSS = ("import resource, subprocess, sys\n"
            "p = subprocess.run(sys.argv[1:], stderr=subprocess.PIPE)\n"
            "sys.stderr.buffer.write(p.stderr)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
            "sys.exit(p.returncode)\n")


def run_measured(args):
    """(exit status, stderr, peak resident bytes) of one lumstamp run."""
    proc = subprocess.run([sys.executable, "-c", PEAK_RSS, LUMSTAMP] + list(args), capture_output=True, timeout=300)
    return proc.returncode, proc.stderr.decode("utf-8", "replace"), int(proc.stdout) * 1024


def icc_of(path):
    """The ICC profile embedded in an image file as exiftool extracts it; empty without one."""
    return exiftool("-b", "-ICC_Profile", path)


def image_kind(path):
    return subprocess.run(["identify", "-format", "%m", path + "[0]"], check=True, capture_output=True,
                          timeout=60).stdout.decode()


def changed_box(a, b, fuzz="0"):
    """The box (x, y, width, height) holding every pixel in which images a and b differ by more than fuzz
    percent of a channel's range; None when none do."""
    box = subprocess.run([CONVERT, a, b, "-compose", "difference", "-composite", "-separate", "-evaluate-sequence",
                          "max", "-threshold", fuzz + "%", "-format", "%@", "info:"], check=True,
                         capture_output=True, timeout=120).stdout.decode()
    width_height, x, y = box.split("+")
    width, height = map(int, width_height.split("x"))
    if (width, height) == (0, 0) or "-" in box:
        return None
    return int(x), int(y), width, height


def largest_difference_outside(a, b, rows):
    """The largest difference of one channel between two pixels()'s images of one size, in the given rows."""
    width = a[0]
    channels = len(a[2]) // (a[0] * a[1])
    worst = 0
    for y in rows:
        i, j = y * width * channels, (y + 1) * width * channels
        worst = max([worst] + [abs(p - q) for p, q in zip(a[2][i:j], b[2][i:j])])
    return worst


# --- JPEG built by hand: flat 8 x 8 blocks, only their DC coefficients, quantised by 1 ----------------

def huffman_codes(counts, symbols):
    """The canonical Huffman code of JPEG's DHT: {symbol: (code, length)}."""
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code, k = code + 1, k + 1
        code <<= 1
    return codes


DC_COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]  # JPEG's standard luminance DC table
DC_CODES = huffman_codes(DC_COUNTS, list(range(12)))


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def flat_block_jpeg(width, height, samples_of, components, adobe_transform=None, icc=b""):
    """A baseline JPEG of flat 8 x 8 blocks: samples_of(bx, by) gives one block's stored samples, one a
    component, as written (Adobe's CMYK stores 255 - ink); libjpeg decodes exactly those. Adobe's marker
    with its transform when given (0: CMYK as stored), and the ICC profile in APP2 chunks."""
    out = bytearray(b"\xff\xd8")
    if adobe_transform is not None:
        out += segment(0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, adobe_transform))
    chunks = [icc[i:i + 65519] for i in range(0, len(icc), 65519)]
    for n, chunk in enumerate(chunks):
        out += segment(0xE2, b"ICC_PROFILE\0" + bytes([n + 1, len(chunks)]) + chunk)
    out += segment(0xDB, b"\0" + b"\1" * 64)
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, components)
                   + b"".join(bytes([c + 1, 0x11, 0]) for c in range(components)))
    # DC table 0, and an AC table holding only end-of-block (code 0, one bit).
    out += segment(0xC4, b"\x00" + bytes(DC_COUNTS) + bytes(range(12)) + b"\x10" + bytes([1] + [0] * 15) + b"\0")
    out += segment(0xDA, bytes([components]) + b"".join(bytes([c + 1, 0]) for c in range(components)) + b"\0\x3f\0")
    bits, count = 0, 0

    def put(value, length):
        nonlocal bits, count
        bits, count = bits << length | value, count + length

    previous = [0] * components
    for by in range((height + 7) // 8):
        for bx in range((width + 7) // 8):
            for c, sample in enumerate(samples_of(bx, by)):
                dc = 8 * (sample - 128)  # a flat block's DC coefficient
                diff, previous[c] = dc - previous[c], dc
                size = abs(diff).bit_length()
                put(*DC_CODES[size])
                put(diff if diff >= 0 else diff + (1 << size) - 1, size)
                put(0, 1)  # end of block: every AC coefficient 0
    pad = -count % 8
    put((1 << pad) - 1, pad)
    data = bits.to_bytes(count // 8, "big")
    out += data.replace(b"\xff", b"\xff\x00") + b"\xff\xd9"
    return bytes(out)


def adobe_cmyk_samples(bx, by):
    """Inks that vary over the picture (cyan across, magenta down, some black), stored as Adobe does."""
    c, m = bx * 255 // 11, by * 255 // 7
    inks = (c, m, 255 - c, (bx + by) * 8)
    return tuple(255 - ink for ink in inks)


# --- TIFF and GIF built by hand --------------------------------------------------------------------

def tiff_file(pages):
    """A little-endian TIFF of 8-bit RGB pages, one strip each: (width, height, strip bytes, compression)
    (1 none, 8 Deflate); the strip need not hold what the size claims."""
    out = bytearray(b"II*\0" + struct.pack("<I", 0))
    link = 4  # where the offset of the next directory goes
    for width, height, strip, compression in pages:
        strip_at = len(out)
        out += strip + b"\0" * (len(strip) % 2)
        bits_at = len(out)
        out += struct.pack("<3H", 8, 8, 8)
        entries = [(256, 4, width), (257, 4, height), (258, 3, None), (259, 3, compression), (262, 3, 2),
                   (273, 4, strip_at), (277, 3, 3), (278, 4, height), (279, 4, len(strip)), (284, 3, 1)]
        directory = len(out)
        struct.pack_into("<I", out, link, directory)
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            if value is None:
                out += struct.pack("<HHII", tag, kind, 3, bits_at)
            elif kind == 3:
                out += struct.pack("<HHIHH", tag, kind, 1, value, 0)
            else:
                out += struct.pack("<HHII", tag, kind, 1, value)
        link = len(out)
        out += struct.pack("<I", 0)
    return bytes(out)


def gif_with_frame_after(gif, width, height):
    """A GIF with one more frame before its trailer, claiming width x height (its data a token)."""
    assert gif.endswith(b"\x3b")
    frame = b"\x2c" + struct.pack("<4H", 0, 0, width, height) + b"\0" + b"\x08" + b"\x02\x00\x01" + b"\0"
    return gif[:-1] + frame + b"\x3b"


def first_frame_at(gif):
    """Where a GIF's first image descriptor is: past the screen's colour table and any extensions."""
    pos = 13 + (3 * (2 << (gif[10] & 7)) if gif[10] & 0x80 else 0)
    while gif[pos] == 0x21:
        pos += 2
        while gif[pos]:
            pos += gif[pos] + 1
        pos += 1
    assert gif[pos] == 0x2C
    return pos


def png_with_size(png, width, height):
    """A PNG whose IHDR says width x height, its CRC made right."""
    ihdr = png[12:29]
    body = ihdr[:4] + struct.pack(">II", width, height) + ihdr[12:]
    return png[:12] + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF) + png[33:]


def webp_with_canvas(webp, width, height):
    """A simple WebP put into an extended container whose canvas is width x height."""
    vp8x = b"VP8X" + struct.pack("<I", 10) + b"\0" * 4 + (width - 1).to_bytes(3, "little") \
        + (height - 1).to_bytes(3, "little")
    payload = b"WEBP" + vp8x + webp[12:]
    return b"RIFF" + struct.pack("<I", len(payload)) + payload


def jpeg_with_size(jpeg, width, height):
    """A JPEG whose frame header says width x height."""
    sof = jpeg.index(b"\xff\xc0")
    return jpeg[:sof + 5] + struct.pack(">HH", height, width) + jpeg[sof + 9:]


@unittest.skipUnless(LUMSTAMP, "LUMSTAMP must name the program")
class LumstampCodecTest(base.ScratchTestCase):
    scratch_prefix = "lumstamp-codecs-"

    def photo(self, name, size="96x64", colours="navy-orange", options=()):
        """A truecolour picture with detail everywhere, in the format its name says."""
        path = self.path(name)
        convert("-size", size, "gradient:" + colours, "-swirl", "90", "-depth", "8", "-type", "TrueColor",
                *options, path)
        return path

    # A small opaque mark in the top-left corner: the rows below it are the picture's own.
    CORNER_MARK = ["--text", "M", "--size", "12", "--pivot", "origin", "--align", "left", "--valign", "top",
                   "--color", "#FF00FF", "--alpha", "255", "--edge-alpha", "0"]
    CORNER_ROWS = 20  # rows the corner mark may touch

    def test_cmyk_and_grey_become_rgb_and_lose_their_profile(self):
        cmyk_profile = read(PROFILES + "default_cmyk.icc")
        write(self.path("srgb.icc"), read(PROFILES + "srgb.icc"))
        convert("-size", "96x64", "gradient:navy-orange", "-swirl", "90", "-colorspace", "CMYK", "-quality", "95",
                self.path("ycck.jpg"))
        convert(self.path("ycck.jpg"), "-profile", PROFILES + "default_cmyk.icc", self.path("ycck-profile.jpg"))
        write(self.path("adobe.jpg"), flat_block_jpeg(96, 64, adobe_cmyk_samples, 4, adobe_transform=0))
        write(self.path("adobe-profile.jpg"),
              flat_block_jpeg(96, 64, adobe_cmyk_samples, 4, adobe_transform=0, icc=cmyk_profile))
        # What ImageMagick shows: the plain formula without a profile; with one, Little CMS's perceptual
        # rendering into sRGB (with black point compensation, which lumstamp's matches).
        through_profile = ["-black-point-compensation", "-intent", "Perceptual", "-profile", self.path("srgb.icc")]
        sources = {"ycck.jpg": [], "adobe.jpg": [], "ycck-profile.jpg": through_profile,
                   "adobe-profile.jpg": through_profile}
        # The bound: 6 levels of 255 between the two programs' rounding of the same conversion,
        # and for a JPEG output JPEG's own error on these small, busy pictures at quality 95 too.
        bounds = {"png": 6, "jpg": 24}
        for name, shown in sources.items():
            expected_path = self.path(name + ".expected.png")
            convert(self.path(name), *shown, "-colorspace", "sRGB", "-type", "TrueColor", expected_path)
            expected = pixels(expected_path)
            for ext, bound in bounds.items():
                with self.subTest(name, output=ext):
                    out = self.path(name + ".out." + ext)
                    status, err = run(self.CORNER_MARK + ["--reencode", "--quality", "95", self.path(name), "-o", out])
                    self.assertEqual((status, err), (0, ""))
                    stamped = pixels(out)
                    self.assertEqual(stamped[:2], (96, 64))
                    worst = largest_difference_outside(stamped, expected, range(self.CORNER_ROWS, 64))
                    self.assertLessEqual(worst, bound, "colours differ from ImageMagick's by %d" % worst)
                    self.assertEqual(icc_of(out), b"", "a CMYK profile in an RGB output")
                    self.assertIn("sRGB", subprocess.run(["identify", "-format", "%[colorspace]", out],
                                                         capture_output=True, check=True).stdout.decode())
                    if shown and ext == "png":
                        # The profile was used: its colours are far from the plain formula's.
                        formula = self.path(name + ".formula.png")
                        convert(self.path(name), "-colorspace", "sRGB", "-type", "TrueColor", formula)
                        self.assertGreater(largest_difference_outside(stamped, pixels(formula),
                                                                      range(self.CORNER_ROWS, 64)), 3 * bound)

        # Grey with a grey profile: grey pixels, drawn on in colour, written as RGB without the profile.
        grey = self.path("grey.jpg")
        convert("-size", "96x64", "gradient:black-white", "-swirl", "90", "-colorspace", "Gray", "-profile",
                PROFILES + "sgray.icc", grey)
        self.assertNotEqual(icc_of(grey), b"")
        for ext in ("png", "jpg"):
            with self.subTest("grey", output=ext):
                out = self.path("grey.out." + ext)
                status, err = run(["--text", "G", "--reencode", grey, "-o", out])
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(icc_of(out), b"", "a grey profile on RGB pixels")
                width, height, data = pixels(out)
                self.assertEqual((width, height), (96, 64))
                worst = max(max(data[i:i + 3]) - min(data[i:i + 3]) for i in range(0, len(data), 3))
                self.assertLessEqual(worst, 2 if ext == "jpg" else 0, "not grey")

    def test_an_rgb_profile_follows_the_pixels_into_every_format_stripped_or_not(self):
        # The profile is the colours, not information about the photo: --strip-metadata keeps it.
        profile = read(PROFILES + "a98.icc")
        src = self.photo("rgb.jpg", options=["-profile", PROFILES + "a98.icc"])
        self.assertEqual(icc_of(src), profile)
        for ext in ("jpg", "png", "tif", "webp", "bmp"):
            with self.subTest(ext):
                out, stripped = self.path("out." + ext), self.path("stripped." + ext)
                self.assertEqual(run(["--text", "Hi", "--reencode", src, "-o", out]), (0, ""))
                self.assertEqual(run(["--text", "Hi", "--reencode", "--strip-metadata", src, "-o", stripped]),
                                 (0, ""))
                for written in (out, stripped):
                    if ext != "bmp":  # exiftool does not read a BMP's profile
                        self.assertEqual(icc_of(written), profile)
                    # What the output's decoder sees: ImageMagick reads the profile of every format.
                    kept = subprocess.run([CONVERT, written, "icc:-"], capture_output=True, timeout=60).stdout
                    self.assertEqual(kept, profile)

    def test_images_wider_than_a_drawing_surface_are_stamped_where_the_mark_goes(self):
        # ImageMagick's policy on this system stops at 16,384 pixels a side: ours, for this test, does not.
        write(self.path("policy.xml"), b'<policymap><policy domain="resource" name="width" value="1MP"/>'
                                       b'<policy domain="resource" name="height" value="1MP"/></policymap>')
        self.addCleanup(os.environ.pop, "MAGICK_CONFIGURE_PATH", None)
        os.environ["MAGICK_CONFIGURE_PATH"] = self.dir
        png = self.path("wide.png")
        convert("-size", "32768x30", "gradient:navy-orange", "-depth", "8", "-type", "TrueColor", png)
        jpeg = self.path("panorama.jpg")
        convert("-size", "40000x500", "gradient:navy-orange", "-quality", "90", jpeg)
        mark = ["--text", "Hi", "--size", "20"]  # turned about the picture's centre
        cases = [  # input, output, options, the fuzz (percent) under which pixels count as unchanged
            (png, "wide.out.png", [], "0"),
            (jpeg, "panorama.out.png", [], "0"),
            (jpeg, "panorama.out.jpg", ["--reencode"], "5"),
        ]
        for src, name, options, fuzz in cases:
            with self.subTest(name):
                out = self.path(name)
                self.assertEqual(run(mark + options + [src, "-o", out]), (0, ""))
                width, height = map(int, subprocess.run(["identify", "-format", "%w %h", out], capture_output=True,
                                                        check=True).stdout.split())
                box = changed_box(src, out, fuzz)
                self.assertIsNotNone(box, "nothing drawn")
                x, y, w, h = box
                # Every pixel that changed lies about the centre, as wide as the text and no wider.
                self.assertLess(abs(x + w / 2 - width / 2), 30, box)
                self.assertLess(abs(y + h / 2 - height / 2), 30, box)
                self.assertLess(w, 80, box)

        with self.subTest("under the sanitizers"):
            out = self.path("wide.asan.png")
            status, err = run(mark + [png, "-o", out], program=sanitized_lumstamp(self), env=sanitizer_environment())
            self.assertFalse(sanitizer_report(err), err)
            self.assertEqual((status, err), (0, ""))
            self.assertTrue(read(out) == read(self.path("wide.out.png")), "differs from lumstamp's own output")

    def test_only_the_first_page_or_frame_is_decoded(self):
        first = self.photo("first.png")
        width, height, rgb = pixels(first)
        huge = zlib.compress(b"\0" * 60001)  # a token: the page claims far more
        write(self.path("first.tif"), tiff_file([(width, height, rgb, 1)]))
        write(self.path("pages.tif"), tiff_file([(width, height, rgb, 1), (20000, 20000, huge, 8)]))
        convert(first, self.path("first.gif"))
        write(self.path("frames.gif"), gif_with_frame_after(read(self.path("first.gif")), 20000, 20000))
        cases = [("pages.tif", "first.tif", "several pages; only the first is stamped"),
                 ("frames.gif", "first.gif", "several frames; only the first is stamped")]
        for name, alone, note in cases:
            with self.subTest(name):
                self.assertLess(os.path.getsize(self.path(name)), 32 * 1024)
                out, expected = self.path(name + ".png"), self.path(alone + ".png")
                status, err, peak = run_measured(["--text", "Hi", self.path(name), "-o", out])
                self.assertEqual((status, err), (0, "lumstamp: %s: %s\n" % (self.path(name), note)))
                # The later page's 400 million pixels never had a buffer (1.2 GB or more).
                self.assertLess(peak, 200 * MB)
                self.assertEqual(run(["--text", "Hi", self.path(alone), "-o", expected]), (0, ""))
                self.assertEqual(read(out), read(expected), "not the first page, stamped as it is alone")

    def test_a_small_file_claiming_a_huge_picture_fails_before_its_buffer(self):
        small = self.photo("small.png")
        width, height, rgb = pixels(small)
        self.photo("small.jpg")
        self.photo("small.gif")
        self.photo("small.bmp")
        convert(small, "-quality", "80", self.path("small.webp"))
        jpeg = jpeg_with_size(read(self.path("small.jpg")), 17000, 17000)
        gif = bytearray(read(self.path("small.gif")))
        struct.pack_into("<HH", gif, 6, 17000, 17000)  # the screen
        struct.pack_into("<HH", gif, first_frame_at(gif) + 5, 17000, 17000)
        bmp = bytearray(read(self.path("small.bmp")))
        struct.pack_into("<ii", bmp, 18, 17000, 17000)
        webp = bytearray(read(self.path("small.webp")))
        canvas = webp_with_canvas(bytes(webp), 17000, 17000)
        vp8 = webp.index(b"VP8 ")
        struct.pack_into("<HH", webp, vp8 + 14, 16383, 16383)  # the most a lossy frame can claim
        cases = [  # name, bytes, reason
            ("claim.jpg", jpeg, "corrupt"),
            ("cut-claim.jpg", jpeg[:len(jpeg) * 2 // 3], "truncated"),
            ("claim.png", png_with_size(read(small), 17000, 17000), "corrupt"),
            ("claim.gif", bytes(gif), "corrupt"),
            ("claim.tif", tiff_file([(17000, 17000, rgb, 1)]), "truncated"),
            ("claim-deflate.tif", tiff_file([(17000, 17000, zlib.compress(rgb), 8)]), "corrupt"),
            ("claim.bmp", bytes(bmp), "truncated"),
            ("claim.webp", canvas, "corrupt"),
            ("frame-claim.webp", bytes(webp), "truncated"),
        ]
        for name, data, reason in cases:
            with self.subTest(name):
                self.assertLess(len(data), 64 * 1024)
                write(self.path(name), data)
                out = self.path(name + ".png")
                status, err, peak = run_measured(["--text", "Hi", self.path(name), "-o", out])
                self.assertEqual(status, 1)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("lumstamp: %s: %s" % (self.path(name), reason)), err)
                self.assertFalse(os.path.exists(out))
                # 17,000 x 17,000 pixels would take 870 MB or more.
                self.assertLess(peak, 200 * MB)

        # A large file that is no image at all is mapped, not read: its size costs no memory.
        big = self.path("big.jpg")
        with open(big, "wb") as f:
            f.write(b"This is a text file, not a picture.\n" * 1000)
            f.truncate(100 * MB)
        status, err, peak = run_measured(["--text", "Hi", big, "-o", self.path("big.out.jpg")])
        self.assertEqual((status, err), (1, "lumstamp: %s: not an image\n" % big))
        self.assertLess(peak, 60 * MB)

    def test_files_that_used_to_come_out_wrong(self):
        src = self.photo("src.png", size="96x64")
        convert(src, "-depth", "16", "-define", "tiff:tile-geometry=32x32", self.path("tiled16.tif"))
        self.assertIn("tile", subprocess.run(["identify", "-verbose", self.path("tiled16.tif")], capture_output=True,
                                             check=True).stdout.decode().lower())
        convert("-size", "96x64", "gradient:red-blue", "(", "-size", "96x64", "gradient:white-black", ")",
                "-alpha", "off", "-compose", "CopyOpacity", "-composite", self.path("clear.png"))
        convert(self.path("clear.png"), self.path("v5.bmp"))
        self.assertEqual(struct.unpack_from("<I", read(self.path("v5.bmp")), 14)[0], 124)  # BITMAPV5HEADER
        cases = [  # input, the note, alpha compared
            ("tiled16.tif", "16 bits a channel, written with 8", False),
            ("v5.bmp", None, True),
        ]
        for name, note, alpha in cases:
            with self.subTest(name):
                out = self.path(name + ".png")
                status, err = run(self.CORNER_MARK + [self.path(name), "-o", out])
                self.assertEqual((status, err), (0, "lumstamp: %s: %s\n" % (self.path(name), note) if note else ""))
                form = "rgba:-" if alpha else "rgb:-"
                got, want = [subprocess.run([CONVERT, p, "-depth", "8", form], capture_output=True, check=True).stdout
                             for p in (out, self.path(name))]
                row = 96 * (4 if alpha else 3)
                self.assertEqual(len(got), len(want))
                worst = max(abs(a - b) for a, b in zip(got[self.CORNER_ROWS * row:], want[self.CORNER_ROWS * row:]))
                self.assertLessEqual(worst, 1)
                self.assertNotEqual(got[:self.CORNER_ROWS * row], want[:self.CORNER_ROWS * row], "nothing drawn")

        # 8-bit BMPs, run-length encoded or not, that end early or run past the picture are refused.
        convert(src, "-colors", "200", "-compress", "RLE", "BMP3:" + self.path("rle.bmp"))
        convert(src, "-colors", "200", "-compress", "None", "BMP3:" + self.path("p8.bmp"))
        rle, p8 = read(self.path("rle.bmp")), read(self.path("p8.bmp"))
        self.assertEqual(struct.unpack_from("<I", rle, 30)[0], 1)  # BI_RLE8
        pixels_at = struct.unpack_from("<I", rle, 10)[0]
        broken = {
            "rle-cut.bmp": (rle[:(pixels_at + len(rle)) // 2], "truncated"),
            "rle-long-run.bmp": (rle[:pixels_at] + b"\xff\x05" + rle[pixels_at:], "corrupt"),
            "rle-past-end.bmp": (rle[:-2] + b"\x00\x00" * 80 + b"\x00\x01", "corrupt"),
            "p8-cut.bmp": (p8[:len(p8) - 200], "truncated"),
        }
        for name, (data, reason) in broken.items():
            with self.subTest(name):
                write(self.path(name), data)
                out = self.path(name + ".png")
                status, err = run(["--text", "Hi", self.path(name), "-o", out])
                self.assertEqual(status, 1)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("lumstamp: %s: %s" % (self.path(name), reason)), err)
                self.assertFalse(os.path.exists(out))

        # A TIFF turned by its orientation is turned upright once.
        upright = self.path("upright.png")
        convert("-size", "300x200", "xc:blue", "-fill", "red", "-draw", "rectangle 0,0 149,99", "-fill", "lime",
                "-draw", "rectangle 150,0 299,99", upright)
        for orientation, turn in [(3, "180"), (6, "-90"), (8, "90")]:
            with self.subTest(orientation=orientation):
                stored = self.path("o%d.tif" % orientation)
                convert(upright, "-rotate", turn, stored)
                exiftool("-overwrite_original", "-Orientation#=%d" % orientation, stored)
                out = self.path("o%d.png" % orientation)
                self.assertEqual(run(["--text", "Up", "--size", "30", stored, "-o", out]), (0, ""))
                stamped = pixels(out)
                self.assertEqual(stamped[:2], (300, 200))
                for (x, y), colour in [((20, 20), (255, 0, 0)), ((280, 20), (0, 255, 0)), ((150, 190), (0, 0, 255))]:
                    self.assertEqual(pixel(stamped, x, y), colour, "at %d,%d" % (x, y))

    def test_jpegs_are_stamped_or_refused_as_libjpeg_reads_them_on_every_path(self):
        """Grey JPEGs whose frame declares sampling above 1 x 1, and a zero in a quantisation table, which
        libjpeg reads without a word, are stamped on every path into files it reads without a word; a scan
        naming a Huffman table the file lacks is refused on every path in libjpeg's words, as the input's
        fault; none of it makes the sanitizer build report anything."""
        def patched(source, marker, offset, value):
            data = bytearray(read(source))
            at = data.index(bytes([0xFF, marker])) + 4 + offset
            data[at] = value
            return write(self.path("%s-%02x-%d.jpg" % (os.path.basename(source)[:-4], marker, offset)), bytes(data))

        photo = self.photo("photo.jpg", size="320x240")
        good = []
        for sampling in ("1x2", "2x2", "3x3", "4x4"):
            good.append(self.path("grey%s.jpg" % sampling))
            convert("-size", "320x240", "plasma:fractal", "-seed", "7", "-colorspace", "Gray", "-sampling-factor",
                    sampling, good[-1])
        zero = patched(photo, 0xDB, 1, 0)  # the DC quantiser of the first table
        good.append(patched(zero, 0xDB, 64, 0))  # and its last
        table9 = patched(photo, 0xDA, 2, 0x09)  # the first component's AC table: 9
        ways = {"by its blocks": [], "--reencode": ["--reencode"], "--tile": ["--tile"], "--resize": ["--resize", "50%"]}
        def check(program, env):
            for way, options in ways.items():
                for source in good + [table9]:
                    with self.subTest(os.path.basename(source), way=way, sanitized=env is not None):
                        self.assertEqual(subprocess.run(["djpeg", "-outfile", os.devnull, source], capture_output=True,
                                                        timeout=60).returncode == 0, source != table9)
                        out = self.path("out.jpg")
                        if os.path.exists(out):
                            os.remove(out)
                        status, err = run(["--text", "Grey", "--size", "40"] + options + [source, "-o", out],
                                          program=program, env=env)
                        self.assertFalse(sanitizer_report(err), err)
                        if source == table9:
                            self.assertEqual((status, err), (1, "lumstamp: %s: corrupt (Huffman table 0x09 was not "
                                                                "defined)\n" % source))
                            self.assertFalse(os.path.exists(out))
                            continue
                        self.assertEqual((status, err), (0, ""))
                        checked = subprocess.run(["djpeg", "-outfile", os.devnull, out], capture_output=True, timeout=60)
                        self.assertEqual((checked.returncode, checked.stderr), (0, b""))

        check(LUMSTAMP, None)
        with self.subTest("under the sanitizers"):
            check(sanitized_lumstamp(self), sanitizer_environment())

    def damaged_set(self):
        """A dozen and more damaged files, every format cut short and with bytes flipped; their names."""
        self.photo("photo.jpg")
        self.photo("photo.png")
        self.photo("photo.tif", options=["-compress", "LZW"])
        self.photo("photo.bmp")
        self.photo("photo.webp")
        convert(self.path("photo.png"), "-define", "webp:lossless=true", self.path("lossless.webp"))
        convert(self.path("photo.png"), "-colors", "64", self.path("photo.gif"))
        convert(self.path("photo.png"), "-colors", "200", "-compress", "RLE", "BMP3:" + self.path("rle.bmp"))
        names = []
        os.mkdir(self.path("in"))
        for source in ("photo.jpg", "photo.png", "photo.tif", "photo.bmp", "photo.webp", "lossless.webp",
                       "photo.gif", "rle.bmp"):
            data = read(self.path(source))
            stem, ext = os.path.splitext(source)
            flipped = bytearray(data)
            for at in (len(data) * 5 // 10, len(data) * 6 // 10, len(data) * 7 // 10):
                flipped[at] ^= 0x55
            for kind, damaged in (("cut", data[:len(data) * 6 // 10]), ("flipped", bytes(flipped))):
                names.append("%s-%s%s" % (stem, kind, ext))
                write(self.path("in", names[-1]), damaged)
        return names

    def stamp_damaged(self, names, into, program=None, env=None):
        """Stamps the damaged set into a directory (GIFs as PNG); the exit statuses and stderr."""
        os.mkdir(self.path(into))
        gifs = [n for n in names if n.endswith(".gif")]
        others = [n for n in names if n not in gifs]
        results = []
        for inputs, options in ((others, []), (gifs, ["--format", "png"])):
            results.append(run(["--text", "Hi", "--quiet", "--jobs", "2"] + options + inputs
                               + ["-o", os.path.join("..", into)], cwd=self.path("in"), program=program, env=env))
        return results

    def test_metadata_a_library_drops_is_one_line_and_the_photo_is_stamped(self):
        # An iCCP chunk whose profile is no profile: libpng drops it; the pixels are whole.
        src = read(self.photo("photo.png"))
        body = b"iCCP" + b"bad\0\0" + zlib.compress(b"\x11" * 200)
        chunk = struct.pack(">I", len(body) - 4) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        write(self.path("odd.png"), src[:33] + chunk + src[33:])
        status, err = run(["--text", "Hi", self.path("odd.png"), "-o", self.path("out.png")])
        self.assertEqual(status, 0)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertTrue(err.startswith("lumstamp: %s: iCCP" % self.path("odd.png")), err)
        self.assertEqual(image_kind(self.path("out.png")), image_kind(self.path("photo.png")))

    def test_damaged_files_give_the_same_result_every_run(self):
        names = self.damaged_set()
        self.assertGreaterEqual(len(names), 12)
        first = self.stamp_damaged(names, "a")
        self.assertEqual(first, self.stamp_damaged(names, "b"))
        stamped = sorted(os.listdir(self.path("a")))
        self.assertEqual(stamped, sorted(os.listdir(self.path("b"))))
        failed = [line for _, err in first for line in err.splitlines()]
        # Both kinds are in the set: files refused, each on its line, and damaged files that still decode.
        self.assertTrue(stamped and failed, (stamped, failed))
        self.assertEqual(len(stamped) + len(failed), len(names), (stamped, failed))
        for name in stamped:
            with self.subTest(name):
                self.assertTrue(read(self.path("a", name)) == read(self.path("b", name)), name + " differs")

        with self.subTest("under the sanitizers"):
            checked = self.stamp_damaged(names, "asan", program=sanitized_lumstamp(self), env=sanitizer_environment())
            self.assertFalse(sanitizer_report("".join(err for _, err in checked)), checked)
            self.assertEqual(checked, first)
            for name in stamped:
                self.assertTrue(read(self.path("asan", name)) == read(self.path("a", name)), name + " differs")

    def test_webp_is_written_at_the_quality_asked_and_keeps_lossless_and_alpha(self):
        src = self.photo("photo.png", size="320x200")
        sizes = {}
        for quality in ("30", "90"):
            out = self.path("q%s.webp" % quality)
            self.assertEqual(run(["--text", "Hi", "--quality", quality, src, "-o", out]), (0, ""))
            data = read(out)
            self.assertEqual((data[:4], data[8:12]), (b"RIFF", b"WEBP"))
            self.assertIn(b"VP8 ", data[12:40])  # lossy
            sizes[quality] = len(data)
        self.assertLess(sizes["30"], sizes["90"])
        os.mkdir(self.path("as-webp"))
        self.assertEqual(run(["--text", "Hi", "--format", "webp", src, "-o", self.path("as-webp")]), (0, ""))
        self.assertEqual(image_kind(self.path("as-webp", "photo.webp")), "WEBP")

        # A lossless source stays lossless: outside the mark, the pixels are the source's own.
        lossless = self.path("lossless.webp")
        convert(src, "-define", "webp:lossless=true", lossless)
        out = self.path("lossless.out.webp")
        self.assertEqual(run(self.CORNER_MARK + [lossless, "-o", out]), (0, ""))
        self.assertIn(b"VP8L", read(out)[12:40])
        stamped, source = pixels(out), pixels(lossless)
        self.assertEqual(largest_difference_outside(stamped, source, range(self.CORNER_ROWS, 200)), 0)

        # Alpha stays alpha, lossy or lossless.
        clear = self.path("clear.png")
        convert("-size", "320x200", "gradient:red-blue", "(", "-size", "320x200", "gradient:white-black", ")",
                "-alpha", "off", "-compose", "CopyOpacity", "-composite", clear)
        for options in ([], ["-define", "webp:lossless=true"]):
            with self.subTest(options=options):
                alpha = self.path("alpha.webp")
                convert(clear, *options, alpha)
                out = self.path("alpha.out.webp")
                self.assertEqual(run(self.CORNER_MARK + ["--overwrite", alpha, "-o", out]), (0, ""))
                got, want = [subprocess.run([CONVERT, p, "-alpha", "extract", "-depth", "8", "gray:-"],
                                            capture_output=True, check=True).stdout for p in (out, alpha)]
                self.assertEqual(len(got), 320 * 200)
                rows = slice(self.CORNER_ROWS * 320, None)
                self.assertLessEqual(max(abs(a - b) for a, b in zip(got[rows], want[rows])), 2)
                self.assertLess(min(got[rows]), 10)  # the bottom is clear


if __name__ == "__main__":
    unittest.main()
