"""The Debian package, on this machine: scripts/package writes it, apt-get installs it, the installed
lumstamp answers --version, has its manual page and bash completion and stamps a file, and removing
the package leaves nothing of it behind. The test changes the machine (it is run as root on a test
machine) and leaves it as it found it: the package is removed, and anything apt-get installed with
it, even when a check fails.

Environment (CMake sets it): LUMENO_VERSION the project's version, LUMENO_NATIVE_BUILD the native
build directory (scripts/package builds <build>/native)."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

VERSION = os.environ.get("LUMENO_VERSION", "")
NATIVE = Path(os.environ.get("LUMENO_NATIVE_BUILD", "."))
REPO = Path(__file__).resolve().parents[2]
CONVERT = "/usr/bin/convert"
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def output(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=600, **kwargs).stdout


def installed_packages():
    return set(output(["dpkg-query", "-W", "-f=${db:Status-Abbrev} ${Package}\n"]).split("\n")) - {""}


def package_installed(name):
    return any(line.split()[-1] == name and line.startswith("ii") for line in installed_packages())


def owner(path):
    """The package holding path, or None (dpkg knows a library by the path it was unpacked to)."""
    for candidate in dict.fromkeys([path, os.path.realpath(path), path.removeprefix("/usr")]):
        found = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0].split(",")[0].strip()
    return None


def linked_packages(program):
    """The packages of the libraries program links directly (its NEEDED entries, as the loader finds them)."""
    needed = [line.split("[")[1].rstrip("]") for line in output(["readelf", "-d", program]).splitlines()
              if "(NEEDED)" in line]
    paths = {}
    for line in output(["ldd", program]).splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>":
            paths[parts[0]] = parts[2]
    return {name: owner(paths[name]) for name in needed}


def depends_names(deb):
    field = output(["dpkg-deb", "-f", deb, "Depends"])
    return {alternative.split()[0] for entry in field.split(",") for alternative in entry.split("|")}


@unittest.skipUnless(os.geteuid() == 0, "installs a package: root only")
@unittest.skipUnless(NATIVE.name == "native", "scripts/package builds <build>/native")
class DebianPackageTest(unittest.TestCase):
    def setUp(self):
        if package_installed("lumstamp"):
            self.skipTest("a lumstamp package is installed already: this test would remove it")
        self.dir = tempfile.mkdtemp(prefix="lumstamp-package-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def restore(self, before):
        """Removes the package and whatever apt-get installed with it."""
        subprocess.run(["apt-get", "purge", "-y", "-q", "lumstamp"], env=APT_ENV, capture_output=True, timeout=600)
        added = sorted({line.split()[-1] for line in installed_packages() - before if line.startswith("ii")})
        if added:
            subprocess.run(["apt-get", "purge", "-y", "-q", *added], env=APT_ENV, capture_output=True, timeout=600)

    def test_installs_works_and_uninstalls_cleanly(self):
        built = subprocess.run([str(REPO / "scripts" / "package"), "deb"], capture_output=True, text=True,
                               timeout=1800, env=dict(os.environ, LUMENO_BUILD=str(NATIVE.parent)))
        self.assertEqual(built.returncode, 0, built.stderr[-3000:])
        deb = NATIVE.parent / "packages" / f"lumstamp_{VERSION}_amd64.deb"
        self.assertTrue(deb.is_file(), built.stdout)

        # Its dependencies: the package of every library lumstamp links, and the font it draws with.
        depends = depends_names(str(deb))
        linked = linked_packages(str(NATIVE / "lumstamp"))
        self.assertNotIn(None, linked.values(), linked)
        self.assertIn("libgdiplus", linked.values())
        self.assertLessEqual(set(linked.values()) | {"fonts-lato"}, depends)

        before = installed_packages()
        self.addCleanup(self.restore, before)
        installed = subprocess.run(["apt-get", "install", "-y", "-q", str(deb)], env=APT_ENV, capture_output=True,
                                   text=True, timeout=600)
        self.assertEqual(installed.returncode, 0, installed.stdout[-2000:] + installed.stderr[-2000:])
        listed = output(["dpkg", "-L", "lumstamp"]).splitlines()
        for path in ("/usr/bin/lumstamp", "/usr/share/lumstamp/fonts.conf", "/usr/share/doc/lumstamp/README.md"):
            self.assertIn(path, listed)

        version = subprocess.run(["/usr/bin/lumstamp", "--version"], capture_output=True, text=True, timeout=60)
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertEqual(version.stdout.splitlines()[0], "lumstamp (Lumeno) " + VERSION)

        picture, stamped = os.path.join(self.dir, "in.jpg"), os.path.join(self.dir, "out.jpg")
        subprocess.run([CONVERT, "-size", "320x200", "gradient:navy-orange", picture], check=True, timeout=60)
        stamp = subprocess.run(["/usr/bin/lumstamp", "--text", "Lumeno", picture, "-o", stamped], capture_output=True,
                               text=True, timeout=60)
        self.assertEqual((stamp.returncode, stamp.stderr), (0, ""))
        self.assertNotEqual(output([CONVERT, stamped, "-format", "%#", "info:"]),
                            output([CONVERT, picture, "-format", "%#", "info:"]))

        # The manual page and the completion, as a user reaches them.
        with self.subTest("man -w lumstamp"):
            page = subprocess.run(["man", "-w", "lumstamp"], capture_output=True, text=True, timeout=60)
            self.assertEqual(page.returncode, 0, page.stderr)
            self.assertIn(page.stdout.strip(), listed)
        with self.subTest("complete -p lumstamp"):
            # An interactive bash with bash-completion enabled (Debian's /etc/bash.bashrc leaves it
            # commented out), which loads a command's completion on its first Tab as here.
            shell = subprocess.run(
                ["bash", "-ic", ". /usr/share/bash-completion/bash_completion && __load_completion lumstamp; "
                 "complete -p lumstamp"], capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
            self.assertEqual(shell.returncode, 0, shell.stderr[-2000:])
            self.assertRegex(shell.stdout, r"^complete .*lumstamp$")
            self.assertNotIn("_minimal", shell.stdout)

        removed = subprocess.run(["apt-get", "purge", "-y", "-q", "lumstamp"], env=APT_ENV, capture_output=True,
                                 text=True, timeout=600)
        self.assertEqual(removed.returncode, 0, removed.stderr[-2000:])
        self.assertFalse(package_installed("lumstamp"))
        # Every file is gone; a directory stays only where another package still has it.
        left = [path for path in listed if path != "/." and os.path.lexists(path)
                and not (os.path.isdir(path) and not os.path.islink(path) and owner(path))]
        self.assertEqual(left, [])
        self.assertFalse(os.path.lexists("/usr/share/lumstamp"))
        self.assertFalse(os.path.lexists("/usr/share/doc/lumstamp"))


if __name__ == "__main__":
    unittest.main()
