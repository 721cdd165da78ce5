"""The page gets the window's configured size: with no saved state its area is 1200 x 800, the
window cannot make it smaller than 900 x 600 (the menu bar comes on top of both), the size
queries answer what the page and the desktop really have, and the window-state file keeps the
page's size, so the next start gives the page the same area."""
import json
import unittest

import kivo_e2e as e2e

SIZES = """
const k = window.__KIVO__.core;
const [inner, outer, view] = await Promise.all([
  k.invoke('window|inner_size', {label: 'main'}), k.invoke('window|outer_size', {label: 'main'}),
  k.invoke('webview|webview_size', {label: 'main'})]);
return {page: [window.innerWidth, window.innerHeight], inner: [inner.width, inner.height],
        outer: [outer.width, outer.height], view: [view.width, view.height]};
"""


def frame_extents(s, wid):
    """left, right, top, bottom of the window manager's frame around the client window."""
    out = s.x("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS")
    return [int(v) for v in out.split("=")[1].split(",")]


class PageSize(unittest.TestCase):
    def sizes(self, app):
        answer = app.run_async(SIZES)
        self.assertIn("ok", answer, answer)
        return answer["ok"]

    def wait_page(self, app, width, height):
        e2e.wait_until(lambda: self.sizes(app)["page"] == [width, height], 10,
                       message=f"the page at {width}x{height} (now {self.sizes(app)['page']})")

    def menu_bar_height(self, s, app, wid):
        """The bar's height, once the first start's page has its configured 1200 x 800."""
        self.wait_page(app, 1200, 800)
        return s.geometry(wid)["height"] - 800

    def resize_page(self, s, app, wid, bar, width, height):
        """Resizes the window so that its page gets width x height: the bar comes on top."""
        s.x("xdotool", "windowsize", str(wid), str(width), str(height + bar))
        self.wait_page(app, width, height)

    def test_first_start_gives_the_page_1200_by_800_and_the_queries_agree(self):
        with e2e.session() as s, e2e.automated(s) as app:
            self.assertFalse(s.state_file_exists())
            app.wait_hub_ready()
            wid = s.wait_window()
            sizes = e2e.wait_until(lambda: (lambda z: z if z["page"] == [1200, 800] else None)(self.sizes(app)),
                                   10, message=f"the page to be 1200x800 (now {self.sizes(app)['page']})")
            self.assertEqual(sizes["inner"], [1200, 800])
            self.assertEqual(sizes["view"], [1200, 800])
            # The menu bar adds to the window: the X window is the page plus the bar.
            client = s.geometry(wid)
            self.assertEqual(client["width"], 1200)
            bar = client["height"] - 800
            self.assertTrue(10 < bar < 60, client)
            # The outer size is the whole window on the screen: the frame around the client.
            left, right, top, bottom = frame_extents(s, wid)
            self.assertEqual(sizes["outer"], [1200 + left + right, client["height"] + top + bottom])

    def test_the_window_cannot_make_the_page_smaller_than_900_by_600(self):
        with e2e.session() as s, e2e.automated(s) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            bar = self.menu_bar_height(s, app, wid)
            # A size above the minimum is the page's plus the bar ...
            self.resize_page(s, app, wid, bar, 1000, 700)
            # ... and the window stops where the page would get less than 900 x 600.
            s.x("xdotool", "windowsize", str(wid), "400", "300")
            sizes = e2e.wait_until(lambda: (lambda z: z if z["page"] != [1000, 700] else None)(self.sizes(app)), 10,
                                   message="the window to react to the resize")
            sizes = e2e.wait_until(lambda: (lambda z: z if z["page"] == z["view"] == z["inner"] else None)(
                self.sizes(app)), 10, message="the queries to catch up with the page")
            self.assertEqual(sizes["page"], [900, 600])
            self.assertEqual(s.size(wid), (900, 600 + bar))

    def test_the_state_file_keeps_the_pages_size_for_the_next_start(self):
        with e2e.session() as s:
            with e2e.automated(s) as app:
                app.wait_hub_ready()
                wid = s.wait_window()
                bar = self.menu_bar_height(s, app, wid)
                self.resize_page(s, app, wid, bar, 1100, 650)
                s.menu(wid, "Quit")
                e2e.wait_until(lambda: s.state_file_exists() and not s.find_windows(), 15,
                               message="the app to quit and write its state")
            entry = s.state_entry()
            self.assertEqual((entry["width"], entry["height"]), (1100, 650))

            with e2e.automated(s) as app:
                app.wait_hub_ready()
                wid = s.wait_window()
                sizes = e2e.wait_until(lambda: (lambda z: z if z["page"] == [1100, 650] else None)(self.sizes(app)),
                                       10, message=f"the page back at 1100x650 (now {self.sizes(app)['page']})")
                self.assertEqual(sizes["inner"], [1100, 650])
                self.assertEqual(s.size(wid), (1100, 650 + bar))

    def test_a_window_restored_maximized_gives_the_page_its_saved_area_when_unmaximized(self):
        with e2e.session() as s:
            s.write_state_file(json.dumps({"main": {
                "width": 1000, "height": 700, "x": 60, "y": 50, "prev_x": 60, "prev_y": 50,
                "maximized": True, "visible": True, "decorated": True, "fullscreen": False}}, indent=2))
            with e2e.automated(s) as app:
                app.wait_hub_ready()
                wid = s.wait_window()
                e2e.wait_until(lambda: s.is_maximized(wid), 10, message="the window to open maximized")
                self.assertEqual(app.run_async("return await window.__KIVO__.core.invoke("
                                               "'window|internal_toggle_maximize', {label: 'main'});"), {"ok": None})
                e2e.wait_until(lambda: not s.is_maximized(wid), 10, message="the window to leave maximized")
                self.wait_page(app, 1000, 700)
                s.menu(wid, "Quit")
                e2e.wait_until(lambda: not s.find_windows(), 15, message="the app to quit")
            entry = s.state_entry()
            self.assertEqual((entry["width"], entry["height"], entry["maximized"]), (1000, 700, False))


if __name__ == "__main__":
    e2e.main()
