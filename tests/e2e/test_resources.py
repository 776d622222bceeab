"""The resources each program carries: the "OPAL" icon group in both, the common controls
manifest in the tuning program only."""

import unittest

from harness import Session, have_program, program_path
from reference import wine_path


@unittest.skipUnless(have_program("lumpush") and have_program("lumtune") and have_program("resinfo"),
                     "the programs or resinfo.exe are not built")
class ResourcesTest(unittest.TestCase):
    def test_icon_in_both_manifest_in_lumtune_only(self):
        with Session(640, 480, name="resources") as s:
            for program, manifest in [("lumpush", "0"), ("lumtune", "1")]:
                with self.subTest(program=program):
                    lines = s.tool("resinfo", wine_path(program_path(program))).split()
                    report = " ".join(lines)
                    self.assertIn(f"manifest {manifest}", report)
                    icons = sorted(report.split("icon ")[1:])
                    self.assertEqual([i.strip() for i in icons], ["16x16 32", "32x32 32", "48x48 32"])


if __name__ == "__main__":
    unittest.main()
