"""lumstamp as it is installed: `--version` (the project's version and the libraries in use), and
`cmake --install` into a prefix, whose program stamps with the font aliases installed beside it.

Environment (CMake sets it): LUMSTAMP the build tree's program, LUMENO_VERSION the project's
version, LUMENO_NATIVE_BUILD the native build directory."""

import os
import shutil
import subprocess
import tempfile
import unittest

LUMSTAMP = os.environ.get("LUMSTAMP", "")
VERSION = os.environ.get("LUMENO_VERSION", "")
BUILD = os.environ.get("LUMENO_NATIVE_BUILD", "")
CONVERT = "/usr/bin/convert"


def output(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=120, **kwargs).stdout


def run(program, *args):
    """(exit status, stdout, stderr) of program with args."""
    proc = subprocess.run([program, *args], capture_output=True, text=True, timeout=120)
    return proc.returncode, proc.stdout, proc.stderr


def rgb(path):
    return subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True, capture_output=True,
                          timeout=60).stdout


def library_versions():
    """Each codec library's version as the system's packaging reports it: (name lumstamp shows, version)."""
    versions = [(name, output(["pkg-config", "--modversion", module]).strip())
                for name, module in (("libjpeg-turbo", "libjpeg"), ("libpng", "libpng"), ("libtiff", "libtiff-4"),
                                     ("libwebp", "libwebp"), ("Little CMS", "lcms2"))]
    # giflib has no pkg-config file in Debian 12: the upstream part of its package's version.
    gif = output(["dpkg-query", "-W", "-f=${Version}", "libgif-dev"]).split(":")[-1].split("-")[0]
    return versions + [("giflib", gif)]


class VersionTest(unittest.TestCase):
    def test_names_the_version_and_each_library_in_use(self):
        code, out, err = run(LUMSTAMP, "--version")
        self.assertEqual((code, err), (0, ""))
        lines = out.splitlines()
        self.assertEqual(lines[0], "lumstamp (Lumeno) " + VERSION)
        gdiplus = [line for line in lines if line.startswith("GDI+: ")]
        self.assertEqual(len(gdiplus), 1, out)
        self.assertRegex(gdiplus[0], r"^GDI\+: libgdiplus \(/\S+libgdiplus\.so[.\d]*\)$")
        codecs = [line for line in lines if line.startswith("Codecs: ")]
        self.assertEqual(len(codecs), 1, out)
        shown = dict(part.rsplit(" ", 1) for part in codecs[0][len("Codecs: "):].split(", "))
        self.assertEqual(shown, dict(library_versions()))


class CMakeInstallTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lumstamp-install-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.picture = os.path.join(self.dir, "in.png")
        subprocess.run([CONVERT, "-size", "320x200", "gradient:navy-orange", "-depth", "8", self.picture],
                       check=True, timeout=60)

    def install(self, prefix):
        output(["cmake", "--install", BUILD, "--prefix", prefix])

    def stamp(self, program, name, *args):
        """Stamps the picture with the default font, or args's; (exit status, stderr, output path)."""
        out = os.path.join(self.dir, name)
        code, _, err = run(program, "--text", "Lumeno", "--size", "30%", *args, self.picture, "-o", out)
        return code, err, out

    def test_puts_the_program_its_aliases_and_readme_under_the_prefix(self):
        prefix = os.path.join(self.dir, "prefix")
        self.install(prefix)
        files = sorted(os.path.relpath(os.path.join(top, name), prefix)
                       for top, _, names in os.walk(prefix) for name in names)
        for path in ("bin/lumstamp", "share/lumstamp/fonts.conf", "share/doc/lumstamp/README.md"):
            self.assertIn(path, files)
        self.assertTrue(os.access(os.path.join(prefix, "bin/lumstamp"), os.X_OK))
        with open(os.path.join(prefix, "share/doc/lumstamp/README.md"), "rb") as installed, \
                open(os.path.join(os.path.dirname(__file__), "../../README.md"), "rb") as source:
            self.assertEqual(installed.read(), source.read())

    def test_installed_program_draws_arial_black_through_the_installed_aliases(self):
        prefix = os.path.join(self.dir, "prefix")
        self.install(prefix)
        # The whole prefix moved elsewhere: the program finds its data relative to itself.
        moved = os.path.join(self.dir, "moved")
        os.rename(prefix, moved)
        program = os.path.join(moved, "bin", "lumstamp")
        code, out, err = run(program, "--version")
        self.assertEqual((code, out.splitlines()[0], err), (0, "lumstamp (Lumeno) " + VERSION, ""))

        code, err, default = self.stamp(program, "default.png")
        self.assertEqual((code, err), (0, ""))
        code, err, lato = self.stamp(program, "lato.png", "--font", "Lato Black")
        self.assertEqual((code, err), (0, ""))
        code, err, dejavu = self.stamp(program, "dejavu.png", "--font", "DejaVu Sans")
        self.assertEqual((code, err), (0, ""))
        # The default "Arial Black" is drawn as Lato Black, not as fontconfig's fallback.
        self.assertNotEqual(rgb(default), rgb(self.picture))
        self.assertEqual(rgb(default), rgb(lato))
        self.assertNotEqual(rgb(default), rgb(dejavu))

        # Without the installed aliases "Arial Black" is unknown, and the program says why.
        aliases = os.path.join(moved, "share", "lumstamp", "fonts.conf")
        os.remove(aliases)
        code, err, _ = self.stamp(program, "none.png")
        self.assertEqual(code, 2, err)
        self.assertEqual(err.splitlines()[:2], [
            "lumstamp: cannot read the font aliases " + aliases,
            'lumstamp: --font "Arial Black": no installed font family has that name'])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "none.png")))


if __name__ == "__main__":
    unittest.main()
