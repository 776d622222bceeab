"""End-to-end tests of lumstamp --resize, natively: the output's size for each form of the option,
photos stored on their side, the mark drawn on the resized picture, the quality beside ImageMagick's
-resize, no halo around thin lines, the EXIF dimensions kept, and the same bytes for any --jobs. The
fixtures are made here by ImageMagick and exiftool.

Environment: LUMSTAMP and STAMP_REFERENCE name the programs (CMake sets them)."""

import json
import os
import struct
import subprocess
import unittest

import test_lumstamp as base
from test_lumstamp import CONVERT, argb, convert, exiftool, pixel, pixels, pixels_rgba, reference, run

# ImageMagick's -resize beside ours: the least PSNR taken as the same picture.
PSNR_FLOOR = 38.0


def psnr(a, b):
    """The PSNR of two images of one size in dB, as ImageMagick's compare measures it (inf: identical)."""
    proc = subprocess.run(["/usr/bin/compare", "-metric", "PSNR", a, b, "null:"], capture_output=True, timeout=120)
    return float(proc.stderr.split()[0])


def size_of(path):
    width, height = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True,
                                   timeout=60).stdout.split()
    return int(width), int(height)


@unittest.skipUnless(base.LUMSTAMP and base.REFERENCE, "LUMSTAMP and STAMP_REFERENCE must name the programs")
class LumstampResizeTest(base.ScratchTestCase):
    scratch_prefix = "lumstamp-resize-"

    def photo(self, name, size):
        """A photo-like picture: a swirled gradient with fine noise, the same every run."""
        path = self.path(name)
        convert("-seed", "7", "-size", size, "gradient:navy-orange", "-swirl", "120", "-attenuate", "0.4",
                "+noise", "Gaussian", "-depth", "8", "-quality", "92", path)
        return path

    def test_takes_each_form_of_size_and_enlarges_only_when_told(self):
        jpeg, png = self.photo("photo.jpg", "640x400"), self.photo("photo.png", "640x400")
        strip = self.path("strip.png")
        convert("-size", "400x4", "gradient:red-blue", strip)
        clear = self.path("clear.png")
        convert("-size", "300x200", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 149,199", clear)
        cases = [
            (jpeg, ["--resize", "320"], (320, 200)),
            (png, ["--resize", "320"], (320, 200)),
            (jpeg, ["--resize", "300x300"], (300, 188)),
            (jpeg, ["--resize", "1000x100"], (160, 100)),
            (png, ["--resize", "25%"], (160, 100)),
            (jpeg, ["--resize", "2000"], (640, 400)),
            (jpeg, ["--resize", "150%"], (640, 400)),
            (jpeg, ["--resize", "1280", "--enlarge"], (1280, 800)),
            (png, ["--resize", "150%", "--enlarge"], (960, 600)),
            (strip, ["--resize", "100"], (100, 1)),
            (clear, ["--resize", "30"], (30, 20)),
        ]
        for i, (src, options, size) in enumerate(cases):
            with self.subTest(src=os.path.basename(src), options=options):
                out = self.path("out%d%s" % (i, os.path.splitext(src)[1]))
                # Drawn fully transparent: the pixels are the resized picture's.
                self.assertEqual(run(["--text", "Web", "--alpha", "0", "--edge-alpha", "0"] + options +
                                     [src, "-o", out]), (0, ""))
                self.assertEqual(size_of(out), size)
        # Transparency stays, and the transparent pixels (black, as stored) lend no colour to the edge:
        # it is resampled premultiplied.
        clear_out = pixels_rgba(self.path("out10.png"))
        self.assertEqual(pixel(clear_out, 2, 10), (255, 0, 0, 255))
        self.assertEqual(pixel(clear_out, 27, 10)[3], 0)
        edge = [pixel(clear_out, x, 10) for x in range(30) if 0 < pixel(clear_out, x, 10)[3] < 255]
        self.assertNotEqual(edge, [])
        for red, green, blue, _ in edge:
            self.assertEqual((red >= 253, green, blue), (True, 0, 0), edge)

    def test_an_output_beyond_the_pixel_limit_fails_alone(self):
        src = self.photo("small.png", "200x100")
        status, err = run(["--text", "Big", "--resize", "1000%", "--enlarge", "--max-pixels", "1000000", src,
                           "-o", self.path("big.png")])
        self.assertEqual(status, 1)
        self.assertEqual(err, "lumstamp: %s: resized to 2000x1000 it would have more pixels than --max-pixels "
                              "allows\n" % src)
        self.assertFalse(os.path.exists(self.path("big.png")))

    def test_a_row_too_long_for_the_resampler_fails_alone(self):
        # 180,000,000 x 1 pixels, under the default pixel limit, in 1.4 MB: an RLE8 BMP of runs of 255
        # pixels. The resampler counts its buffers in int: this one's would pass 2 GiB.
        width = 180_000_000
        runs = bytearray()
        for start in range(0, width, 255):
            runs += bytes([min(255, width - start), start // 255 % 2])
        runs += b"\x00\x01"
        palette = bytes([32, 64, 192, 0, 192, 128, 32, 0])
        offset = 14 + 40 + len(palette)
        long_row = self.path("row.bmp")
        with open(long_row, "wb") as bmp:
            bmp.write(b"BM" + struct.pack("<IHHI", offset + len(runs), 0, 0, offset) +
                      struct.pack("<IiiHHIIiiII", 40, width, 1, 1, 8, 1, len(runs), 2835, 2835, 2, 0) +
                      palette + runs)
        photo = self.photo("photo.jpg", "640x400")
        os.mkdir(self.path("out"))
        status, err = run(["--text", "Web", "--resize", "320", long_row, photo, "-o", self.path("out")])
        self.assertEqual(status, 1, err)
        self.assertEqual([line for line in err.splitlines() if not line.startswith("lumstamp: 1 stamped, 1 failed")],
                         ["lumstamp: %s: too large to resize (the resampler takes rows and buffers below 2 GiB)"
                          % long_row])
        self.assertEqual(os.listdir(self.path("out")), ["photo.jpg"])
        self.assertEqual(size_of(self.path("out", "photo.jpg")), (320, 200))

    def test_photos_stored_on_their_side_come_out_upright_at_the_size_asked(self):
        # Upright, 600 x 400: red top left, green top right, blue below.
        upright = self.path("upright.png")
        convert("-size", "600x400", "xc:blue", "-fill", "red", "-draw", "rectangle 0,0 299,199", "-fill", "lime",
                "-draw", "rectangle 300,0 599,199", upright)
        for orientation, turn in [(6, "-90"), (8, "90"), (3, "180"), (1, "0")]:
            for spec, size in [("300", (300, 200)), ("150x150", (150, 100)), ("10%", (60, 40))]:
                with self.subTest(orientation=orientation, resize=spec):
                    stored = self.path("o%d.jpg" % orientation)
                    convert(upright, "-rotate", turn, "-quality", "95", stored)
                    exiftool("-overwrite_original", "-Orientation#=%d" % orientation, stored)
                    out = self.path("o%d-%s.png" % (orientation, spec.replace("%", "pc")))
                    self.assertEqual(run(["--text", "Up", "--scale", "0", "--resize", spec, stored, "-o", out]),
                                     (0, "lumstamp: --scale 0 draws no watermark: each output is its input "
                                         "re-encoded\n"))
                    image = pixels(out)
                    self.assertEqual(image[:2], size)
                    w, h = size
                    for (x, y), colour in [((w // 5, h // 5), (255, 0, 0)), ((w * 4 // 5, h // 5), (0, 255, 0)),
                                           ((w // 2, h * 4 // 5), (0, 0, 255))]:
                        self.assertTrue(all(abs(a - b) < 40 for a, b in zip(pixel(image, x, y), colour)),
                                        "%s at %d,%d" % (pixel(image, x, y), x, y))

    def test_draws_the_mark_on_the_resized_picture(self):
        # A percentage size and --canvas refer to the output: the mark is the one the reference draws on
        # the picture already resized.
        src = self.photo("photo.png", "800x500")
        plain = self.path("plain.png")
        run(["--text", "X", "--scale", "0", "--resize", "320", src, "-o", plain])
        cases = [
            (["--size", "10%"], dict(em=20)),
            (["--canvas", "640x400", "--size", "60", "--x", "20", "--edge-size", "4"], dict(em=30, x=10, width=2)),
        ]
        for i, (options, drawn) in enumerate(cases):
            with self.subTest(options=options):
                out, ref = self.path("out%d.png" % i), self.path("ref%d.png" % i)
                self.assertEqual(run(["--text", "Web", "--alpha", "255", "--resize", "320"] + options +
                                     [src, "-o", out]), (0, ""))
                reference(plain, ref, "Web", fill=argb(255, 0xFFFFFF), **drawn)
                self.assertEqual(size_of(out), (320, 200))
                self.assertTrue(pixels(out)[2] == pixels(ref)[2], "not the reference's mark on the resized picture")

    def test_fills_width_and_height_with_the_outputs_size(self):
        src = self.photo("photo.jpg", "800x500")
        variables, written = self.path("variables.png"), self.path("written.png")
        self.assertEqual(run(["--text", "{width} x {height}", "--resize", "50%", src, "-o", variables]), (0, ""))
        self.assertEqual(run(["--text", "400 x 250", "--resize", "50%", src, "-o", written]), (0, ""))
        with open(variables, "rb") as a, open(written, "rb") as b:
            self.assertTrue(a.read() == b.read(), "{width} and {height} are not the output's size")
        # The picture the README shows: the photo and its half-size output side by side, as
        # STAMP_ARTIFACTS/lumstamp-resize.jpg.
        base.save_readme_picture("lumstamp-resize.jpg", src, "-size", "8x1", "xc:white", variables, "-background",
                                 "white", "-gravity", "north", "+append", "-quality", "85")

    def test_looks_like_imagemagicks_resize(self):
        # From a PNG the resampler alone; from a JPEG the decode scaled down by libjpeg first.
        for name, spec, magick in [("photo.png", "512", "512x512"), ("photo.jpg", "512", "512x512"),
                                   ("photo.jpg", "1000x300", "1000x300"), ("photo.jpg", "37%", "37%")]:
            with self.subTest(source=name, resize=spec):
                src = self.path(name)
                if not os.path.exists(src):
                    self.photo(name, "1600x1200")
                ours, theirs = self.path("ours.png"), self.path("theirs.png")
                run(["--text", "X", "--scale", "0", "--overwrite", "--resize", spec, src, "-o", ours])
                convert(src, "-resize", magick, theirs)
                self.assertEqual(size_of(ours), size_of(theirs))
                self.assertGreaterEqual(psnr(ours, theirs), PSNR_FLOOR)

    def test_leaves_no_halo_around_thin_lines(self):
        # Black lines one pixel wide every 41 on white (so that they fall at every place in a JPEG's
        # 8 x 8 blocks). Resampled from a PNG, the white more than one output pixel from a line's
        # centre stays within 2 levels of white; from a JPEG (decoded scaled down where it can be)
        # within 5, the JPEG's own noise around a line at quality 95, beyond a pixel and a half.
        chart = self.path("chart.png")
        lines = " ".join("line %d,0 %d,799 line 0,%d 799,%d" % (i, i, i, i) for i in range(20, 800, 41))
        convert("-size", "800x800", "xc:white", "+antialias", "-fill", "black", "-draw", lines, "-depth", "8", chart)
        convert(chart, "-quality", "95", "-sampling-factor", "1x1", self.path("chart.jpg"))
        for name, reach, lowest in [("chart.png", 1.0, 253), ("chart.jpg", 1.5, 250)]:
            for side in (650, 500, 333, 250, 120):
                with self.subTest(source=name, side=side):
                    out = self.path("small.png")
                    run(["--text", "X", "--scale", "0", "--overwrite", "--resize", str(side), self.path(name), "-o",
                         out])
                    width, height, data = pixels(out)
                    self.assertEqual((width, height), (side, side))
                    centres = [(i + 0.5) * side / 800 for i in range(20, 800, 41)]
                    far = [min(abs(x + 0.5 - c) for c in centres) > reach for x in range(side)]
                    whitest = min(min(data[(y * side + x) * 3:(y * side + x) * 3 + 3])
                                  for y in range(side) if far[y] for x in range(side) if far[x])
                    self.assertGreaterEqual(whitest, lowest)
                    self.assertLess(min(data), 235, "the lines are gone")

    def test_sets_the_exif_dimensions_to_the_output_and_drops_the_thumbnail(self):
        src = self.photo("meta.jpg", "400x300")
        convert("-size", "160x120", "xc:red", self.path("thumb.jpg"))
        exiftool("-overwrite_original", "-Make=Lumeno", "-Orientation#=6", "-ExifIFD:ExifImageWidth=400",
                 "-ExifIFD:ExifImageHeight=300", "-XMP-exif:ExifImageWidth=400", "-XMP-exif:ExifImageHeight=300",
                 "-ThumbnailImage<=" + self.path("thumb.jpg"), src)
        for spec, size in [("200", (150, 200)), ("50%", (150, 200)), ("120x120", (90, 120))]:
            with self.subTest(resize=spec):
                out = self.path("out.jpg")
                self.assertEqual(run(["--text", "Hi", "--overwrite", "--resize", spec, src, "-o", out]), (0, ""))
                tags = json.loads(exiftool("-j", "-n", "-G1", out))[0]
                self.assertEqual((tags.get("File:ImageWidth"), tags.get("File:ImageHeight")), size)
                self.assertEqual((tags.get("ExifIFD:ExifImageWidth"), tags.get("ExifIFD:ExifImageHeight")), size)
                self.assertEqual((tags.get("XMP-exif:ExifImageWidth"), tags.get("XMP-exif:ExifImageHeight")), size)
                self.assertEqual(tags.get("IFD0:Orientation"), 1)
                self.assertEqual(tags.get("IFD0:Make"), "Lumeno")
                self.assertNotIn("IFD1:ThumbnailImage", tags)

    def test_gives_the_same_bytes_for_any_job_count(self):
        folder = self.path("in")
        os.mkdir(folder)
        for i, size in enumerate(["900x600", "601x401", "333x777", "1200x80"]):
            self.photo(os.path.join("in", "p%d.jpg" % i), size)
            convert(self.path("in", "p%d.jpg" % i), self.path("in", "p%d.png" % i))
        outputs = []
        for jobs in ("1", "2", "2"):
            out = self.path("out-%d" % len(outputs))
            os.mkdir(out)
            self.assertEqual(run(["--text", "Web", "--resize", "256", "--jobs", jobs, "--quiet", folder, "-o", out]),
                             (0, ""))
            outputs.append({name: open(os.path.join(out, name), "rb").read() for name in sorted(os.listdir(out))})
        self.assertEqual(len(outputs[0]), 8)
        self.assertEqual(outputs[0], outputs[1])
        self.assertEqual(outputs[0], outputs[2])



if __name__ == "__main__":
    unittest.main()
