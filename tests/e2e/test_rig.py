"""Self-test of the e2e harness and the helper tools, driving the stand-in window tools/rigwin.exe."""
import unittest

from harness import Session, have_program

TITLE = "Lumeno v1.0"


@unittest.skipUnless(have_program("rigwin"), "rigwin.exe is not built")
class RigTest(unittest.TestCase):
    def test_window_controls_input_and_exit_code(self):
        with Session(800, 600, name="rig-window") as s:
            self.assertEqual(s.screen_size(), (800, 600))
            proc = s.start("rigwin", "/code", "7")
            info = s.wait_painted(TITLE)
            # The visible main window wins over the hidden owner window with the same caption.
            self.assertEqual(info["class"], "LumenoRig")
            self.assertEqual(info["owner"]["class"], "LumenoRigApp")
            self.assertFalse(info["owner"]["visible"])
            self.assertEqual(info["rect"], [0, 0, 640, 480])

            combo = s.child(info, cls="ComboBox")
            self.assertEqual((combo["selected"], combo["selected_text"]), (1, "Center"))
            self.assertEqual(combo["items"], ["Left", "Center", "Right"])
            track = s.child(info, cls="msctls_trackbar32")
            self.assertEqual((track["pos"], track["min"], track["max"]), (30, 0, 100))
            updown = s.child(info, cls="msctls_updown32")
            self.assertEqual((updown["pos"], updown["min"], updown["max"]), (3, 0, 10))
            self.assertEqual(s.child(info, text="Check")["check"], 1)

            # A click on "Push" flips the colour box: its picture changes and becomes uniform again.
            box = s.child(info, id=2)
            before = s.grab(box["screen"])
            s.click_center(s.child(info, text="Push"))
            after = s.wait_for(lambda: (lambda img: img if img.bytes != before.bytes else None)(s.grab(box["screen"])),
                               10, what="the colour box to change")
            after = s.wait_stable(box["screen"])
            self.assertEqual(after.count(after.pixel(0, 0)), after.width * after.height)
            self.assertNotEqual(after.pixel(0, 0), before.pixel(0, 0))

            # Dragging the thumb to the right end of the channel moves the track bar to its maximum.
            left, top = track["screen"][:2]
            thumb, channel = track["thumb"], track["channel"]
            y = top + (thumb[1] + thumb[3]) // 2
            s.drag(left + (thumb[0] + thumb[2]) // 2, y, left + channel[2] + 20, y)
            s.wait_for(lambda: s.child(s.wininfo(TITLE), cls="msctls_trackbar32")["pos"] == 100, 10,
                       what="the track bar to reach 100")

            # Tab moves the keyboard focus to the next control in tab order.
            focus = s.wininfo(TITLE)["focus"]
            s.key("Tab")
            s.wait_for(lambda: s.wininfo(TITLE)["focus"] not in (focus, 0), 10, what="the focus to move")

            shot = s.screenshot("rig.png")
            self.assertTrue(shot.is_file())
            self.assertTrue(s.close(TITLE))
            self.assertEqual(proc.wait(20), 7)
            s.wait_gone(TITLE)

    def test_message_box(self):
        with Session(1024, 768, name="rig-msgbox") as s:
            proc = s.start("rigwin", "/ih")
            box = s.wait_painted("Ulmora Info")
            self.assertEqual(box["class"], "#32770")
            self.assertEqual(s.msgbox_text("Ulmora Info"), "Сделано в Ulmora.")
            self.assertFalse(s.find_window(TITLE))
            s.click_center(s.child(box, text="OK"))
            self.assertEqual(proc.wait(20), 0)

    def test_closing_a_missing_window_reports_it(self):
        with Session(640, 480, name="rig-missing") as s:
            self.assertFalse(s.close("No such window"))
            self.assertIsNone(s.wininfo("No such window"))
            self.assertIsNone(s.msgbox_text("No such box"))


if __name__ == "__main__":
    unittest.main()
