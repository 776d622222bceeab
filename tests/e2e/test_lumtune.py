"""End-to-end tests of lumtune: the real program under Wine on Xvfb, driven with real mouse and keyboard input."""
import collections
import shlex
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import reference
from harness import APP_CLASS, BUILD, FORM_CLASS, Image, Session, caption_box, have_program, program_path

TITLE = "Lumeno v1.0"
SIZE = (858, 614)

# Part of the client area that no control covers: right of the left column (which ends at x 110)
# and below the top strip (which ends at y 45), to the right and bottom edges. Most of the text
# lies in it.
FREE_LEFT, FREE_TOP = 115, 50

# The watermark's start values, as refdraw takes them. The layout rectangle is the outer window
# rectangle, so the reference canvas is the outer window size.
START = {
    "size": f"{SIZE[0]}x{SIZE[1]}",
    "font": "Arial Black",
    "style": 3,
    "text": r"Watermark Text\r\nMultiline",
    "align": reference.TEXT_ALIGN[2],
    "valign": reference.V_ALIGN[0],
    "font_size": 90,
    "angle": 0,
    "point": "0,0",
    "scale": 1,
    "fill": "FFFFFF,30",
    "edge": "808080,70",
    "edge_width": 6,
}

# Controls by their place in the client area (left, top); labels size themselves, so only the
# corner is fixed.
FONT_SIZE_BAR = (10, 25)
ANGLE_BAR = (10, 115)
ALPHA_FONT_BAR = (10, 355)
ZOOM_BAR = (10, 530)
FORM_COLOR_BOX = (155, 25)
FONT_COLOR_BOX = (15, 260)
EDGING_COLOR_BOX = (15, 310)
TEXT_ALIGN_BOX = (15, 455)
V_ALIGN_BOX = (15, 485)
FORM_COLOR_LABEL = (155, 5)
UP_DOWN = (470, 20)
DIGIT_LABEL = (510, 20)
CHECK_BOX_TEXT = "Draw Form Brush Stule"
BUTTON_TEXT = "Image Form"


def stamp_words(canvas):
    """The lumstamp arguments for the start values with the Angle bar one step on, on a canvas "WxH"."""
    return ["--text", r"Watermark Text\nMultiline", "--font", "Arial Black", "--style", "bold,italic", "--size", "90",
            "--angle", "1", "--x", "0", "--y", "0", "--scale", "1", "--edge-size", "6", "--pivot", "origin",
            "--canvas", canvas, "--color", "White", "--edge-color", "Gray", "--alpha", "30", "--edge-alpha", "70",
            "--align", "center", "--valign", "center"]


def stamp_options(canvas):
    """The same as lumtune copies them: values with a space, a backslash or a comma in double quotes."""
    return " ".join(f'"{w}"' if any(c in w for c in " \\,") else w for w in stamp_words(canvas))


def colorref(rgb):
    """A screen colour as the programs and refdraw write it: red in the low byte, in hex."""
    r, g, b = rgb
    return f"{b:02X}{g:02X}{r:02X}"


def control_at(info, corner):
    """The direct child of the main window whose top-left client corner is `corner`."""
    found = [c for c in info["children"] if c["parent"] == info["hwnd"] and tuple(c["rect"][:2]) == corner]
    assert len(found) == 1, f"expected one control at {corner}, found {found}"
    return found[0]


def free_rect(info):
    """The free part of the client area in screen coordinates (l, t, r, b)."""
    x, y, w, h = info["client"]
    return [x + FREE_LEFT, y + FREE_TOP, x + w, y + h]


def free_part(info, picture):
    """A picture of the whole window (its outer rectangle) cut to the free part."""
    ox, oy = info["client"][0] - info["rect"][0], info["client"][1] - info["rect"][1]
    w, h = info["client"][2:]
    return picture.crop(ox + FREE_LEFT, oy + FREE_TOP, w - FREE_LEFT, h - FREE_TOP)


def thumb_center(bar):
    l, t = bar["screen"][:2]
    thumb = bar["thumb"]
    return l + (thumb[0] + thumb[2]) // 2, t + (thumb[1] + thumb[3]) // 2


