"""End-to-end tests of the native lumstamp on batches: bad inputs under load, interrupted runs
continued with --skip-existing, shards, lists, directories, and outputs that do not depend on the
job count. The fixtures are made here (ImageMagick's convert and hand-built files).

Environment: LUMSTAMP names the program (CMake sets it)."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import test_lumstamp as base

LUMSTAMP = os.environ.get("LUMSTAMP", "")
SUMMARY = re.compile(r"^lumstamp: (interrupted: )?(\d+) stamped, (\d+) failed, (\d+) skipped, elapsed [0-9.]+ s\n$",
                     re.M)
# A temporary file's name: the output's, and its owner (process id, start time, host tag).
TEMP_NAME = re.compile(r"^\.(.+)\.(\d+)-(\d+)-([a-z2-7]{6})(?:-\d+)?\.tmp$")
NOBODY = 65534


def as_user():
    """Root reads any file: run as an ordinary user so that an unreadable file is one."""
    if os.geteuid() == 0:
        os.setgid(NOBODY)
        os.setuid(NOBODY)


def run(args, cwd=None, user=False):
    env = dict(os.environ)
    if user:
        # Fontconfig's cache under a home the user may write.
        env["HOME"] = env["XDG_CACHE_HOME"] = tempfile.mkdtemp(prefix="lumstamp-home-")
        os.chmod(env["HOME"], 0o777)
    try:
        proc = subprocess.run([LUMSTAMP] + list(args), cwd=cwd, capture_output=True, timeout=300, env=env,
                              preexec_fn=as_user if user else None)
    finally:
        if user:
            shutil.rmtree(env["HOME"], ignore_errors=True)
    return proc.returncode, proc.stderr.decode("utf-8", "replace")


def start_time(pid):
    """A process's start time as its temporary files carry it: field 22 of /proc/PID/stat."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[19]


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


def summary(err):
    """(stamped, failed, skipped) of the summary line, which must be the last line."""
    found = SUMMARY.search(err)
    assert found and err.endswith(found.group(0)), "no summary line at the end: %r" % err[-300:]
    return tuple(int(found.group(i)) for i in (2, 3, 4))


