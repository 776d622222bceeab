"""lumstamp.exe under Wine: a JPEG and a PNG stamped, a logo, exit statuses, and a non-ASCII file name
(Wine hands a console program non-ASCII arguments only in a UTF-8 locale, hence LC_ALL=C.UTF-8)."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import Session, have_program, program_path

CONVERT = "/usr/bin/convert"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def exif_segments(path):
    """How many APP1 EXIF segments a JPEG holds before its first scan."""
    with open(path, "rb") as f:
        data = f.read()
    count, i = 0, 2
    while i + 4 <= len(data) and data[i] == 0xFF and data[i + 1] != 0xDA:
        length = int.from_bytes(data[i + 2:i + 4], "big")
        if data[i + 1] == 0xE1 and data[i + 4:i + 10] == b"Exif\0\0":
            count += 1
        i += 2 + length
    return count


def rgb(path):
    return subprocess.run([CONVERT, str(path), "-depth", "8", "rgb:-"], check=True, capture_output=True,
                          timeout=60).stdout


@unittest.skipUnless(have_program("lumstamp"), "lumstamp.exe is not built")
class LumstampWineTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lumstamp-wine-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def stamp(self, session, *args):
        proc = session.start("lumstamp", *args, env={"LC_ALL": "C.UTF-8"})
        code = proc.wait(120)
        with open(proc.stderr_path, "rb") as f:
            return code, f.read().decode("utf-8", "replace")

    def test_takes_the_batch_options(self):
        src = os.path.join(self.dir, "in")
        os.mkdir(src)
        for name in ("a.jpg", "фото.png", "c.jpg"):
            subprocess.run([CONVERT, "-size", "200x150", "gradient:navy-orange", "-depth", "8", os.path.join(src, name)], check=True)
        names = [windows_path(os.path.join(src, n)) for n in ("a.jpg", "фото.png")] + ["Z:\\absent\\missing.jpg"]
        listed = os.path.join(self.dir, "list.txt")
        with open(listed, "wb") as f:
            f.write("\r\n\r\n".join(names).encode("utf-8") + b"\r\n")
        out, half = os.path.join(self.dir, "out"), os.path.join(self.dir, "half")
        os.mkdir(out)
        os.mkdir(half)
        with Session(name="lumstamp-batch") as s:
            code, err = self.stamp(s, "--text", "Wine", "--jobs", "2", "--from", windows_path(listed), "-o",
                                   windows_path(out))
            self.assertEqual(code, 1, err)
            self.assertTrue(err.startswith("lumstamp: Z:\\absent\\missing.jpg: not found\n"), err)
            self.assertIn("lumstamp: 2 stamped, 1 failed, 0 skipped, elapsed ", err)
            self.assertEqual(sorted(os.listdir(out)), ["a.jpg", "фото.png"])
            # A directory in name order (a.jpg, c.jpg, фото.png): the second of two shards is c.jpg.
            code, err = self.stamp(s, "--text", "Wine", "--shard", "1/2", "--skip-existing", "--quiet",
                                   windows_path(src), "-o", windows_path(out))
            self.assertEqual((code, err), (0, ""))
            self.assertEqual(sorted(os.listdir(out)), ["a.jpg", "c.jpg", "фото.png"])
            self.assertEqual(self.stamp(s, "--text", "Wine", "--skip-existing", "--overwrite", windows_path(src),
                                        "-o", windows_path(half))[0], 2)

    def test_worker_threads_give_the_same_files_and_lines_as_one(self):
        src = os.path.join(self.dir, "in")
        os.mkdir(src)
        for i in range(10):
            name = os.path.join(src, "%02d.jpg" % i)
            if i in (3, 7):
                with open(name, "wb") as f:
                    f.write(b"not a picture\n" * i)
            else:
                subprocess.run([CONVERT, "-size", "320x240", "-seed", str(i), "plasma:fractal", name], check=True)
        results = {}
        with Session(name="lumstamp-threads") as s:
            for jobs in ("1", "3"):
                out = os.path.join(self.dir, "out-" + jobs)
                os.mkdir(out)
                code, err = self.stamp(s, "--text", "Same\\nfiles", "--angle", "30", "--jobs", jobs,
                                       windows_path(src), "-o", windows_path(out))
                lines = err.splitlines()
                self.assertEqual(code, 1, err)
                self.assertTrue(lines[-1].startswith("lumstamp: 8 stamped, 2 failed, 0 skipped, elapsed "), err)
                files = {}
                for name in sorted(os.listdir(out)):
                    with open(os.path.join(out, name), "rb") as f:
                        files[name] = f.read()
                results[jobs] = (lines[:-1], files)
        self.assertEqual([line.split(": ")[1][-6:] for line in results["1"][0]], ["03.jpg", "07.jpg"])
        self.assertEqual(results["1"], results["3"])

    def test_text_from_each_photo_is_drawn_as_the_same_text_written_out(self):
        src = os.path.join(self.dir, "in")
        os.mkdir(src)
        # The artist in Latin-1 as older cameras wrote it, and in UTF-8.
        artists = {"a.jpg": ("Latin", "J\u00fcrgen M\u00fcller"), "\u0444\u043e\u0442\u043e.png": (None, "\u00c5sa"),
                   "c.tif": ("Latin", "Ren\u00e9e"), "d.jpg": (None, "\u6771\u4eac")}
        for i, (name, (charset, artist)) in enumerate(sorted(artists.items())):
            path = os.path.join(src, name)
            subprocess.run([CONVERT, "-size", "240x160", "gradient:%s" % ["navy-orange", "white-teal"][i % 2],
                            "-depth", "8", path], check=True)
            subprocess.run(["exiftool", "-q", "-q", "-overwrite_original"] + (["-charset", "exif=" + charset] if charset else [])
                           + ["-IFD0:Artist=" + artist, "-ExposureTime=0.004", "-FNumber=5.6", path], check=True)
        style = ["--size", "10%", "--alpha", "220", "--edge-alpha", "255", "--angle", "-10", "--quiet"]
        text = "{index:02} {name} \u00a9 {artist}\\n{exposure} {aperture} {iso}"
        outputs = {}
        with Session(name="lumstamp-text") as s:
            for run, more in (("jobs2", [["--jobs", "2"]]), ("shards", [["--shard", "1/2"], ["--shard", "0/2", "-j2"]])):
                out = os.path.join(self.dir, run)
                os.mkdir(out)
                for args in more:
                    code, err = self.stamp(s, "--text", text, "--missing", "-", *style, *args, windows_path(src), "-o",
                                           windows_path(out))
                    self.assertEqual((code, err), (0, ""))
                outputs[run] = {}
                for name in artists:
                    with open(os.path.join(out, name), "rb") as f:
                        outputs[run][name] = f.read()
            self.assertEqual(outputs["shards"], outputs["jobs2"])
            # Each alone with the text written out: the directory's name order gives the index.
            for index, name in enumerate(sorted(artists), 1):
                written = "%02d %s \u00a9 %s\\n1/250 s f/5.6 -" % (index, os.path.splitext(name)[0], artists[name][1])
                alone = os.path.join(self.dir, "alone" + os.path.splitext(name)[1])
                code, err = self.stamp(s, "--text", written, "--overwrite", *style, windows_path(os.path.join(src, name)),
                                       "-o", windows_path(alone))
                self.assertEqual((code, err), (0, ""))
                with open(alone, "rb") as f:
                    self.assertEqual(f.read(), outputs["jobs2"][name], name)
            # No copyright anywhere: the text is empty, nothing is drawn, and the photo is still written.
            empty = os.path.join(self.dir, "empty.png")
            code, err = self.stamp(s, "--text", "{copyright}", windows_path(os.path.join(src, "\u0444\u043e\u0442\u043e.png")),
                                   "-o", windows_path(empty))
            self.assertEqual(code, 0, err)
            self.assertIn("its text is empty with its variables filled: nothing is drawn", err)
            self.assertEqual(rgb(empty), rgb(os.path.join(src, "\u0444\u043e\u0442\u043e.png")))
            code, err = self.stamp(s, "--text", "{artst}", windows_path(src), "-o", windows_path(self.dir))
            self.assertEqual(code, 2, err)
            self.assertIn("--text names an unknown variable {artst}; the variables are {name}, ", err)

    def make_inputs(self, count, size):
        src = os.path.join(self.dir, "in")
        os.mkdir(src)
        first = os.path.join(src, "000.png")
        subprocess.run([CONVERT, "-size", size, "-seed", "1", "plasma:fractal", first], check=True)
        names = ["%03d.png" % i for i in range(count)]
        for name in names[1:]:
            os.link(first, os.path.join(src, name))
        return src, names

    def test_a_hundred_threads_stamp_a_hundred_files(self):
        src, names = self.make_inputs(100, "64x48")
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        with Session(name="lumstamp-hundred") as s:
            code, err = self.stamp(s, "--text", "Many", "--jobs", "100", windows_path(src), "-o", windows_path(out))
        self.assertEqual(code, 0, err)
        self.assertIn("lumstamp: 100 stamped, 0 failed, 0 skipped", err)
        self.assertEqual(sorted(os.listdir(out)), names)

    def test_ctrl_c_mid_batch_removes_the_images_being_written_and_ends_as_windows_does(self):
        # Large enough that writing an output takes a while: Ctrl+C comes while one is being written.
        src, names = self.make_inputs(16, "1600x1200")
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        stamp = [windows_path(program_path("lumstamp")), "--text", "Stop", "--jobs", "8", windows_path(src), "-o",
                 windows_path(out)]
        with Session(name="lumstamp-ctrl-c") as s:
            # Pressed once a temporary file is there (the encoders work in memory: a file appears
            # only while an output's bytes are being written).
            pressed = s.tool_run("ctrlc", windows_path(out), "1", *stamp, timeout=300)
            self.assertEqual(pressed.returncode, 0, pressed.stderr)
            self.assertEqual(pressed.stdout.strip(), "0xc000013a", "STATUS_CONTROL_C_EXIT, as Windows' own handler")
            left = sorted(os.listdir(out))
            self.assertLess(len(left), len(names), "stopped before the end")
            self.assertTrue(set(left) <= set(names), "no temporary file left: %s" % left)
            for name in left:
                subprocess.run(["identify", os.path.join(out, name)], check=True, capture_output=True)
            code, err = self.stamp(s, "--text", "Stop", "--jobs", "8", "--skip-existing", windows_path(src), "-o",
                                   windows_path(out))
        self.assertEqual(code, 0, err)
        self.assertIn("lumstamp: %d stamped, 0 failed, %d skipped" % (len(names) - len(left), len(left)), err)
        self.assertEqual(sorted(os.listdir(out)), names)

    def test_stamps_jpeg_and_png_with_exit_statuses_and_unicode_names(self):
        jpeg = os.path.join(self.dir, "фото.jpg")
        png = os.path.join(self.dir, "写真 one.png")
        subprocess.run([CONVERT, "-size", "400x300", "gradient:navy-orange", jpeg], check=True)
        subprocess.run([CONVERT, "-size", "300x200", "gradient:white-teal", "-depth", "8", png], check=True)
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        with Session(name="lumstamp") as s:
            self.assertEqual(self.stamp(s, "--text", "Wine", "--quiet", windows_path(jpeg), windows_path(png), "-o",
                                        windows_path(out)), (0, ""))
            self.assertEqual(sorted(os.listdir(out)), sorted(["фото.jpg", "写真 one.png"]))
            for name, source in (("фото.jpg", jpeg), ("写真 one.png", png)):
                stamped = os.path.join(out, name)
                kind = subprocess.run(["identify", "-format", "%m %wx%h", stamped], capture_output=True,
                                      check=True).stdout.decode()
                self.assertEqual(kind, "JPEG 400x300" if name.endswith(".jpg") else "PNG 300x200")
                self.assertNotEqual(rgb(stamped), rgb(source), "nothing drawn on " + name)

            code, err = self.stamp(s, "--text", "Wine", windows_path(jpeg), windows_path(os.path.join(self.dir, "no.jpg")),
                                   "-o", windows_path(out))
            self.assertEqual(code, 1)
            self.assertIn("фото.jpg: output exists", err)
            self.assertIn("no.jpg: not found", err)

            # A photo taken sideways: turned upright, its EXIF kept once (ours, not the encoder's too).
            sideways = os.path.join(self.dir, "sideways.jpg")
            shutil.copy(jpeg, sideways)
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-Orientation#=6", "-Make=Lumeno", sideways],
                           check=True)
            upright = os.path.join(self.dir, "upright.jpg")
            self.assertEqual(self.stamp(s, "--text", "Wine", windows_path(sideways), "-o", windows_path(upright)),
                             (0, ""))
            tags = subprocess.run(["exiftool", "-s3", "-n", "-Orientation", "-Make", "-ImageWidth", "-ImageHeight", upright],
                                  capture_output=True, check=True).stdout.decode().split()
            self.assertEqual(tags, ["1", "Lumeno", "300", "400"])
            self.assertEqual(exif_segments(upright), 1)

            code, err = self.stamp(s, "--text", "Wine", "--alpha", "300", windows_path(jpeg), "-o", windows_path(out))
            self.assertEqual(code, 2)
            self.assertIn("--alpha takes a whole number from 0 to 255", err)

            code, err = self.stamp(s, "--text", "Wine", "--font", "Surely Not Installed Sans", windows_path(jpeg),
                                   "-o", windows_path(out))
            self.assertEqual(code, 2)
            self.assertIn("Surely Not Installed Sans", err)

    def test_turns_grey_and_bilevel_pictures_upright(self):
        # Upright 60 x 40: white top-right quarter, black elsewhere; stored turned a quarter anticlockwise
        # with orientation 6, as a grey JPEG and as a 1-bit PNG (which Wine's GDI+ turns only once converted).
        upright = os.path.join(self.dir, "upright.png")
        subprocess.run([CONVERT, "-size", "60x40", "xc:black", "-fill", "white", "-draw", "rectangle 30,0 59,19",
                        upright], check=True)
        names = {"grey.jpg": ["-colorspace", "Gray", "-quality", "95"],
                 "bilevel.png": ["-define", "png:color-type=0", "-define", "png:bit-depth=1"]}
        for name, options in names.items():
            subprocess.run([CONVERT, upright, "-rotate", "-90"] + options + [os.path.join(self.dir, name)], check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Orientation#=6"]
                       + [os.path.join(self.dir, n) for n in names], check=True)
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        with Session(name="lumstamp-upright") as s:
            self.assertEqual(self.stamp(s, "--text", ".", "--size", "4", "--quiet", "--format", "png",
                                        *[windows_path(os.path.join(self.dir, n)) for n in names],
                                        "-o", windows_path(out)), (0, ""))
        for name in ("grey.png", "bilevel.png"):
            stamped = os.path.join(out, name)
            size = subprocess.run(["identify", "-format", "%wx%h", stamped], capture_output=True,
                                  check=True).stdout.decode()
            self.assertEqual(size, "60x40", name)
            data = rgb(stamped)
            for (x, y), level in (((45, 10), 255), ((10, 10), 0), ((10, 32), 0), ((50, 32), 0)):
                self.assertLess(abs(data[(y * 60 + x) * 3] - level), 40, "%s at %d,%d" % (name, x, y))

    def test_resizes_upright_and_like_imagemagick(self):
        # Windows' codecs decode at full size; the resampler is the native build's.
        quadrants = os.path.join(self.dir, "quadrants.png")
        subprocess.run([CONVERT, "-size", "600x400", "xc:blue", "-fill", "red", "-draw", "rectangle 0,0 299,199",
                        "-fill", "lime", "-draw", "rectangle 300,0 599,199", quadrants], check=True)
        for orientation, turn in ((6, "-90"), (8, "90")):
            stored = os.path.join(self.dir, "o%d.jpg" % orientation)
            subprocess.run([CONVERT, quadrants, "-rotate", turn, "-quality", "95", stored], check=True)
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-Orientation#=%d" % orientation,
                            "-ExifIFD:ExifImageWidth=400", "-ExifIFD:ExifImageHeight=600", stored], check=True)
        photo = os.path.join(self.dir, "photo.png")
        subprocess.run([CONVERT, "-seed", "7", "-size", "1200x900", "gradient:navy-orange", "-swirl", "120",
                        "-attenuate", "0.4", "+noise", "Gaussian", "-depth", "8", photo], check=True)
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        # Drawn fully transparent: the pixels are the resized picture's.
        hidden = ["--text", "Web", "--alpha", "0", "--edge-alpha", "0", "--quiet"]
        with Session(name="lumstamp-resize") as s:
            self.assertEqual(self.stamp(s, *hidden, "--resize", "150", windows_path(os.path.join(self.dir, "o6.jpg")),
                                        windows_path(os.path.join(self.dir, "o8.jpg")), "-o", windows_path(out)),
                             (0, ""))
            self.assertEqual(self.stamp(s, *hidden, "--resize", "400x400", windows_path(photo), "-o",
                                        windows_path(out)), (0, ""))
            code, err = self.stamp(s, *hidden, "--resize", "10x", windows_path(photo), "-o", windows_path(out))
            self.assertEqual(code, 2)
            self.assertIn("--resize takes N (the longer side in pixels), WxH (a box to fit inside)", err)
        for name in ("o6.jpg", "o8.jpg"):
            stamped = os.path.join(out, name)
            tags = subprocess.run(["exiftool", "-s3", "-n", "-Orientation", "-ImageWidth", "-ImageHeight",
                                   "-ExifImageWidth", "-ExifImageHeight", stamped], capture_output=True,
                                  check=True).stdout.decode().split()
            self.assertEqual(tags, ["1", "150", "100", "150", "100"], name)
            data = rgb(stamped)
            for (x, y), colour in (((30, 20), (255, 0, 0)), ((120, 20), (0, 255, 0)), ((75, 80), (0, 0, 255))):
                at = (y * 150 + x) * 3
                self.assertTrue(all(abs(a - b) < 40 for a, b in zip(data[at:at + 3], colour)),
                                "%s at %d,%d of %s" % (tuple(data[at:at + 3]), x, y, name))
        theirs = os.path.join(self.dir, "theirs.png")
        subprocess.run([CONVERT, photo, "-resize", "400x400", theirs], check=True)
        compared = subprocess.run(["/usr/bin/compare", "-metric", "PSNR", os.path.join(out, "photo.png"), theirs,
                                   "null:"], capture_output=True)
        self.assertGreaterEqual(float(compared.stderr.split()[0]), 38.0)

    def test_tile_covers_every_ninth_of_the_picture(self):
        # A PNG, and a JPEG taken sideways (turned upright first): the grid's magenta fill shows in each of
        # the picture's 3 x 3 cells.
        png = os.path.join(self.dir, "in.png")
        jpeg = os.path.join(self.dir, "sideways.jpg")
        subprocess.run([CONVERT, "-size", "600x400", "xc:gray50", "-depth", "8", "-type", "TrueColor", png], check=True)
        subprocess.run([CONVERT, "-size", "300x450", "xc:gray50", "-quality", "95", jpeg], check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Orientation#=6", jpeg], check=True)
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        with Session(name="lumstamp-tile") as s:
            self.assertEqual(self.stamp(s, "--text", "Lumeno", "--size", "6%", "--tile", "--tile-gap", "4%x3%",
                                        "--angle", "30", "--color", "#FF00FF", "--alpha", "255", "--edge-alpha", "0",
                                        "--quiet", windows_path(png), windows_path(jpeg), "-o", windows_path(out)),
                             (0, ""))
        for name, (width, height) in (("in.png", (600, 400)), ("sideways.jpg", (450, 300))):
            stamped = os.path.join(out, name)
            size = subprocess.run(["identify", "-format", "%wx%h", stamped], capture_output=True,
                                  check=True).stdout.decode()
            self.assertEqual(size, "%dx%d" % (width, height), name)
            data = rgb(stamped)
            for cell in range(9):
                x0, x1 = cell % 3 * width // 3, (cell % 3 + 1) * width // 3
                y0, y1 = cell // 3 * height // 3, (cell // 3 + 1) * height // 3
                marked = sum(1 for y in range(y0, y1) for x in range(x0, x1)
                             if data[(y * width + x) * 3] > 170 and data[(y * width + x) * 3 + 1] < 110)
                self.assertGreater(marked, (x1 - x0) * (y1 - y0) // 10, "%s, cell %d" % (name, cell))

    def test_tile_repeats_a_logo_over_every_ninth_alone_and_above_the_text(self):
        # An opaque green logo on a grey picture: its colour shows in each of the 3 x 3 cells, the logo
        # alone turned, and level above a magenta text (whose bounds alone would leave the logo out).
        logo = os.path.join(self.dir, "green.png")
        grey = os.path.join(self.dir, "grey.png")
        subprocess.run([CONVERT, "-size", "30x20", "xc:#00FF00", "-depth", "8", "-type", "TrueColor", logo], check=True)
        subprocess.run([CONVERT, "-size", "600x400", "xc:gray50", "-depth", "8", "-type", "TrueColor", grey],
                       check=True)
        text = ["--text", "Lumeno", "--size", "6%", "--color", "#FF00FF", "--alpha", "255", "--edge-alpha", "0",
                "--edge-size", "0.01"]
        cases = (("alone", [], "4%x3%", "30", 0.08), ("above the text", text, "3%", "0", 0.02))
        with Session(name="lumstamp-tile-logo") as s:
            for name, args, gap, angle, share in cases:
                out = os.path.join(self.dir, name + ".png")
                self.assertEqual(self.stamp(s, *args, "--image", windows_path(logo), "--image-size", "5%", "--tile",
                                            "--tile-gap", gap, "--angle", angle, windows_path(grey), "-o",
                                            windows_path(out)), (0, ""))
                data = rgb(out)
                for cell in range(9):
                    x0, x1 = cell % 3 * 200, (cell % 3 + 1) * 200
                    y0, y1 = cell // 3 * 400 // 3, (cell // 3 + 1) * 400 // 3
                    pixels = [data[(y * 600 + x) * 3:(y * 600 + x) * 3 + 3]
                              for y in range(y0, y1) for x in range(x0, x1)]
                    green = sum(1 for r, g, b in pixels if g > 180 and r < 90 and b < 90)
                    self.assertGreater(green, share * len(pixels), "%s, cell %d" % (name, cell))

    def test_draws_a_logo_blended_in_place_on_every_worker_thread_and_refuses_an_unreadable_one(self):
        # A flat red logo at alpha 128, drawn at --image-alpha 200 (0.39 in all), left and top at
        # 20, 10 without turning: the pixels inside take the alpha blend worked out here.
        logo = os.path.join(self.dir, "logo.png")
        subprocess.run([CONVERT, "-size", "40x30", "xc:rgba(255,0,0,0.5)", logo], check=True)
        src = os.path.join(self.dir, "in")
        os.mkdir(src)
        for i in range(6):
            subprocess.run([CONVERT, "-size", "200x150", "-seed", str(i), "plasma:fractal", "-depth", "8",
                            os.path.join(src, "%d.png" % i)], check=True)
        coverage = 128 / 255 * 200 / 255
        outputs = {}
        with Session(name="lumstamp-logo") as s:
            for jobs in ("1", "4"):
                out = os.path.join(self.dir, "out-" + jobs)
                os.mkdir(out)
                self.assertEqual(self.stamp(s, "--image", windows_path(logo), "--image-alpha", "200", "--align", "left",
                                            "--valign", "top", "--x", "20", "--y", "10", "--angle", "0", "--jobs",
                                            jobs, "--quiet", windows_path(src), "-o", windows_path(out)), (0, ""))
                outputs[jobs] = {}
                for name in sorted(os.listdir(out)):
                    with open(os.path.join(out, name), "rb") as f:
                        outputs[jobs][name] = f.read()
            self.assertEqual(len(outputs["1"]), 6)
            self.assertEqual(outputs["1"], outputs["4"], "each worker thread draws the logo alike")
            before, after = rgb(os.path.join(src, "0.png")), rgb(os.path.join(self.dir, "out-1", "0.png"))
            for y in range(150):
                for x in range(200):
                    i = (y * 200 + x) * 3
                    if 21 <= x < 59 and 11 <= y < 39:
                        for c, logo_value in enumerate((255, 0, 0)):
                            expected = before[i + c] + (logo_value - before[i + c]) * coverage
                            self.assertLessEqual(abs(after[i + c] - expected), 3, "%d,%d" % (x, y))
                    elif not (18 <= x < 62 and 8 <= y < 42):
                        self.assertEqual(after[i:i + 3], before[i:i + 3], "%d,%d changed" % (x, y))

            # With the text as one block: the logo above the text's glyphs, the gap between.
            white = os.path.join(self.dir, "white.png")
            subprocess.run([CONVERT, "-size", "200x150", "xc:white", "-depth", "8", "-type", "TrueColor", white],
                           check=True)
            block = os.path.join(self.dir, "block.png")
            self.assertEqual(self.stamp(s, "--text", "Wine", "--size", "30", "--color", "#0000FF", "--alpha", "255",
                                        "--edge-alpha", "0", "--image", windows_path(logo), "--image-gap", "6",
                                        "--angle", "0", windows_path(white), "-o", windows_path(block)), (0, ""))
            drawn = rgb(block)
            rows = lambda test: [i // 3 // 200 for i in range(0, len(drawn), 3) if test(*drawn[i:i + 3])]
            blue = rows(lambda r, g, b: b > 200 and r < 60 and g < 60)
            pink = rows(lambda r, g, b: r > 230 and 100 < g < 160 and 100 < b < 160)
            self.assertGreater(len(blue), 50)
            self.assertEqual(max(pink) - min(pink) + 1, 30)
            self.assertLessEqual(abs(min(blue) - (max(pink) + 1) - 6), 1, "the gap below the logo")

            # An unreadable logo: a usage error before any photo (a missing one would fail on its line).
            words = os.path.join(self.dir, "words.png")
            with open(words, "wb") as f:
                f.write(b"no picture\n" * 10)
            empty = os.path.join(self.dir, "empty")
            os.mkdir(empty)
            for name, reason in ((words, "not an image"), (os.path.join(self.dir, "missing.png"), "not found")):
                code, err = self.stamp(s, "--text", "Wine", "--image", windows_path(name), windows_path(src),
                                       "Z:\\absent\\missing.jpg", "-o", windows_path(empty))
                self.assertEqual(code, 2, err)
                self.assertEqual(err.splitlines()[0], "lumstamp: --image %s: %s" % (windows_path(name), reason))
                self.assertNotIn("absent", err)
                self.assertEqual(os.listdir(empty), [])


if __name__ == "__main__":
    unittest.main()
