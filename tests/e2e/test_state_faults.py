"""A window-state file that is not valid is ignored at start-up and replaced at the next exit."""
import json
import unittest

import kivo_e2e as e2e


class StateFileFaults(unittest.TestCase):
    def test_invalid_state_file_is_ignored_and_replaced(self):
        cases = [
            ("not JSON", "{ this is not json"),
            ("not an object", "[1200, 800]"),
            # A usable-looking size beside missing members: the whole file is refused, so the
            # window does not take 1000 x 700 from it.
            ("entry lacks members", '{"main": {"width": 1000, "height": 700, "x": 10}}'),
            ("member of the wrong type", json.dumps({"main": {
                "width": "1000", "height": 700, "x": 5, "y": 5, "prev_x": 0, "prev_y": 0,
                "maximized": False, "visible": True, "decorated": True, "fullscreen": False}})),
            # A complete entry, but the file goes on after a NUL byte: read by its length, it is
            # not one JSON value.
            ("complete entry, then a NUL byte and text", json.dumps({"main": {
                "width": 1000, "height": 700, "x": 5, "y": 5, "prev_x": 0, "prev_y": 0,
                "maximized": False, "visible": True, "decorated": True, "fullscreen": False}}) + "\0 and more"),
        ]
        for name, text in cases:
            with self.subTest(name), e2e.session() as s:
                s.write_state_file(text)
                proc = s.launch()
                wid = s.wait_window()
                s.wait_page_window(wid, 1200, 800)
                self.assertFalse(s.is_maximized(wid))
                s.menu(wid, "Quit")
                self.assertEqual(s.wait_exit(proc), 0)
                entry = s.state_entry()
                self.assertEqual((entry["width"], entry["height"]), (1200, 800))

if __name__ == "__main__":
    e2e.main()
