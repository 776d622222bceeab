"""End-to-end tests of lumpush: the real program under Wine on Xvfb, driven with real mouse and keyboard input."""
import unittest

import reference
from harness import APP_CLASS, FORM_CLASS, Session, caption_box, have_program, program_path, wait_for

TITLE = "Lumeno v1.0"
PICTURE_GREEN = (0xC0, 0xDC, 0xC0)
WINDOW_BLUE = (166, 202, 240)


def picture_rect(info):
    """Screen rectangle of the paint box: its rect in the client area plus the client origin."""
    box = paint_box(info)
    x, y = info["client"][:2]
    l, t, r, b = box["rect"]
    return [x + l, y + t, x + r, y + b]


def paint_box(info):
    others = [c for c in info["children"] if c["text"] != "Push"]
    assert len(others) == 1, f"expected one paint box beside the button, found {others}"
    return others[0]


@unittest.skipUnless(have_program("lumpush") and have_program("refdraw"), "lumpush.exe or refdraw.exe is not built")
class LumpushTest(unittest.TestCase):
    def launch(self, s):
        proc = s.start("lumpush")
        self.addCleanup(proc.kill)
        return proc, s.wait_painted(TITLE)

    def press(self, s, info):
        """Clicks "Push" and waits until the picture on screen has changed and settled."""
        rect = picture_rect(info)
        before = s.grab(rect).bytes
        s.click_center(s.child(info, text="Push"))
        # Off the button again: xdotool's synchronous move waits in vain when the pointer is already there.
        s.move(*picture_rect(info)[:2])
        s.wait_for(lambda: s.grab(rect).bytes != before, 10, what="the picture to repaint after a press")
        return s.wait_stable(rect)

    def assert_picture(self, s, got, expected, what):
        if got.bytes == expected.bytes:
            return
        name = what.replace(" ", "-")
        got.save(s.artifacts / f"{name}-got.png")
        expected.save(s.artifacts / f"{name}-expected.png")
        worst, count = got.diff(expected)
        self.fail(f"{what}: {count} pixels differ from the reference, by up to {worst} (pictures in {s.artifacts})")

    def wait_picture(self, s, info, expected, what, timeout=10):
        """Polls until the picture equals `expected`; on time-out fails with the last difference."""
        rect = picture_rect(info)
        try:
            wait_for(lambda: s.grab(rect).bytes == expected.bytes, timeout, what=what)
        except AssertionError:
            self.assert_picture(s, s.grab(rect), expected, what)

    def test_start_shows_window_button_and_even_picture(self):
        with Session(1024, 768, name="lumpush-start") as s:
            proc, info = self.launch(s)
            self.assertEqual(info["rect"], [0, 0, 939, 562])
            self.assertFalse(info["iconic"])
            direct = [c for c in info["children"] if c["parent"] == info["hwnd"]]
            self.assertEqual(len(direct), 2)
            push = s.child(info, text="Push", cls="Button")
            self.assertEqual(push["rect"], [35, 230, 90, 250])
            self.assertEqual(paint_box(info)["rect"], [435, 35, 885, 435])
            picture = s.grab(picture_rect(info))
            self.assertEqual((picture.width, picture.height), (450, 400))
            self.assertEqual(picture.count(PICTURE_GREEN), 450 * 400)
            # Client area between the button and the picture: the window's own background.
            x, y = info["client"][:2]
            self.assertEqual(s.pixel(x + 200, y + 100), WINDOW_BLUE)
            self.assertTrue(s.close(TITLE))
            self.assertEqual(proc.wait(20), 0)

    def test_presses_draw_the_reference_picture(self):
        with Session(1024, 768, name="lumpush-press") as s:
            _, info = self.launch(s)
            presses = 0
            for checkpoint in (1, 2, 10):
                while presses < checkpoint:
                    picture = self.press(s, info)
                    presses += 1
                self.assert_picture(s, picture, reference.render(s, repeat=checkpoint), f"after {checkpoint} presses")

    def test_covering_and_restoring_only_repaints(self):
        def cover_with_another_window(s, info):
            # A second lumpush opens at the same place, on top, with an unpainted picture.
            other = s.start("lumpush")
            self.addCleanup(other.kill)
            s.wait_for(lambda: s.grab(picture_rect(info)).count(PICTURE_GREEN) == 450 * 400, 30,
                       what="a second window to cover the picture")
            s.click(*caption_box(info, 0))
            self.assertEqual(other.wait(20), 0)

        def minimise_and_restore(s, info):
            # The minimise box minimises the program: the main window leaves the desktop, and the
            # application window, which carries the taskbar button, shows as minimised.
            s.click(*caption_box(info, 2))
            s.wait_for(lambda: s.wininfo(TITLE, APP_CLASS)["iconic"], 10, what="the program to minimise")
            self.assertFalse(s.wininfo(TITLE, FORM_CLASS)["visible"])
            empty = s.grab(info["rect"])
            self.assertEqual(empty.count(empty.pixel(0, 0)), empty.width * empty.height, "a trace of the window is left")
            s.taskbar("restore")
            shown = s.wait_painted(TITLE)
            self.assertEqual((shown["class"], shown["iconic"]), (FORM_CLASS, False))
            self.assertFalse(s.wininfo(TITLE, APP_CLASS)["iconic"])
            # The button pressed last has the keyboard focus again.
            self.assertEqual(shown["focus"], s.child(shown, text="Push")["hwnd"])

        with Session(1024, 768, name="lumpush-cover") as s:
            _, info = self.launch(s)
            once = reference.render(s, repeat=1)
            self.assert_picture(s, self.press(s, info), once, "after one press")
            for way in (cover_with_another_window, minimise_and_restore):
                with self.subTest(way.__name__):
                    way(s, info)
                    self.assertEqual(s.wininfo(TITLE)["rect"], info["rect"])
                    # The same picture, not drawn again: a second drawing would show denser text.
                    self.wait_picture(s, info, once, f"after {way.__name__}")

    def test_taskbar_close_ends_the_program_minimised_or_not(self):
        with Session(1024, 768, name="lumpush-taskbar-close") as s:
            for minimised in (False, True):
                with self.subTest(minimised=minimised):
                    proc, _ = self.launch(s)
                    if minimised:
                        s.taskbar("minimise")
                        s.wait_for(lambda: s.wininfo(TITLE, APP_CLASS)["iconic"], 10, what="the program to minimise")
                        self.assertFalse(s.wininfo(TITLE, FORM_CLASS)["visible"])
                    s.taskbar("close")
                    self.assertEqual(proc.wait(20), 0)
                    self.assertIsNone(s.wininfo(TITLE))

    def test_info_switch(self):
        # The command line after the program's name as typed in a console (cmd passes the quotes on,
        # which Wine's own argument passing would escape), and how the info box is answered
        # (None: no box, the program starts normally).
        cases = [("/ih", "Return"), ('"/ih"', "OK"), ("/IH", None), ("-ih", None), ("/ih2", None), ("x /ih", None)]
        with Session(1024, 768, name="lumpush-switch") as s:
            for n, (tail, answer) in enumerate(cases):
                with self.subTest(command_line=tail):
                    script = s.artifacts / f"run-{n}.bat"
                    script.write_bytes(f'@"{reference.wine_path(program_path("lumpush"))}" {tail}\r\n'.encode())
                    # In a batch file cmd waits for the program and ends with its exit code.
                    proc = s.start(str(s.prefix / "drive_c/windows/system32/cmd.exe"), "/c", reference.wine_path(script))
                    self.addCleanup(proc.kill)
                    if answer:
                        box = s.wait_painted("Ulmora Info")
                        self.assertIsNone(box["owner"])
                        self.assertEqual(s.msgbox_text("Ulmora Info"), "Сделано в Ulmora.")
                        self.assertIsNone(s.wininfo(TITLE))
                        if answer == "OK":
                            s.click_center(s.child(box, text="OK"))
                        else:
                            s.key(answer)
                    else:
                        self.assertEqual(s.wait_painted(TITLE)["rect"], [0, 0, 939, 562])
                        self.assertTrue(s.close(TITLE))
                    self.assertEqual(proc.wait(20), 0)
                    self.assertIsNone(s.wininfo(TITLE))

    def test_close_box_ends_the_program(self):
        with Session(1024, 768, name="lumpush-close") as s:
            proc, info = self.launch(s)
            s.click(*caption_box(info, 0))
            self.assertEqual(proc.wait(20), 0)
            s.wait_gone(TITLE)
            self.assertIsNone(s.wininfo(TITLE))

    def test_log_off_ends_the_program_at_once(self):
        WM_ENDSESSION = 0x0016
        with Session(1024, 768, name="lumpush-endsession") as s:
            proc, info = self.launch(s)
            # wParam 0: the session goes on, and so does the program.
            s.tool_run("sendmsg", "LumenoForm", TITLE, str(WM_ENDSESSION), "0", "0")
            self.assertIsNone(proc.poll())
            self.assertIsNotNone(s.wininfo(TITLE))
            s.tool_run("sendmsg", "LumenoForm", TITLE, str(WM_ENDSESSION), "1", "0")
            self.assertEqual(proc.wait(20), 0)
            s.wait_gone(TITLE)


if __name__ == "__main__":
    unittest.main()
