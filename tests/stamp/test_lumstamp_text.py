"""End-to-end tests of the native lumstamp's text from each photo: a text with variables gives the
same bytes as the same text written out, in every format that carries EXIF, with --jobs and
--shard; its faults are usage errors. The fixtures are made here (ImageMagick's convert, exiftool).

Environment: LUMSTAMP names the program (CMake sets it)."""

import os
import subprocess
import unittest

import test_lumstamp as base

LUMSTAMP = os.environ.get("LUMSTAMP", "")
STYLE = ["--size", "12%", "--alpha", "200", "--edge-alpha", "255", "--color", "Yellow", "--angle", "-15"]


def exif(path, *tags, charset=None):
    """Writes EXIF tags into path (its IFD0 and EXIF IFD, in whatever container it is)."""
    base.exiftool("-q", "-q", "-overwrite_original", *(["-charset", "exif=" + charset] if charset else []), *tags, path)


@unittest.skipUnless(LUMSTAMP, "LUMSTAMP must name the program")
class LumstampTextTest(base.ScratchTestCase):
    scratch_prefix = "lumstamp-text-"

    def picture(self, name, size="320x240", colours="khaki-steelblue"):
        path = self.path(name)
        base.convert("-size", size, "gradient:" + colours, "-depth", "8", path)
        return path

    def stamped(self, source, text, output, *more):
        """The bytes of source stamped with text into output (removed first)."""
        if os.path.exists(output):
            os.remove(output)
        status, err = base.run(["--text", text, *STYLE, *more, source, "-o", output])
        self.assertEqual(status, 0, err)
        with open(output, "rb") as f:
            return f.read()

    def assert_same_as_written(self, source, text, written, *more):
        ext = os.path.splitext(source)[1]
        filled = self.stamped(source, text, self.path("filled" + ext), *more)
        literal = self.stamped(source, written, self.path("literal" + ext), *more)
        self.assertEqual(filled, literal, "%s: %r is not drawn as %r" % (source, text, written))

    def test_the_artist_is_drawn_as_its_name_in_every_format_that_carries_exif(self):
        # Latin-1 where the camera wrote that, and UTF-8.
        for name, charset, artist in [("a.jpg", "Latin", "J\u00fcrgen M\u00fcller"),
                                      ("b.jpg", None, "\u00c5sa \u017dupan\u010di\u010d"),
                                      ("c.png", "Latin", "Fran\u00e7oise"),
                                      ("d.webp", None, "\u6771\u4eac Studio"),
                                      ("e.tif", "Latin", "Ren\u00e9e")]:
            with self.subTest(name=name):
                source = self.picture(name)
                exif(source, "-IFD0:Artist=" + artist, charset=charset)
                self.assert_same_as_written(source, "\u00a9 {artist}", "\u00a9 " + artist)
                if name.endswith(".jpg"):
                    self.assert_same_as_written(source, "\u00a9 {artist}", "\u00a9 " + artist, "--reencode")

    def test_every_variable_from_the_file_and_its_exif_with_missing(self):
        source = self.picture("IMG_0042.jpg", "300x200")
        # Stored on its side: {width} and {height} are the upright picture's.
        exif(source, "-Orientation#=6", "-Make=NIKON CORPORATION", "-Model=NIKON D850  ",
             "-DateTimeOriginal=2024:05:01 14:03:09", "-ModifyDate=2020:01:01 00:00:00", "-ExposureTime=0.004",
             "-FNumber=5.6", "-ISO=200", "-FocalLength=35", "-LensModel=24-70mm f/2.8", "-Copyright=CC BY 4.0")
        text = ("{name}|{filename}|{dir}|{index:03}|{width}x{height}\\n{date} {time} {year}|{artist}|{copyright}|"
                "{camera}|{lens}|{exposure} {aperture} {iso} {focal}|{{}}")
        written = ("IMG_0042|IMG_0042.jpg|%s|001|200x300\\n2024-05-01 14:03 2024|n/a|CC BY 4.0|NIKON D850|"
                   "24-70mm f/2.8|1/250 s f/5.6 ISO 200 35 mm|{{}}" % self.dir)
        self.assert_same_as_written(source, text, written, "--missing", "n/a", "--size", "4%")
        # Without EXIF every EXIF variable is missing, empty by default.
        bare = self.picture("bare.png", "200x100")
        self.assert_same_as_written(bare, "{name} {date}{camera}.{iso}", "bare .", "--size", "10%")

    def test_a_caption_from_exif_in_a_corner(self):
        # The picture the README shows is this test's: STAMP_ARTIFACTS/lumstamp-variables.png.
        source = self.path("DSC_1234.jpg")
        base.convert(*base.README_PICTURE, "-quality", "92", source)
        exif(source, "-Artist=Ana Lima", "-Make=SONY", "-Model=ILCE-7M3", "-DateTimeOriginal=2024:05:01 14:03:09",
             "-ExposureTime=0.004", "-FNumber=5.6", "-ISO=200", "-FocalLength=35")
        caption = ["--size", "5%", "--align", "right", "--valign", "bottom", "--x", "-12", "--y", "-10",
                   "--pivot", "origin", "--angle", "0", "--edge-size", "2", "--alpha", "230", "--edge-alpha", "160"]
        text = "\u00a9 {artist}, {date}\n{camera} \u00b7 {focal} {aperture} {exposure} {iso}"
        written = "\u00a9 Ana Lima, 2024-05-01\nSONY ILCE-7M3 \u00b7 35 mm f/5.6 1/250 s ISO 200"
        out = self.path("caption.jpg")
        status, err = base.run(["--text", text, *caption, "--reencode", source, "-o", out])
        self.assertEqual(status, 0, err)
        self.assertEqual(self.stamped(source, text, self.path("again.jpg"), *caption),
                         self.stamped(source, written, self.path("written.jpg"), *caption))
        base.save_readme_picture("lumstamp-variables.png", out)

    def test_the_index_is_the_place_in_the_whole_list_for_any_jobs_and_shard(self):
        os.mkdir(self.path("in"))
        names = ["p%d.jpg" % i for i in range(5)]
        for i, name in enumerate(names):
            self.picture(os.path.join("in", name), "160x120", ["khaki-steelblue", "white-black", "red-blue"][i % 3])
        text = "#{index:02} {name}"
        runs = {"jobs1": [["--jobs", "1"]], "jobs2": [["--jobs", "2"]],
                "shards": [["--shard", "0/2", "--jobs", "2"], ["--shard", "1/2"]],
                "shards3": [["--shard", "2/3"], ["--shard", "0/3"], ["--shard", "1/3", "-j2"]]}
        outputs = {}
        for run_name, commands in runs.items():
            out = self.path(run_name)
            os.mkdir(out)
            for more in commands:
                status, err = base.run(["--text", text, *STYLE, "-q", *more, self.path("in"), "-o", out])
                self.assertEqual(status, 0, err)
            outputs[run_name] = {}
            for name in names:
                with open(os.path.join(out, name), "rb") as f:
                    outputs[run_name][name] = f.read()
        for run_name in runs:
            self.assertEqual(outputs[run_name], outputs["jobs1"], run_name)
        for i, name in enumerate(names):
            written = "#%02d %s" % (i + 1, name[:-4])
            self.assertEqual(outputs["jobs1"][name],
                             self.stamped(self.path("in", name), written, self.path("alone.jpg")), name)

    def test_a_text_longer_than_allowed_once_filled_is_cut_with_a_note(self):
        source = self.picture("long.png", "400x100")
        exif(source, "-IFD0:Artist=" + "A" * 150)
        status, err = base.run(["--text", "{artist} {artist}", source, "-o", self.path("cut.png")])
        self.assertEqual(status, 0, err)
        self.assertIn("its text has 301 characters with its variables filled; cut to the first 200", err)
        self.assertEqual(self.stamped(source, "{artist} {artist}", self.path("cut.png")),
                         self.stamped(source, "A" * 150 + " " + "A" * 49, self.path("written.png")))

    def test_a_text_left_empty_draws_nothing_and_says_so(self):
        source = self.picture("plain.png", "80x60")
        out = self.path("plain-out.png")
        for more in ([], ["--tile", "--tile-gap", "0"]):
            with self.subTest(more=more):
                if os.path.exists(out):
                    os.remove(out)
                status, err = base.run(["--text", "{artist}{copyright}", *more, source, "-o", out])
                self.assertEqual((status, err),
                                 (0, "lumstamp: %s: its text is empty with its variables filled: nothing is drawn\n"
                                  % source))
                self.assertEqual(base.pixels(out), base.pixels(source))

    def test_a_grid_repeats_each_photos_own_text(self):
        # Two photos of one run, each with its own name and artist: the grid of each is that of its
        # text written out, on the full path and (JPEG) through --tile's whole re-encoding.
        for name, artist in (("north.png", "Ana"), ("south.jpg", "Bartholomew Oyelaran-Smith")):
            with self.subTest(name=name):
                source = self.picture(name, "360x240")
                exif(source, "-IFD0:Artist=" + artist)
                self.assert_same_as_written(source, "{artist} / {filename}", "%s / %s" % (artist, name), "--tile",
                                            "--size", "5%", "--tile-gap", "4%")

    def test_faults_of_the_text_are_usage_errors_before_any_work(self):
        source = self.picture("x.png", "40x30")
        for text, says in [("{artst}", "--text names an unknown variable {artst}; the variables are {name}, "),
                           ("a { b", "--text has a { that is not closed ({{ is a brace)"),
                           ("a } b", "--text has a } that closes nothing (}} is a brace)"),
                           ("{date:04}", "only {index} takes a width")]:
            with self.subTest(text=text):
                status, err = base.run(["--text", text, source, "-o", self.path("never.png")])
                self.assertEqual(status, 2, err)
                self.assertIn(says, err)
                self.assertFalse(os.path.exists(self.path("never.png")))


if __name__ == "__main__":
    unittest.main()
