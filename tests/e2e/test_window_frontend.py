"""The front-end folder is a build setting: kivo_alt_frontend is the product's own main and
sources built over tests/e2e/frontend_alt, and its window serves that folder's pages."""
import unittest

import kivo_e2e as e2e


class OtherFrontEnd(unittest.TestCase):
    def test_window_serves_the_embedded_folder(self):
        with e2e.session() as s, e2e.automated(s) as app:
            wid = s.wait_window()
            self.assertEqual(s.x("xdotool", "getwindowname", str(wid)).strip(), "kivo")
            e2e.wait_until(lambda: app.script("return document.readyState === 'complete' && !!window.altState;"),
                           15, message="the alternative hub page")
            self.assertEqual(app.url(), e2e.HUB_URL)
            self.assertEqual(app.script("return [document.title, document.getElementById('marker').textContent,"
                                        " window.altState.hostInterface, typeof window.hubState];"),
                             ["alternative hub", "alternative front end", True, "undefined"])
            # The folder's other page comes from the same table.
            home = app.run_async("const r = await fetch('/index.html'); return [r.status, await r.text()];")
            self.assertEqual(home["ok"][0], 200)
            self.assertIn("alternative home", home["ok"][1])


if __name__ == "__main__":
    e2e.main()
