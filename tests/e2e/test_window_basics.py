"""The window "main" as a user first meets it: its title, its size with no saved state, its
minimum size, and the hub page from the embedded table."""
import unittest

import kivo_e2e as e2e


class WindowBasics(unittest.TestCase):
    def test_first_start_opens_the_hub_at_1200_by_800(self):
        with e2e.session() as s, e2e.automated(s) as app:
            self.assertFalse(s.state_file_exists())
            wid = s.wait_window()
            self.assertEqual(s.x("xdotool", "getwindowname", str(wid)).strip(), "kivo")
            # The X window is the GTK window: menu bar and web view together.
            g = s.geometry(wid)
            self.assertEqual((g["width"], g["height"]), (1200, 800))
            # The web view takes the window's full width, below the menu bar.
            view_w, view_h = app.script("return [window.innerWidth, window.innerHeight];")
            self.assertEqual(view_w, 1200)
            self.assertTrue(700 < view_h < 800, view_h)
            self.assertFalse(s.is_maximized(wid))

            app.wait_hub_ready()
            self.assertEqual(app.url(), e2e.HUB_URL)
            page = app.script("return {title: document.title, heading: document.querySelector('h1').textContent,"
                              " origin: location.origin, hotFolders: window.hubState.hotFolders,"
                              " error: window.hubState.hotFoldersError};")
            self.assertEqual(page, {"title": "kivo hub", "heading": "kivo", "origin": "kivo://localhost",
                                    "hotFolders": [], "error": None})

    def test_window_resizes_but_not_below_900_by_600(self):
        with e2e.session() as s:
            s.launch()
            wid = s.wait_window()
            s.wait_size(wid, 1200, 800)
            # A size the window may take is taken as asked ...
            s.x("xdotool", "windowsize", str(wid), "1000", "700")
            s.wait_size(wid, 1000, 700)
            # ... a smaller one stops at the minimum.
            s.x("xdotool", "windowsize", str(wid), "400", "300")
            g = e2e.wait_until(lambda: (lambda g: g if (g["width"], g["height"]) != (1000, 700) else None)(s.geometry(wid)),
                               10, message="the window to react to the resize")
            self.assertGreaterEqual(g["width"], 900)
            self.assertGreaterEqual(g["height"], 600)
            self.assertEqual((g["width"], g["height"]), (900, 600))


if __name__ == "__main__":
    e2e.main()
