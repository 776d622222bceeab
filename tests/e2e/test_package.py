"""The Windows zip: scripts/package writes it, and unpacked into a folder of its own it holds the three
programs and the two texts, and lumstamp.exe runs from there under Wine.

Environment (CMake sets it): LUMENO_BUILD the Windows build directory, LUMENO_VERSION the project's
version."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

from harness import BUILD, REPO, WINE, Session

VERSION = os.environ.get("LUMENO_VERSION", "")


class WindowsZipTest(unittest.TestCase):
    def test_unpacks_to_the_programs_and_texts_and_runs_from_there(self):
        built = subprocess.run([str(REPO / "scripts" / "package"), "zip"], capture_output=True, text=True,
                               timeout=1800, env=dict(os.environ, LUMENO_BUILD=str(BUILD)))
        self.assertEqual(built.returncode, 0, built.stderr[-3000:])
        name = f"lumeno-{VERSION}-windows-x64"
        archive = BUILD / "packages" / f"{name}.zip"
        self.assertTrue(archive.is_file(), built.stdout)

        scratch = Path(tempfile.mkdtemp(prefix="lumeno-zip-"))
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        with zipfile.ZipFile(archive) as z:
            z.extractall(scratch)
        folder = scratch / name
        self.assertEqual(sorted(p.name for p in scratch.iterdir()), [name])
        self.assertEqual(sorted(p.name for p in folder.iterdir()),
                         ["HOW-TO-USE.txt", "README.txt", "lumpush.exe", "lumstamp.exe", "lumtune.exe"])
        # The README as text, lines ended for Notepad; the how-to shows both shells' quoting.
        readme = (REPO / "README.md").read_bytes()
        self.assertEqual((folder / "README.txt").read_bytes(), readme.replace(b"\n", b"\r\n"))
        howto = (folder / "HOW-TO-USE.txt").read_text(encoding="utf-8")
        self.assertIn(f"Lumeno {VERSION}", howto)
        self.assertIn('lumstamp.exe --text "Studio Lumeno"', howto)   # cmd: double quotes
        self.assertIn(".\\lumstamp.exe --text 'Studio Lumeno'", howto)  # PowerShell: single quotes, .\\
        # The programs as built: static, importing only Windows' own DLLs.
        for program in ("lumtune.exe", "lumpush.exe", "lumstamp.exe"):
            self.assertEqual((folder / program).read_bytes(), (BUILD / "bin" / program).read_bytes(), program)

        with Session(name="package-zip") as s:
            # Run from the unpacked folder, output through files (a Wine process may hold a pipe open).
            out, err = scratch / "version.out", scratch / "version.err"
            with open(out, "wb") as stdout, open(err, "wb") as stderr:
                code = subprocess.run([WINE, "lumstamp.exe", "--version"], cwd=folder, env=s.env,
                                      stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr, timeout=120).returncode
            lines = out.read_text(encoding="utf-8", errors="replace").splitlines()
            self.assertEqual(code, 0, err.read_text(errors="replace"))
            self.assertEqual(lines[0], f"lumstamp (Lumeno) {VERSION}")
            self.assertIn("Codecs: Windows' own codecs through GDI+", lines)
            self.assertTrue(any(line.startswith("GDI+: gdiplus.dll") for line in lines), lines)


if __name__ == "__main__":
    unittest.main()
