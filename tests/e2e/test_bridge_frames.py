"""Which frames get the page bridge's native object: frames of the application origin do (and
their page scripts never see it); a frame of an opaque origin, a same-origin frame that navigated
away from the application origin and a page of another origin at the top do not. A frame that
reaches for the hub through parent or top from another origin gets a SecurityError, and a
function kept from a frame's old application document speaks for the frame's new document."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import ADD_FRAME, AppTestCase, ForeignSite, page  # noqa: E402

# What a frame's own scripts can see of the bridge and of the host object.
LOOK = """
({bridge: typeof window.__kivo_bridge__,
  bridgeName: Object.getOwnPropertyNames(window).includes("__kivo_bridge__"),
  host: typeof window.__KIVO__})
"""


class BridgeFrames(AppTestCase):
    @classmethod
    def prepare(cls, s):
        cls.site = cls.stack.enter_context(ForeignSite())

    def tearDown(self):
        page(self.app, "for (const f of document.querySelectorAll('iframe')) f.remove();")

    def test_application_frames_have_the_bridge_and_their_scripts_do_not_see_it(self):
        for where in (None, "kivo://localhost/index.html"):
            with self.subTest(where or "the hub"):
                if where:
                    page(self.app, ADD_FRAME, "app", where, None)
                got = page(self.app, """
                    const w = arguments[0] ? document.querySelector("#app").contentWindow : window;
                    const look = w.eval(arguments[1]);
                    look.answer = await w.__KIVO__.core.invoke("path|basename", {path: "/a/b.txt"});
                    return look;
                """, where is not None, LOOK)
                self.assertEqual(got, {"bridge": "undefined", "bridgeName": False, "host": "object", "answer": "b.txt"})

    def test_the_old_channel_path_is_an_ordinary_page_and_odd_names_fail_cleanly(self):
        got = page(self.app, """
            const home = await (await fetch("kivo://localhost/")).text();
            const res = await fetch("kivo://localhost/__kivo_ipc__/get_hot_folders",
                                    {method: "POST", headers: {"Content-Type": "application/json"}, body: "{}"});
            const odd = [];
            for (const name of ["\\ud800", "", "a".repeat(100000)]) {
              try { odd.push({ok: await __KIVO__.core.invoke(name)}); } catch (e) { odd.push({error: e}); }
            }
            return {status: res.status, same: (await res.text()) === home, odd,
                    after: await __KIVO__.core.invoke("path|basename", {path: "/a/b"})};
        """)
        self.assertEqual(got["status"], 200)
        self.assertTrue(got["same"], "the old channel's path answers the home page")
        self.assertEqual(got["odd"], [{"error": "the command name is not valid"}, {"error": "Command  not found"},
                                      {"error": "Command " + "a" * 100000 + " not found"}])
        self.assertEqual(got["after"], "b")

    def test_opaque_origin_frame_has_no_bridge_and_cannot_reach_the_hub(self):
        # A sandboxed frame without allow-same-origin is of an opaque origin, like a page of
        # another site: its scripts run, so it reports what it can see and reach.
        source = ("<script>const look = " + LOOK.strip() + ";"
                  "for (const [name, w] of [['parent', parent], ['top', top]]) {"
                  "  for (const key of ['__KIVO__', '__kivo_bridge__']) {"
                  "    try { look[name + '.' + key] = typeof w[key]; } catch (e) { look[name + '.' + key] = e.name; }"
                  "  }"
                  "}"
                  "parent.postMessage(look, '*');</scr" + "ipt>")
        got = page(self.app, """
            const heard = new Promise((r) => addEventListener("message", (e) => r(e.data), {once: true}));
            const f = document.createElement("iframe");
            f.setAttribute("sandbox", "allow-scripts");
            f.srcdoc = arguments[0];
            document.body.appendChild(f);
            return await heard;
        """, source)
        self.assertEqual(got, {"bridge": "undefined", "bridgeName": False, "host": "undefined",
                               "parent.__KIVO__": "SecurityError", "parent.__kivo_bridge__": "SecurityError",
                               "top.__KIVO__": "SecurityError", "top.__kivo_bridge__": "SecurityError"})

    def test_frame_that_navigated_away_has_no_bridge_and_its_old_function_is_refused(self):
        page(self.app, ADD_FRAME, "away", "kivo://localhost/index.html", None)
        got = page(self.app, """
            const f = document.querySelector("#away");
            const invoke = f.contentWindow.__KIVO__.core.invoke;
            const before = await invoke("path|basename", {path: "/x/before.txt"});
            const loaded = new Promise((resolve) => f.onload = resolve);
            f.contentWindow.location.href = "about:blank";
            await loaded;
            const after = {url: f.contentWindow.location.href, look: f.contentWindow.eval(arguments[0])};
            // The function the old document had: the engine now names the frame's new document.
            const stale = [];
            for (const name of ["path|basename", "get_hot_folders"]) {
              try { stale.push({ok: await invoke(name, {path: "/x/after.txt"})}); }
              catch (e) { stale.push({error: e}); }
            }
            return {before, after, stale};
        """, LOOK)
        self.assertEqual(got["before"], "before.txt")
        self.assertEqual(got["after"], {"url": "about:blank",
                                        "look": {"bridge": "undefined", "bridgeName": False, "host": "undefined"}})
        self.assertEqual(got["stale"], [{"error": "Command path|basename not allowed by ACL"},
                                        {"error": "Command get_hot_folders not allowed by ACL"}])

    def test_page_of_another_origin_at_the_top_has_no_bridge(self):
        url = self.site.url("index.html")
        try:
            self.app.driver.get(url)
            kivo_e2e.wait_until(lambda: self.app.url() == url, 20, message="the foreign page")
            self.assertEqual(self.app.script("return " + LOOK.strip() + ";"),
                             {"bridge": "undefined", "bridgeName": False, "host": "undefined"})
        finally:
            self.app.driver.get(kivo_e2e.HUB_URL)
            self.app.wait_hub_ready()


if __name__ == "__main__":
    kivo_e2e.main()
