"""The window-state file: written at a normal exit with one entry "main" of ten members, and
used at the next start (size, position, maximized). Its size is the page's: the window is taller
by the menu bar."""
import unittest

import kivo_e2e as e2e


class StateFile(unittest.TestCase):
    def test_quit_writes_the_window_and_the_next_start_restores_it(self):
        with e2e.session() as s:
            proc = s.launch()
            wid = s.wait_window()
            bar = s.wait_page_window(wid, 1200, 800)
            s.x("xdotool", "windowsize", str(wid), "1000", str(700 + bar))
            s.wait_size(wid, 1000, 700 + bar)
            s.x("xdotool", "windowmove", str(wid), "100", "150")
            e2e.wait_until(lambda: s.geometry(wid)["x"] < 300, 10, message="the window to move")
            before = s.geometry(wid)
            s.menu(wid, "Quit")
            self.assertEqual(s.wait_exit(proc), 0)
            entry = s.state_entry()
            self.assertEqual((entry["width"], entry["height"]), (1000, 700))
            self.assertEqual((entry["maximized"], entry["visible"], entry["decorated"], entry["fullscreen"]),
                             (False, True, True, False))

            # The next start puts the window where and as large as it was.
            proc = s.launch()
            wid = s.wait_window()
            s.wait_size(wid, 1000, 700 + bar)
            after = e2e.wait_until(lambda: (lambda g: g if (g["x"], g["y"]) == (before["x"], before["y"]) else None)(s.geometry(wid)),
                                   10, message=f"the window back at {before['x']},{before['y']}")
            self.assertEqual(after["map_state"], "IsViewable")
            self.assertFalse(s.is_maximized(wid))

    def test_window_maximized_at_exit_opens_maximized(self):
        with e2e.session() as s:
            proc = s.launch()
            wid = s.wait_window()
            s.x("xdotool", "windowmove", str(wid), "200", "100")
            e2e.wait_until(lambda: s.geometry(wid)["x"] < 300, 10, message="the window to move")
            s.menu(wid, "Maximize")
            e2e.wait_until(lambda: s.is_maximized(wid), 10, message="the window to be maximized")
            s.menu(wid, "Quit")
            self.assertEqual(s.wait_exit(proc), 0)
            entry = s.state_entry()
            self.assertTrue(entry["maximized"])

            proc = s.launch()
            wid = s.wait_window()
            e2e.wait_until(lambda: s.is_maximized(wid), 10, message="the window to open maximized")
            g = s.geometry(wid)
            self.assertGreater(g["width"], 1200)

if __name__ == "__main__":
    e2e.main()
