"""End-to-end tests of what lumstamp's option table makes for people and shells: --help and --version
on a standard output that fails, the manual page as man renders it, and the bash completion as bash runs it.

Environment: LUMSTAMP names the program, LUMSTAMP_DOCS the directory the build wrote lumstamp.1,
lumstamp.bash and _lumstamp into (CMake sets them)."""

import os
import re
import subprocess
import unittest

LUMSTAMP = os.environ.get("LUMSTAMP", "")
DOCS = os.environ.get("LUMSTAMP_DOCS", "")


def help_options():
    """The long options --help names, in its order."""
    text = subprocess.run([LUMSTAMP, "--help"], capture_output=True, check=True, timeout=60).stdout.decode()
    return re.findall(r"^  (?:-\w, )?(--[\w-]+)", text, re.M)


class StandardOutput(unittest.TestCase):
    def test_a_failed_write_of_help_or_version_is_status_1_with_a_message(self):
        for option in ("--help", "--version", "--he"):
            with self.subTest(option), open("/dev/full", "wb") as full:
                proc = subprocess.run([LUMSTAMP, option], stdout=full, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(proc.stderr.decode(), "lumstamp: write error: No space left on device\n")
        # Written whole, the same is a success.
        proc = subprocess.run([LUMSTAMP, "--help"], capture_output=True, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))


@unittest.skipUnless(DOCS, "LUMSTAMP_DOCS is not set")
class ManualPage(unittest.TestCase):
    def render(self):
        proc = subprocess.run(["man", "-l", "-Tutf8", os.path.join(DOCS, "lumstamp.1")], capture_output=True,
                              timeout=60, env=dict(os.environ, MANWIDTH="100", MAN_KEEP_FORMATTING="0"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return re.sub(".\b", "", proc.stdout.decode())

    def test_renders_without_warnings(self):
        proc = subprocess.run(["groff", "-man", "-ww", "-z", os.path.join(DOCS, "lumstamp.1")], capture_output=True,
                              timeout=60)
        self.assertEqual((proc.returncode, proc.stderr.decode()), (0, ""))

    def test_has_its_sections_and_every_option_of_the_help(self):
        page = self.render()
        sections = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"]
        at = [page.find("\n" + s + "\n") for s in sections]
        self.assertNotIn(-1, at, page)
        self.assertEqual(at, sorted(at))
        for option in help_options():
            self.assertRegex(page, r"(?m)^ +(-\w, )?" + re.escape(option) + r"\b", option)
        # Ranges, defaults and escapes as the help shows them.
        self.assertRegex(page, r"fill opacity, from 0 to 255 \(30\)")
        self.assertIn(r"characters; \n starts a new", page)


@unittest.skipUnless(DOCS, "LUMSTAMP_DOCS is not set")
class BashCompletion(unittest.TestCase):
    def complete(self, line, cwd=None):
        """What the completion offers for the last word of a command line (a trailing space: a new word)."""
        words = line.split(" ")
        script = ("source %s\nCOMP_WORDS=(%s)\nCOMP_CWORD=%d\n_lumstamp\nprintf '%%s\\n' \"${COMPREPLY[@]}\"\n" %
                  (os.path.join(DOCS, "lumstamp.bash"), " ".join("'%s'" % w for w in words), len(words) - 1))
        proc = subprocess.run(["bash", "--norc", "-c", script], capture_output=True, timeout=60, cwd=cwd)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return sorted(w for w in proc.stdout.decode().split("\n") if w)

    def test_completes_names_words_and_files(self):
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            for name in ("photo.jpg", "plan.txt"):
                open(os.path.join(d, name), "w").close()
            cases = [
                ("lumstamp --form", ["--format"]),
                ("lumstamp --edge-", ["--edge-alpha", "--edge-color", "--edge-size"]),
                ("lumstamp --format ", ["bmp", "jpg", "png", "tiff", "webp"]),
                ("lumstamp --format=t", ["tiff"]),
                ("lumstamp --align r", ["right"]),
                ("lumstamp --pivot ", ["center", "origin"]),
                ("lumstamp --text Hi -o p", ["photo.jpg", "plan.txt"]),
                ("lumstamp --from ph", ["photo.jpg"]),
                ("lumstamp --image ph", ["photo.jpg"]),
                ("lumstamp --image-", ["--image-alpha", "--image-gap", "--image-size"]),
                ("lumstamp --text Hi ph", ["photo.jpg"]),
                ("lumstamp --text ", []),
                ("lumstamp --alpha ", []),
            ]
            for line, offered in cases:
                with self.subTest(line):
                    self.assertEqual(self.complete(line, cwd=d), offered)
        # Every option the help names is offered.
        self.assertEqual(set(help_options()) - set(self.complete("lumstamp -")), set())

    def test_zsh_completion_names_every_option(self):
        with open(os.path.join(DOCS, "_lumstamp")) as f:
            script = f.read()
        self.assertTrue(script.startswith("#compdef lumstamp\n"))
        for option in help_options():
            self.assertRegex(script, r"'%s[=\[]" % re.escape(option), option)


if __name__ == "__main__":
    unittest.main()