def marked(image, background):
    """The places where the picture is not the background: the watermark's shape."""
    return [i // 3 for i in range(0, len(image.bytes), 3) if tuple(image.bytes[i:i + 3]) != background]


def dominant_color(image):
    return collections.Counter(image.pixel(x, y) for y in range(image.height) for x in range(image.width)).most_common(1)[0][0]


@unittest.skipUnless(have_program("lumtune") and have_program("wininfo"), "lumtune.exe or wininfo.exe is not built")
class PlacementTest(unittest.TestCase):
    def test_window_is_centred_with_its_title_and_size(self):
        # The 800 x 600 screen is smaller than the window: the halved differences are negative.
        for screen, corner in [((900, 700), (21, 43)), ((800, 600), (-29, -7))]:
            with self.subTest(screen=screen), Session(*screen, name=f"lumtune-place-{screen[0]}") as s:
                self.assertEqual(s.screen_size(), screen)
                proc = s.start("lumtune")
                self.addCleanup(proc.kill)
                info = s.wait_painted(TITLE)
                self.assertTrue(s.find_window(TITLE))
                self.assertEqual(info["text"], TITLE)
                self.assertEqual(info["rect"][:2], list(corner))
                # A sizeable window no larger than the screen's maximum tracking size keeps its
                # size; a larger one is cut to that size by the system (812 x 612 on 800 x 600).
                if screen == (900, 700):
                    self.assertEqual(info["rect"][2:], [corner[0] + SIZE[0], corner[1] + SIZE[1]])
                self.assertFalse(info["iconic"] or info["zoomed"])
                self.assertTrue(s.close(TITLE))
                self.assertEqual(proc.wait(20), 0)
                s.wait_gone(TITLE)


@unittest.skipUnless(have_program("lumtune") and have_program("wininfo") and have_program("refdraw"),
                     "lumtune.exe, wininfo.exe or refdraw.exe is not built")
class TuningTest(unittest.TestCase):
    """One screen of 900 x 700 for all scenarios; each starts the program anew."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session(900, 700, name="lumtune")
        cls.session.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    # -- helpers --------------------------------------------------------------------------------

    def launch(self):
        """Starts lumtune, waits until it has painted and returns (info, the form's colour)."""
        s = self.session
        proc = s.start("lumtune")
        self.addCleanup(self.end, proc)
        info = s.wait_painted(TITLE)
        self.assertEqual(info["rect"][:2], [21, 43])
        # The free part must really be free, or controls would decide the comparisons.
        l, t, r, b = free_rect(info)
        for c in info["children"]:
            cl, ct, cr, cb = c["screen"]
            if c["visible"]:
                self.assertFalse(cl < r and l < cr and ct < b and t < cb, f"{c['class']} {c['text']!r} covers {c['screen']}")
        # An empty corner of the client area, far from text and controls, shows the form's colour.
        x, y, w, h = info["client"]
        return info, s.pixel(x + w - 3, y + h - 3)

    def end(self, proc):
        s = self.session
        if proc.poll() is None:
            s.close(TITLE)
            try:
                proc.wait(10)
            except AssertionError:
                proc.kill()
        s.wait_gone(TITLE)

    def expected(self, info, background, drawings=1, **changes):
        """The reference: the start values with `changes`, drawn `drawings` times over the
        background (a paint of the form draws once), cut to the free part."""
        picture = reference.render(self.session, repeat=drawings,
                                   **dict(START, background=colorref(background), **changes))
        return free_part(info, picture)

    def assert_picture(self, info, background, what, timeout=10, **changes):
        """Polls until the free part equals the reference; on time-out fails with where it
        differs and which number of drawings or font style, if any, it does equal."""
        s = self.session
        expected = self.expected(info, background, **changes)
        rect = free_rect(info)
        try:
            s.wait_for(lambda: s.grab(rect).bytes == expected.bytes, timeout, what=what)
            return
        except AssertionError:
            pass
        got = s.grab(rect)
        name = "".join(ch if ch.isalnum() else "-" for ch in what)
        got.save(s.artifacts / f"{name}-got.png")
        expected.save(s.artifacts / f"{name}-expected.png")
        s.screenshot(f"{name}-screen.png")
        worst, count = got.diff(expected)
        points = [(x, y) for y in range(got.height) for x in range(got.width) if got.pixel(x, y) != expected.pixel(x, y)]
        box = (min(p[0] for p in points) + FREE_LEFT, min(p[1] for p in points) + FREE_TOP,
               max(p[0] for p in points) + FREE_LEFT, max(p[1] for p in points) + FREE_TOP)
        # Text drawn over text that was not erased first would match a repeated drawing.
        repeated = [n for n in range(2, 6) if self.expected(info, background, n, **changes).bytes == got.bytes]
        # A drawing before the font's style was taken over would match another style.
        styles = [n for n in range(3) if self.expected(info, background, **dict(changes, style=n)).bytes == got.bytes]
        self.fail(f"{what}: {count} pixels differ from the reference, by up to {worst}, within client {box}; "
                  f"equal to it drawn {repeated or 'no number of'} times over the background, "
                  f"equal to it with font style {styles or 'no other'} "
                  f"(pictures in {s.artifacts})")

    def bar(self, corner):
        return control_at(self.session.wininfo(TITLE), corner)

    def focus_bar(self, corner):
        """Clicks a track bar's thumb (which leaves the position as it is) so that keys go to the bar."""
        s = self.session
        bar = self.bar(corner)
        s.click(*thumb_center(bar))
        s.wait_for(lambda: s.wininfo(TITLE)["focus"] == bar["hwnd"], 10, what="the track bar to take the focus")
        return bar

    def repaint_everything(self, info, background):
        """One step of the Angle bar and back: two repaints of the whole window, the second with
        the start values. Waits for both, so that what is seen afterwards is a fresh drawing."""
        self.focus_bar(ANGLE_BAR)
        for key, angle in [("Right", 1), ("Left", 0)]:
            self.session.key(key)
            self.assert_picture(info, background, f"angle {angle}", angle=angle)

    # -- scenarios ------------------------------------------------------------------------------

    def test_watermark_is_drawn_at_start(self):
        info, face = self.launch()
        # The controls show the start values the watermark is drawn with (the text-alignment box
        # alone shows its first entry).
        bars = [c["pos"] for c in info["children"] if c["class"] == "msctls_trackbar32"]
        self.assertEqual(bars, [90, 0, 0, 0, 6, 30, 70, 100])
        lists = [c["selected_text"] for c in info["children"] if c["class"] == "ComboBox"]
        self.assertEqual(lists[1:], ["White", "Gray", "taLeft", "vaCenter"])
        expected = self.expected(info, face)
        # The reference holds text in the free part; otherwise the comparison would prove nothing.
        self.assertGreater(expected.width * expected.height - expected.count(face), 10000)
        self.assert_picture(info, face, "start", timeout=0)

    def test_font_size_follows_a_thumb_drag(self):
        s = self.session
        info, face = self.launch()
        x, y = thumb_center(self.bar(FONT_SIZE_BAR))
        s.mouse_down(x, y)
        for step in range(1, 7):
            s.move(x - 5 * step, y)
        s.mouse_up(x - 30, y)
        position = s.wait_for(lambda: (lambda p: p if p != 90 else None)(self.bar(FONT_SIZE_BAR)["pos"]), 10,
                              what="the FontSize bar to move")
        self.assertTrue(20 <= position < 90, position)
        self.assert_picture(info, face, f"font size {position}", font_size=position)

    def test_angle_follows_the_keyboard(self):
        s = self.session
        info, face = self.launch()
        self.focus_bar(ANGLE_BAR)
        for keys, position in [(["Right"] * 5, 5), (["End"], 360), (["Home"], 0), (["Right"], 1)]:
            with self.subTest(keys=keys):
                s.key(*keys)
                s.wait_for(lambda: self.bar(ANGLE_BAR)["pos"] == position, 10, what=f"the Angle bar at {position}")
                self.assert_picture(info, face, f"angle {position}", angle=position)

    def test_zoom_to_zero_leaves_only_the_background_and_200_doubles(self):
        s = self.session
        info, face = self.launch()
        rect = free_rect(info)
        blank = (rect[2] - rect[0]) * (rect[3] - rect[1])
        self.assertLess(s.grab(rect).count(face), blank)
        self.focus_bar(ZOOM_BAR)
        s.key("Home")
        s.wait_for(lambda: self.bar(ZOOM_BAR)["pos"] == 0, 10, what="the Zoom bar at 0")
        s.wait_for(lambda: s.grab(rect).count(face) == blank, 10, what="the text to vanish at zoom 0")
        # At 200 the text, its outline and its offset are all doubled.
        s.key("End")
        s.wait_for(lambda: self.bar(ZOOM_BAR)["pos"] == 200, 10, what="the Zoom bar at 200")
        self.assert_picture(info, face, "zoom 200", scale=2)

    def test_form_colour_chosen_with_the_keyboard(self):
        s = self.session
        info, face = self.launch()
        s.click(*free_rect(info)[:2])  # an empty spot: the window takes the keyboard
        s.key("Tab")
        box = control_at(info, FORM_COLOR_BOX)
        s.wait_for(lambda: s.wininfo(TITLE)["focus"] == box["hwnd"], 10, what="the form colour box to take the focus")
        x, y, w, h = info["client"]
        # "Default" (0x20000000) and "None" (0x1FFFFFFF) are 24-bit colours: black and white.
        for keys, name, color in [(["Home"], "Black", (0, 0, 0)), (["Down"], "Maroon", (0x80, 0, 0)),
                                  (["Down"] * 28, "Default", (0, 0, 0)), (["Down"] * 11, "None", (0xFF, 0xFF, 0xFF))]:
            with self.subTest(colour=name):
                s.key(*keys)
                s.wait_for(lambda: control_at(s.wininfo(TITLE), FORM_COLOR_BOX)["selected_text"] == name, 10,
                           what=f"{name} to be selected")
                self.assert_picture(info, color, f"form colour {name}")
                self.assertEqual(s.pixel(x + w - 3, y + h - 3), color)
        # After a repaint of everything the controls still show their own colour.
        self.repaint_everything(info, (0xFF, 0xFF, 0xFF))
        now = s.wininfo(TITLE)
        for control in (control_at(now, FORM_COLOR_LABEL), control_at(now, ZOOM_BAR), s.child(now, text=CHECK_BOX_TEXT)):
            with self.subTest(control=control["class"]):
                self.assertEqual(dominant_color(s.grab(control["screen"])), face)

    def test_check_box_changes_nothing_in_the_picture(self):
        s = self.session
        info, face = self.launch()
        for state in (1, 0):
            with self.subTest(checked=state):
                s.click_center(s.child(s.wininfo(TITLE), text=CHECK_BOX_TEXT))
                s.wait_for(lambda: s.child(s.wininfo(TITLE), text=CHECK_BOX_TEXT)["check"] == state, 10,
                           what=f"the check box to be {state}")
                self.repaint_everything(info, face)

    def test_up_down_counts_without_touching_the_picture(self):
        s = self.session
        info, _ = self.launch()
        rect = free_rect(info)
        before = s.grab(rect)
        self.assertEqual(control_at(info, DIGIT_LABEL)["text"], "47")
        self.assertEqual(control_at(info, UP_DOWN)["pos"], 47)
        l, t, r, b = control_at(info, UP_DOWN)["screen"]
        s.click((l + r) // 2, t + (b - t) // 4)
        s.wait_for(lambda: control_at(s.wininfo(TITLE), DIGIT_LABEL)["text"] == "48", 10, what='the label to read "48"')
        self.assertEqual(control_at(s.wininfo(TITLE), UP_DOWN)["pos"], 48)
        self.assertEqual(s.wait_stable(rect).diff(before), (0, 0))

    def test_image_form_opens_the_open_dialog(self):
        s = self.session
        info, _ = self.launch()
        rect = free_rect(info)
        before = s.grab(rect)
        s.click_center(s.child(info, text=BUTTON_TEXT))
        dialog = s.wait_painted("Open Dialog")
        self.assertEqual(dialog["owner"]["hwnd"], info["hwnd"])
        self.assertFalse(s.wininfo(TITLE)["enabled"])  # modal
        self.assertEqual(s.child(dialog, id=0x47C)["text"], "nul")  # the file name box
        self.assertEqual(s.child(dialog, id=0x470)["items"], ["jpg"])  # the file types
        s.key("Escape")
        s.wait_gone("Open Dialog")
        self.assertTrue(s.wininfo(TITLE)["enabled"])
        self.assertEqual(s.wait_stable(rect).diff(before), (0, 0))

    def test_tab_visits_the_tab_stops_in_order(self):
        s = self.session
        info, _ = self.launch()
        order = [control_at(info, c)["hwnd"] for c in
                 (FORM_COLOR_BOX, FONT_COLOR_BOX, EDGING_COLOR_BOX, TEXT_ALIGN_BOX, V_ALIGN_BOX)]
        order += [s.child(info, text=CHECK_BOX_TEXT)["hwnd"], s.child(info, text=BUTTON_TEXT)["hwnd"]]
        form_color, font_color, edging_color, text_align, v_align, _, button = order
        # (where the focus starts: the form, a track bar clicked, or None for where the row before
        # ended; the key; the stops it reaches press after press). From the form itself the first Tab
        # reaches the first stop; then round once and on to the second stop, and back with Shift+Tab.
        # Track bars are no tab stops: from one, the next or previous stop after it in creation order.
        rows = [("form", "Tab", order + order[:2]),
                (None, "shift+Tab", [order[0]] + order[:0:-1]),
                (ALPHA_FONT_BAR, "Tab", [text_align, v_align]),
                (ALPHA_FONT_BAR, "shift+Tab", [edging_color, font_color]),
                (ZOOM_BAR, "Tab", [form_color]),  # the last control: round to the first stop
                (FONT_SIZE_BAR, "shift+Tab", [button])]  # the first control: round to the last stop
        for start, key, stops in rows:
            if start == "form":
                s.click(*free_rect(info)[:2])  # an empty spot: the window takes the keyboard
            elif start:
                self.focus_bar(start)
            for n, hwnd in enumerate(stops):
                with self.subTest(start=start, key=key, step=n):
                    s.key(key)
                    s.wait_for(lambda: s.wininfo(TITLE)["focus"] == hwnd, 10, what=f"{key} to reach the next stop")

    def test_ctrl_c_copies_the_lumstamp_options(self):
        s = self.session
        info, face = self.launch()
        self.focus_bar(ANGLE_BAR)
        s.key("Right")
        s.wait_for(lambda: self.bar(ANGLE_BAR)["pos"] == 1, 10, what="the Angle bar at 1")
        # (where the keyboard focus is, maximised): the canvas is the window's outer size when copying.
        for focus, maximised in [("the Angle bar", False), ("the form", True)]:
            with self.subTest(focus=focus, maximised=maximised):
                if maximised:
                    s.click(*caption_box(info, 1))
                    s.wait_for(lambda: s.wininfo(TITLE, FORM_CLASS)["zoomed"], 10, what="the window to maximise")
                    s.click(*free_rect(s.wininfo(TITLE, FORM_CLASS))[:2])  # an empty spot: the form takes the keyboard
                l, t, r, b = s.wininfo(TITLE, FORM_CLASS)["rect"]
                canvas = f"{r - l}x{b - t}"
                if not maximised:
                    self.assertEqual(canvas, f"{SIZE[0]}x{SIZE[1]}")
                text = stamp_options(canvas)
                s.key("ctrl+c")
                s.wait_for(lambda: s.clipboard() == text, 10, what="the options on the clipboard")
                # Pasted into bash, the text gives lumstamp these arguments.
                words = subprocess.run(["bash", "-c", "printf '%s\\0' " + text], capture_output=True, check=True,
                                       timeout=10).stdout.decode().split("\0")[:-1]
                self.assertEqual(words, stamp_words(canvas))
                if not maximised:
                    self.assert_pasted_options_stamp_the_preview(info, face, text)

    def assert_pasted_options_stamp_the_preview(self, info, face, options):
        """Pasted into cmd, the options make lumstamp.exe stamp a plain picture of the window's size in
        the form's colour exactly as the window shows it (same GDI+, same calls); pasted into bash,
        they make the native lumstamp stamp it too."""
        s = self.session
        work = Path(tempfile.mkdtemp(prefix="lumtune-stamp-"))
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        plain = work / "plain.png"
        subprocess.run(["/usr/bin/convert", "-size", f"{SIZE[0]}x{SIZE[1]}", "xc:rgb({},{},{})".format(*face),
                        f"PNG24:{plain}"], check=True, timeout=60)
        batch = work / "stamp.bat"
        batch.write_text(f'@"{reference.wine_path(program_path("lumstamp"))}" {options} '
                         f'"{reference.wine_path(plain)}" -o "{reference.wine_path(work / "wine.png")}"\r\n')
        result = s.tool_run("cmd.exe", "/c", reference.wine_path(batch), timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        stamped = Image.load(work / "wine.png")
        got, shown = free_part(info, stamped), s.grab(free_rect(info))
        # The same pixels are drawn; their colours may differ by one step, as Wine blends into a
        # window through GDI and into a bitmap directly, each rounding its own way.
        self.assertEqual(marked(got, face), marked(shown, face), "lumstamp.exe draws other pixels than the preview")
        self.assertLessEqual(got.diff(shown)[0], 1)

        native = program_path(str(BUILD / "native" / "lumstamp"))
        if not native.is_file():
            self.skipTest("the native lumstamp is not built")
        result = subprocess.run(["bash", "-c", " ".join([shlex.quote(str(native)), options, shlex.quote(str(plain)), "-o",
                                                           shlex.quote(str(work / "native.png"))])],
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Every line is drawn natively: more of the picture changes than under Wine, which draws the first.
        changed = stamped.width * stamped.height - Image.load(work / "native.png").count(face)
        self.assertGreater(changed, stamped.width * stamped.height - stamped.count(face))

    def minimised(self):
        """Waits until the program is minimised: the application window (the taskbar button) minimised,
        the main window gone from the desktop."""
        s = self.session
        app = s.wait_for(lambda: (lambda i: i if i["iconic"] else None)(s.wininfo(TITLE, APP_CLASS)), 10,
                         what="the program to minimise")
        self.assertFalse(s.wininfo(TITLE, FORM_CLASS)["visible"])
        return app

    def test_minimise_and_restore_keep_place_size_picture_and_focus(self):
        s = self.session
        self.launch()
        bar = self.focus_bar(ALPHA_FONT_BAR)
        # (shown maximised, how the program is minimised, how the taskbar brings it back)
        for maximised, minimise, restore in [(False, "box", "restore"), (True, "taskbar", "activate")]:
            with self.subTest(maximised=maximised, minimise=minimise, restore=restore):
                shown = s.wininfo(TITLE, FORM_CLASS)
                if shown["zoomed"] != maximised:
                    s.click(*caption_box(shown, 1))
                    s.wait_for(lambda: s.wininfo(TITLE, FORM_CLASS)["zoomed"] == maximised, 10,
                               what="the window to change between maximised and normal")
                    shown = s.wait_painted(TITLE)
                picture = s.wait_stable(shown["rect"])
                if minimise == "box":
                    s.click(*caption_box(shown, 2))
                else:
                    s.taskbar("minimise")
                app = self.minimised()
                # Nothing of the window is left on the screen above the taskbar button's stand-in.
                l, t, r, b = shown["rect"]
                empty = s.grab([l, t, r, min(b, app["rect"][1])])
                self.assertEqual(empty.count(empty.pixel(0, 0)), empty.width * empty.height, "a trace of the window is left")
                s.taskbar(restore)
                now = s.wait_painted(TITLE)
                self.assertEqual((now["class"], now["rect"], now["zoomed"]), (FORM_CLASS, shown["rect"], maximised))
                self.assertEqual((now["active"], now["focus"]), (now["hwnd"], bar["hwnd"]))
                self.assertFalse(s.wininfo(TITLE, APP_CLASS)["iconic"])
                self.assertEqual(s.wait_stable(shown["rect"]).diff(picture), (0, 0))

    def test_focus_comes_back_after_switching_to_another_program(self):
        s = self.session
        info, _ = self.launch()
        bar = self.focus_bar(ANGLE_BAR)
        # The stand-in program opens at the top-left corner, over part of this window.
        other = s.start("rigwin")
        self.addCleanup(other.kill)
        rig = s.wait_for(lambda: (lambda i: i if i and i["visible"] else None)(s.wininfo(TITLE, "LumenoRig")), 30,
                         what="the other program's window")
        s.click(rig["rect"][0] + 100, caption_box(rig, 0)[1])
        s.wait_for(lambda: s.wininfo(TITLE, FORM_CLASS)["active"] == 0, 10, what="the other program to take over")
        # Back with a click on this window's caption, right of the other window.
        x, y = caption_box(info, 2)
        s.click((rig["rect"][2] + x) // 2, y)
        s.wait_for(lambda: s.wininfo(TITLE, FORM_CLASS)["active"] == info["hwnd"], 10, what="this window to be active again")
        self.assertEqual(s.wininfo(TITLE, FORM_CLASS)["focus"], bar["hwnd"])


if __name__ == "__main__":
    unittest.main()
