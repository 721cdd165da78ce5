"""The Help menu's "kivo Website" on a desktop with no default handler for web addresses:
nothing happens and nothing is shown."""
import unittest

import kivo_e2e as e2e


class WebsiteWithoutHandler(unittest.TestCase):
    def test_website_without_a_handler_does_nothing(self):
        with e2e.session() as s, e2e.automated(s) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            app.log_keys()
            s.activate(wid)
            app.sync_input()
            toplevels = set(s.mapped_toplevels())
            before = s.geometry(wid)

            s.menu(wid, "kivo Website")
            # Typed after the menu choice: once the page has it, the choice has been handled.
            app.sync_input()
            e2e.wait_until(lambda: set(s.mapped_toplevels()) == toplevels, 10,
                           message="the menu to close and no new window")
            self.assertEqual(s.geometry(wid), before)
            self.assertEqual(app.url(), e2e.HUB_URL)
            # Still running and answering.
            self.assertTrue(app.script("return window.hubState.ready;"))
            # Nor is anything said about it (the app's output lands in the driver's log).
            self.assertNotIn("kivo.app", s.output_of(app.driver_proc))


if __name__ == "__main__":
    e2e.main()
