"""The application menu on the real menu bar, driven with the keyboard (F10, arrows, Return;
the sequences are in kivo_e2e.MENU_KEYS): five menus kivo, File, Edit, Window, Help, each
showing itself by what its items do; the web-site item hands the product's address to the
desktop's default handler and leaves the window as it was; About and Undo do nothing."""
import os
import unittest

import kivo_e2e as e2e

WEBSITE = "https://kivo.app"


def read_lines(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read().splitlines()


class MenuItems(unittest.TestCase):
    def test_menus_in_order_by_their_effects(self):
        with e2e.session() as s:
            record = s.install_default_handler()
            proc = s.launch()
            wid = s.wait_window()
            before = s.geometry(wid)

            # Help, the last menu (one step left of the first), holds "kivo Website".
            s.menu(wid, "kivo Website")
            opened = e2e.wait_until(lambda: read_lines(record), 10, message="the default handler to be called")
            self.assertEqual(opened, [WEBSITE])
            # The window is left as it was.
            self.assertEqual(s.geometry(wid), before)
            self.assertEqual(s.find_windows(visible_only=True), [wid])

            # Window, the fourth menu: Minimize, then Maximize.
            s.menu(wid, "Minimize")
            e2e.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in s.net_wm_state(wid), 10,
                           message="Window > Minimize to minimize")
            s.activate(wid)  # the window manager brings it back
            e2e.wait_until(lambda: s.geometry(wid)["map_state"] == "IsViewable", 10, message="the window back")
            s.menu(wid, "Maximize")
            e2e.wait_until(lambda: s.is_maximized(wid), 10, message="Window > Maximize to maximize")

            # Five steps right come back to the first menu, whose last item is Quit: there are
            # exactly five menus.
            s.menu(wid, "Quit after a round")
            self.assertEqual(s.wait_exit(proc), 0, s.output_of(proc))
            self.assertTrue(s.state_entry()["maximized"])
            self.assertEqual(read_lines(record), [WEBSITE])

    def test_edit_menu_acts_on_the_page_and_about_does_nothing(self):
        with e2e.session() as s, e2e.automated(s) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            app.log_keys()
            s.activate(wid)
            app.sync_input()
            toplevels = set(s.mapped_toplevels())

            s.menu(wid, "About")
            s.menu(wid, "Undo")
            app.sync_input()
            # No dialog or other window came up, and the page is as it was.
            e2e.wait_until(lambda: set(s.mapped_toplevels()) == toplevels, 10,
                           message="the menus to close and no new window")
            self.assertEqual(app.url(), e2e.HUB_URL)
            self.assertEqual(app.script("return window.getSelection().toString();"), "")

            # Edit, the third menu, ends with Select All: the page's text gets selected.
            s.menu(wid, "Select All")
            selected = e2e.wait_until(lambda: app.script("return window.getSelection().toString();"), 10,
                                      message="Edit > Select All to select the page")
            self.assertIn("Drop files on this window", selected)


if __name__ == "__main__":
    e2e.main()
