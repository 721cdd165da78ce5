"""A page element's requestFullscreen() gets the whole screen: the menu bar goes while the
element is fullscreen and comes back after, and the window-state file keeps the window as it
was, also when the window is closed while the element holds the screen."""
import unittest

import kivo_e2e as e2e

SCREEN = (1600, 1000)

# A button that asks for its own element to go fullscreen when clicked (the engine grants it only
# to a user's gesture).
MAKE_BUTTON = """
const b = document.createElement("button");
b.id = "e2e-fullscreen";
b.textContent = "Full screen";
b.style.cssText = "position: fixed; left: 10px; top: 10px; width: 200px; height: 50px; z-index: 2147483647";
b.onclick = () => { document.documentElement.requestFullscreen().catch(e => { window.__e2eFullscreenError = String(e); }); };
document.body.appendChild(b);
"""


def page_area(app):
    return tuple(app.script("return [window.innerWidth, window.innerHeight, !!document.fullscreenElement];"))


class PageFullscreen(unittest.TestCase):
    def enter(self, s, app, wid, bar):
        app.script(MAKE_BUTTON)
        # A user's click on the button, with the pointer: the page sits below the menu bar.
        g = s.geometry(wid)
        s.x("xdotool", "mousemove", str(g["x"] + 100), str(g["y"] + bar + 35))
        s.x("xdotool", "click", "1")
        e2e.wait_until(lambda: page_area(app) == (*SCREEN, True), 15,
                       message=f"the element to fill the screen (now {page_area(app)}, "
                               f"{app.script('return window.__e2eFullscreenError || null;')})")
        # The X window is the screen, all of it the page's: no menu bar on top.
        s.wait_size(wid, *SCREEN)

    def test_fullscreen_element_gets_the_screen_and_the_bar_comes_back(self):
        with e2e.session(screen=SCREEN) as s, e2e.automated(s) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            bar = s.wait_page_window(wid, 1200, 800)
            before = s.geometry(wid)

            self.enter(s, app, wid, bar)
            app.script("document.exitFullscreen();")
            e2e.wait_until(lambda: page_area(app) == (1200, 800, False), 15,
                           message=f"the page to be back at 1200x800 (now {page_area(app)})")
            self.assertEqual(s.wait_page_window(wid, 1200, 800), bar)
            after = s.geometry(wid)
            self.assertEqual((after["x"], after["y"]), (before["x"], before["y"]))

            # Closed while an element holds the screen: the window is saved as it was.
            self.enter(s, app, wid, bar)
            s.activate(wid)
            s.keys("alt+F4")
            e2e.wait_until(s.state_file_exists, 15, message="the window-state file at exit")
            entry = s.state_entry()
            self.assertEqual((entry["width"], entry["height"]), (1200, 800))
            self.assertFalse(entry["fullscreen"])
            self.assertFalse(entry["maximized"])


if __name__ == "__main__":
    e2e.main()
