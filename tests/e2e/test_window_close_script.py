"""window.close() in the application's own page closes the window as the window's close request
does: the window goes, the window-state file is written and the process ends with status 0."""
import unittest

import kivo_e2e as e2e


class PageClosesWindow(unittest.TestCase):
    def test_window_close_from_the_hub_ends_the_process_with_0(self):
        with e2e.session() as s:
            program, status = s.exit_recorder()
            with e2e.automated(s, binary=program) as app:
                app.wait_hub_ready()
                s.wait_window()
                self.assertFalse(s.state_file_exists())
                # After the script's answer: the window may be gone before it could be sent.
                app.script("setTimeout(() => window.close(), 0);")
                self.assertEqual(s.wait_status(status), 0)
            entry = s.state_entry()
            self.assertEqual((entry["width"], entry["height"]), (1200, 800))
            self.assertEqual((entry["maximized"], entry["visible"]), (False, True))


if __name__ == "__main__":
    e2e.main()