@unittest.skipUnless(LUMSTAMP, "LUMSTAMP must name the program")
class LumstampBatchTest(base.ScratchTestCase):
    scratch_prefix = "lumstamp-batch-"

    def photos(self, folder, count, size="320x240", every=None):
        """count pictures named 000.jpg, 001.png, ... in folder (made from four distinct ones);
        every(i) may give other bytes for picture i."""
        os.makedirs(self.path(folder), exist_ok=True)
        made = {}
        for kind, ext in enumerate(["jpg", "png", "jpg", "png"]):
            src = self.path("base-%d.%s" % (kind, ext))
            if not os.path.exists(src):
                colours = ["navy-orange", "green-white", "red-blue", "black-gold"][kind]
                base.convert("-size", size, "gradient:" + colours, "-swirl", str(40 + 30 * kind), "-depth", "8", src)
            with open(src, "rb") as f:
                made[kind] = (ext, f.read())
        names = []
        for i in range(count):
            ext, data = made[i % 4]
            name = "%03d.%s" % (i, ext)
            if every:
                replaced = every(i, data)
                if replaced is not None:
                    name, data = replaced
            with open(self.path(folder, name), "wb") as f:
                f.write(data)
            names.append(name)
        return names

    def assertNoTemporaryFiles(self, directory):
        for root, _, files in os.walk(directory):
            self.assertEqual([n for n in files if n.startswith(".")], [], root)

    def temporary_files(self, directory):
        return sorted(os.path.join(root, n) for root, _, files in os.walk(directory) for n in files
                      if TEMP_NAME.match(n))

    def wait_for_a_temporary_file(self, proc, directory):
        deadline = time.monotonic() + 120
        while not self.temporary_files(directory):
            self.assertIsNone(proc.poll(), "finished before it was seen writing")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)

    def stop_a_worker_mid_image(self, proc, out):
        """Stops (SIGSTOP) a worker of proc while its temporary file is in out: (its pid, the file's name)."""
        while True:
            self.wait_for_a_temporary_file(proc, out)
            for path in self.temporary_files(out):
                name = os.path.basename(path)
                pid = int(TEMP_NAME.match(name).group(2))
                if parent_of(pid) != proc.pid:
                    continue
                os.kill(pid, signal.SIGSTOP)
                if os.path.exists(path):
                    return pid, name
                os.kill(pid, signal.SIGCONT)  # it had finished that image meanwhile

    def stop_a_batch_mid_image(self, proc, out):
        """Stops (SIGSTOP) the whole batch in its own process group while it has temporary files in out."""
        while True:
            self.wait_for_a_temporary_file(proc, out)
            os.killpg(proc.pid, signal.SIGSTOP)
            if self.temporary_files(out):
                return
            os.killpg(proc.pid, signal.SIGCONT)

    def test_broken_files_in_a_big_batch_fail_alone(self):
        kinds = ["truncated", "not an image", "empty", "too many pixels", "cannot read"]

        def broken(i, data):
            if i % 10 != 9:
                return None
            kind = kinds[i // 10 % len(kinds)]
            name = "%03d-%s.%s" % (i, kind.replace(" ", "-"), "png" if kind == "too many pixels" else "jpg")
            if kind == "truncated":
                return name, data[:len(data) // 2]
            if kind == "not an image":
                return name, b"plain text, not a picture\n" * 10
            if kind == "empty":
                return name, b""
            if kind == "too many pixels":
                base.huge_png(self.path("huge.png"))
                with open(self.path("huge.png"), "rb") as f:
                    return name, f.read()
            return name, data  # made unreadable below

        names = self.photos("in", 200, every=broken)
        for name in names:
            os.chmod(self.path("in", name), 0 if "cannot-read" in name else 0o644)
        os.makedirs(self.path("out"))
        for folder in (self.dir, self.path("in"), self.path("out")):
            os.chmod(folder, 0o777)
        status, err = run(["--text", "Batch", "--jobs", "2", self.path("in"), "-o", self.path("out")], user=True)
        self.assertEqual(status, 1, err)
        bad = [n for n in names if "-" in n]
        self.assertEqual(len(bad), 20)
        self.assertEqual(summary(err), (180, 20, 0))
        lines = err.splitlines()[:-1]
        # One line each, in the list's order (names order), each with its own reason.
        self.assertEqual(len(lines), 20, err)
        for line, name in zip(lines, bad):
            reason = kinds[int(name[:3]) // 10 % len(kinds)]
            self.assertTrue(line.startswith("lumstamp: %s: " % self.path("in", name)), line)
            self.assertIn(reason, line)
        self.assertEqual(sorted(os.listdir(self.path("out"))), sorted(n for n in names if "-" not in n))
        self.assertNoTemporaryFiles(self.path("out"))

    def test_outputs_do_not_depend_on_the_job_count(self):
        names = self.photos("in", 12)
        with open(self.path("list.txt"), "wb") as f:
            # CR LF line ends and blank lines, as an editor on Windows writes a list.
            f.write(b"\r\n".join(os.path.join("in", n).encode() + (b"\r\n" if i % 5 == 0 else b"")
                                 for i, n in enumerate(names)) + b"\r\n")
        outputs = {}
        for jobs in ("1", "2", "5"):
            out = self.path("out-" + jobs)
            os.makedirs(out)
            status, err = run(["--text", "Same\\nbytes", "--angle", "20", "--jobs", jobs, "--from", "list.txt",
                               "-o", out], cwd=self.dir)
            self.assertEqual((status, summary(err)), (0, (12, 0, 0)), err)
            outputs[jobs] = {n: open(os.path.join(out, n), "rb").read() for n in names}
        self.assertEqual(outputs["1"], outputs["2"])
        self.assertEqual(outputs["1"], outputs["5"])

    def test_an_interrupted_batch_is_finished_by_a_second_run(self):
        for sig, to_group in ((signal.SIGINT, True), (signal.SIGTERM, False)):
            with self.subTest(signal=sig):
                folder = "in-%d" % sig
                names = self.photos(folder, 40, size="1600x1200")
                out = self.path("out-%d" % sig)
                os.makedirs(out)
                args = ["--text", "Again", "--jobs", "2", self.path(folder), "-o", out]
                with open(self.path("stderr"), "wb") as err_file:
                    proc = subprocess.Popen([LUMSTAMP] + args, stderr=err_file, start_new_session=True)
                    deadline = time.monotonic() + 120
                    while len([n for n in os.listdir(out) if not n.startswith(".")]) < 3:
                        self.assertIsNone(proc.poll(), "finished before it could be interrupted")
                        self.assertLess(time.monotonic(), deadline)
                        time.sleep(0.02)
                    # Ctrl+C reaches every process of the batch; a SIGTERM may come to the main one only.
                    if to_group:
                        os.killpg(proc.pid, sig)
                    else:
                        proc.send_signal(sig)
                    # It dies of the signal itself (a shell shows 130 or 143).
                    self.assertEqual(proc.wait(timeout=60), -sig)
                first = {n: os.stat(os.path.join(out, n)) for n in os.listdir(out)}
                self.assertNoTemporaryFiles(out)
                self.assertGreaterEqual(len(first), 3)
                self.assertLess(len(first), 40)
                with open(self.path("stderr"), "rb") as f:
                    self.assertEqual(summary(f.read().decode())[1], 0)

                status, err = run(args + ["--skip-existing"])
                self.assertEqual((status, summary(err)), (0, (40 - len(first), 0, len(first))), err)
                self.assertEqual(sorted(os.listdir(out)), sorted(names))
                for name, before in first.items():
                    after = os.stat(os.path.join(out, name))
                    self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns), name)
                # Without --skip-existing the finished ones are failures, one line each.
                status, err = run(args)
                self.assertEqual((status, summary(err)), (1, (0, 40, 0)))
                self.assertEqual(err.count(": output exists: "), 40)

    def test_ctrl_c_stops_a_shell_loop(self):
        # A loop in a shell goes on after a program that exits; it stops when one dies of SIGINT.
        for folder in ("a", "b"):
            self.photos(folder, 20, size="1600x1200")
            os.makedirs(self.path("out-" + folder))
        script = 'for f in a b; do "$0" --text Loop --jobs 2 "$f" -o "out-$f"; echo "after $f" >> log; done'
        proc = subprocess.Popen(["bash", "-c", script, LUMSTAMP], cwd=self.dir, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        deadline = time.monotonic() + 120
        while len([n for n in os.listdir(self.path("out-a")) if not n.startswith(".")]) < 2:
            self.assertIsNone(proc.poll(), "finished before it could be interrupted")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.02)
        os.killpg(proc.pid, signal.SIGINT)  # Ctrl+C: the terminal signals the whole foreground group
        self.assertEqual(proc.wait(timeout=120), -signal.SIGINT)
        self.assertFalse(os.path.exists(self.path("log")), "the loop went on")
        self.assertEqual(os.listdir(self.path("out-b")), [])
        self.assertNoTemporaryFiles(self.path("out-a"))

    def test_a_worker_killed_outright_fails_its_file_alone(self):
        names = self.photos("in", 16, size="1600x1200")
        out = self.path("out")
        os.makedirs(out)
        with open(self.path("stderr"), "wb") as err_file:
            proc = subprocess.Popen([LUMSTAMP, "--text", "Killed", "--jobs", "2", self.path("in"), "-o", out],
                                    stderr=err_file)
            pid, temp = self.stop_a_worker_mid_image(proc, out)
            os.kill(pid, signal.SIGKILL)  # as the OOM killer does
            self.assertEqual(proc.wait(timeout=120), 1)
        victim = TEMP_NAME.match(temp).group(1)
        with open(self.path("stderr"), "rb") as f:
            err = f.read().decode()
        self.assertEqual(summary(err), (15, 1, 0))
        self.assertEqual(err.splitlines()[:-1], ["lumstamp: %s: the process stamping it was killed by signal 9 (Killed)"
                                                 % self.path("in", victim)])
        # Every other output, and no temporary file: the dead worker's was removed.
        self.assertEqual(sorted(os.listdir(out)), sorted(n for n in names if n != victim))

    def test_a_batch_killed_outright_is_cleaned_up_by_the_next_run(self):
        names = self.photos("tree", 10, size="1600x1200")
        self.photos("tree/sub", 10, size="1600x1200")
        out = self.path("out")
        os.makedirs(out)
        args = ["--text", "Again", "--jobs", "2", "-r", self.path("tree"), "-o", out]
        proc = subprocess.Popen([LUMSTAMP] + args, stderr=subprocess.DEVNULL, start_new_session=True)
        self.stop_a_batch_mid_image(proc, out)
        os.killpg(proc.pid, signal.SIGKILL)  # the whole batch, workers too: no handler runs
        self.assertEqual(proc.wait(timeout=60), -signal.SIGKILL)
        left = self.temporary_files(out)
        self.assertTrue(left, "kill -9 leaves temporary files")
        # More in the subdirectory: a dead run's, a live process's (this one's) and names that only
        # look like ours. Only the dead run's may go.
        pid, started, host = TEMP_NAME.match(os.path.basename(left[0])).groups()[1:]
        os.makedirs(self.path("out", "sub"), exist_ok=True)
        dead = ".005.jpg.%s-%s-%s.tmp" % (pid, started, host)
        kept = [".keep.jpg.%d-%s-%s.tmp" % (os.getpid(), start_time(os.getpid()), host),
                ".keep.jpg.tmp", ".keep.jpg.%s-%s-%s.tmp.part" % (pid, started, host),
                ".keep.jpg.%s-0%s-%s.tmp" % (pid, started, host)]
        for name in [dead] + kept:
            with open(self.path("out", "sub", name), "wb") as f:
                f.write(b"x")

        status, err = run(args + ["--skip-existing"])
        self.assertEqual(status, 0, err)
        self.assertEqual(summary(err)[1], 0)
        self.assertEqual(sorted(n for n in os.listdir(out) if n != "sub"), sorted(names))
        self.assertEqual(sorted(os.listdir(self.path("out", "sub"))), sorted(names + kept))

    def test_two_runs_at_once_into_one_directory(self):
        names = self.photos("in", 24, size="1600x1200")
        with open(self.path("list0"), "wb") as f:
            f.write(b"\0".join(os.path.join(self.dir, "in", n).encode() for n in names) + b"\0")
        out = self.path("out")
        os.makedirs(out)
        runs = []
        for shard in ("0/2", "1/2"):
            err_file = open(self.path("stderr-" + shard[0]), "wb")
            self.addCleanup(err_file.close)
            runs.append(subprocess.Popen([LUMSTAMP, "--text", "Both", "--jobs", "2", "--from", self.path("list0"),
                                          "--null", "--shard", shard, "-o", out], stderr=err_file))
            # The second starts (and looks for temporary files of dead runs) while the first writes.
            if shard == "0/2":
                self.wait_for_a_temporary_file(runs[0], out)
        for shard, proc in zip(("0", "1"), runs):
            self.assertEqual(proc.wait(timeout=120), 0)
            with open(self.path("stderr-" + shard), "rb") as f:
                self.assertEqual(summary(f.read().decode()), (12, 0, 0))
        self.assertEqual(sorted(os.listdir(out)), sorted(names))

    def test_two_shards_stamp_each_input_once(self):
        names = self.photos("in", 25)
        with open(self.path("list0"), "wb") as f:
            f.write(b"\0".join(os.path.join(self.dir, "in", n).encode() for n in names) + b"\0")
        os.makedirs(self.path("out"))
        got = []
        for shard in ("0/2", "1/2"):
            status, err = run(["--text", "Shard", "--from", self.path("list0"), "--null", "--shard", shard, "-o",
                               self.path("out")])
            self.assertEqual(status, 0, err)
            got.append(summary(err))
            if shard == "0/2":
                self.assertEqual(sorted(os.listdir(self.path("out"))), sorted(names[0::2]))
        self.assertEqual(got, [(13, 0, 0), (12, 0, 0)])
        self.assertEqual(sorted(os.listdir(self.path("out"))), sorted(names))

    def test_a_list_on_standard_input_and_a_tree_mirrored(self):
        self.photos("tree", 2)
        self.photos("tree/a", 2)
        self.photos("tree/a/b", 1)
        os.makedirs(self.path("flat"))
        os.makedirs(self.path("mirror"))
        status, err = run(["--text", "Tree", self.path("tree"), "-o", self.path("flat")])
        self.assertEqual((status, summary(err)), (0, (2, 0, 0)))
        status, err = run(["--text", "Tree", "-r", self.path("tree"), "-o", self.path("mirror")])
        self.assertEqual((status, summary(err)), (0, (5, 0, 0)))
        found = sorted(os.path.relpath(os.path.join(r, n), self.path("mirror"))
                       for r, _, files in os.walk(self.path("mirror")) for n in files)
        self.assertEqual(found, ["000.jpg", "001.png", "a/000.jpg", "a/001.png", "a/b/000.jpg"])
        # One name a line from standard input, a missing one failing on its own line.
        os.makedirs(self.path("piped"))
        proc = subprocess.run([LUMSTAMP, "--text", "Pipe", "--from", "-", "-o", self.path("piped")],
                              input=b"tree/000.jpg\n\nmissing.jpg\ntree/a/001.png\n", cwd=self.dir,
                              capture_output=True, timeout=120)
        err = proc.stderr.decode()
        self.assertEqual((proc.returncode, summary(err)), (1, (2, 1, 0)), err)
        self.assertTrue(err.startswith("lumstamp: missing.jpg: not found\n"), err)

    def test_a_list_of_nul_separated_names_needs_null(self):
        self.photos("in", 3)
        os.makedirs(self.path("out"))
        args = ["--text", "Find", "--from", "-", "-o", self.path("out")]
        find = subprocess.run(["find", "in", "-type", "f", "-print0"], cwd=self.dir, capture_output=True, check=True)
        # Read as lines, find -print0's list would be one name holding NULs: the first image would be
        # written under the last one's name.
        proc = subprocess.run([LUMSTAMP] + args, input=find.stdout, cwd=self.dir, capture_output=True, timeout=120)
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(proc.stderr.decode().splitlines(), [
            'lumstamp: --from "-": line 1 holds a NUL byte; a list of NUL-separated names (find -print0) needs --null',
            "Try 'lumstamp --help' for more information."])
        self.assertEqual(os.listdir(self.path("out")), [])
        # A NUL further down names its line.
        proc = subprocess.run([LUMSTAMP] + args, input=b"in/000.jpg\r\nin/001.png\n\nin/002.jpg\0\n",
                              cwd=self.dir, capture_output=True, timeout=120)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("line 4 holds a NUL byte", proc.stderr.decode())
        self.assertEqual(os.listdir(self.path("out")), [])
        proc = subprocess.run([LUMSTAMP, "--null"] + args, input=find.stdout, cwd=self.dir, capture_output=True,
                              timeout=120)
        self.assertEqual((proc.returncode, summary(proc.stderr.decode())), (0, (3, 0, 0)))

    def test_an_empty_list_is_no_inputs(self):
        os.makedirs(self.path("out"))
        for given in ([], ["--from", "-"]):
            with self.subTest(given):
                proc = subprocess.run([LUMSTAMP, "--text", "None"] + given + ["-o", self.path("out")], input=b"\n\r\n",
                                      capture_output=True, timeout=120)
                lines = proc.stderr.decode().splitlines()
                self.assertEqual(proc.returncode, 2)
                self.assertTrue(lines[0].startswith("lumstamp: no input image given"), lines)
                self.assertEqual(lines[1:], ["Try 'lumstamp --help' for more information."])

    def test_the_engines_own_lines_quote_names_holding_control_characters(self):
        os.makedirs(self.path("no\nimages"))
        os.makedirs(self.path("out"))
        status, err = run(["--text", "Dir", self.path("no\nimages"), "-o", self.path("out")])
        self.assertEqual((status, summary(err)), (1, (0, 1, 0)))
        self.assertEqual(err.splitlines()[0], "lumstamp: $'%s': a directory with no images"
                         % self.path("no\\nimages"))

    def test_usage_errors_come_before_any_work(self):
        self.photos("in", 2)
        os.makedirs(self.path("out"))
        cases = [
            (["--skip-existing", "--overwrite"], "--skip-existing"),
            (["--from", "absent.txt"], "absent.txt"),
            (["--from", "in"], "--from"),
            (["--shard", "2/2"], "--shard"),
            (["--jobs", "0"], "--jobs"),
            (["--null"], "--null"),
        ]
        for extra, named in cases:
            with self.subTest(extra):
                status, err = run(["--text", "No"] + extra + ["in", "-o", "out"], cwd=self.dir)
                self.assertEqual(status, 2, err)
                self.assertIn(named, err.splitlines()[0])
                self.assertEqual(os.listdir(self.path("out")), [])
        status, err = run(["--text", "No", "in", "-o", "file.jpg"], cwd=self.dir)
        self.assertEqual(status, 2)
        self.assertIn("-o must name an existing directory", err)


if __name__ == "__main__":
    unittest.main()
