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
            # The page gets the configured size; the X window is the GTK window, which adds the
            # menu bar above it.
            view_w, view_h = app.script("return [window.innerWidth, window.innerHeight];")
            self.assertEqual((view_w, view_h), (1200, 800))
            s.wait_page_window(wid, 1200, 800)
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
            bar = s.wait_page_window(wid, 1200, 800)
            # A size the window may take is taken as asked ...
            s.x("xdotool", "windowsize", str(wid), "1000", "700")
            s.wait_size(wid, 1000, 700)
            # ... a smaller one stops at the minimum, which is the page's: the menu bar comes on top.
            s.x("xdotool", "windowsize", str(wid), "400", "300")
            g = e2e.wait_until(lambda: (lambda g: g if (g["width"], g["height"]) != (1000, 700) else None)(s.geometry(wid)),
                               10, message="the window to react to the resize")
            self.assertGreaterEqual(g["width"], 900)
            self.assertGreaterEqual(g["height"], 600)
            self.assertEqual((g["width"], g["height"]), (900, 600 + bar))


if __name__ == "__main__":
    e2e.main()
