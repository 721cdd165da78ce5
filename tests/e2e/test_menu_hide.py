"""kivo > Hide hides the only window; the process and its page run on."""
import unittest

import kivo_e2e as e2e


class Hide(unittest.TestCase):
    def test_hide_hides_the_window_and_the_process_runs_on(self):
        with e2e.session() as s, e2e.automated(s) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            s.menu(wid, "Hide")
            e2e.wait_until(lambda: s.geometry(wid)["map_state"] != "IsViewable", 10,
                           message="kivo > Hide to hide the window")
            self.assertEqual(s.find_windows(visible_only=True), [])
            # The process and its page live on behind the hidden window.
            self.assertEqual(app.script("return [location.href, window.hubState.ready];"), [e2e.HUB_URL, True])
            self.assertEqual(app.run_async("return await window.__KIVO__.core.invoke('window|is_visible');"),
                             {"ok": False})


if __name__ == "__main__":
    e2e.main()
