"""How the process ends: every normal way out (the File menu's Close Window, its Ctrl+W, the
window manager's close, the kivo menu's Quit) ends with status 0 and writes the window-state
file; a setup hook that fails ends with status 101 and says why."""
import json
import unittest

import kivo_e2e as e2e


def close_by_menu(s, wid):
    s.menu(wid, "Close Window")


def close_by_shortcut(s, wid):
    s.activate(wid)
    s.keys("ctrl+w")


def close_by_window_manager(s, wid):
    # openbox's own binding: it sends the window WM_DELETE_WINDOW.
    s.activate(wid)
    s.keys("alt+F4")


def quit_by_menu(s, wid):
    s.menu(wid, "Quit")


class ExitStatuses(unittest.TestCase):
    def test_normal_exits_end_with_0_and_write_the_state_file(self):
        for how, act in [("File > Close Window", close_by_menu), ("Ctrl+W", close_by_shortcut),
                         ("window manager close", close_by_window_manager), ("kivo > Quit", quit_by_menu)]:
            with self.subTest(how), e2e.session() as s:
                proc = s.launch()
                wid = s.wait_window()
                self.assertFalse(s.state_file_exists())
                act(s, wid)
                self.assertEqual(s.wait_exit(proc), 0, s.output_of(proc))
                state = json.loads(s.read_state_file())
                self.assertEqual(list(state), ["main"])
                self.assertEqual((state["main"]["width"], state["main"]["height"]), (1200, 800))

    def test_failing_setup_hook_ends_with_101_and_its_message(self):
        with e2e.session() as s:
            proc = s.launch(binary=e2e.helper("kivo_failing_setup"))
            self.assertEqual(s.wait_exit(proc), 101)
            out = s.output_of(proc)
            self.assertIn("Failed to setup app: the menu could not be built\n", out)
            # Start-up failed: not a normal exit, so no window state is kept.
            self.assertFalse(s.state_file_exists())


if __name__ == "__main__":
    e2e.main()
