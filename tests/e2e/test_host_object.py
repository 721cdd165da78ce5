"""The host object that the global scripts give every frame of the application origin, and its
absence everywhere else."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, page  # noqa: E402

PARTS = ["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview", "webviewWindow",
         "window", "dialog", "fs", "log", "notification", "shell", "windowState"]
EXTENSION_SCRIPTS = ["dialog.js", "fs.js", "log.js", "notification.js", "shell.js", "windowState.js"]

# Answers, for the window `w`, which parts exist as objects and what the app part reports.
DESCRIBE = """
const w = arguments[0] === null ? window : document.querySelector(arguments[0]).contentWindow;
const kivo = w.__KIVO__;
if (!kivo) return {url: w.location.href, host: typeof kivo};
const parts = {};
for (const name of arguments[1]) parts[name] = kivo[name] !== null && typeof kivo[name] === "object";
const app = {};
for (const f of ["getVersion", "getName", "getIdentifier"]) {
  try { app[f] = await kivo.app[f](); } catch (e) { app[f] = "rejected: " + e; }
}
let log;
try { log = {ok: await kivo.log.info("x")}; } catch (e) { log = {error: e}; }
return {url: w.location.href, host: typeof kivo, parts, app, log, keys: Object.keys(kivo).sort()};
"""


class HostObject(AppTestCase):
    def add_frame(self, frame_id, src):
        page(self.app, """
            const f = document.createElement("iframe");
            f.id = arguments[0];
            const loaded = new Promise((resolve) => f.onload = resolve);
            if (arguments[1] !== null) f.src = arguments[1];
            document.body.appendChild(f);
            if (arguments[1] !== null) await loaded;
        """, frame_id, src)

    def check_described(self, described, url):
        self.assertEqual(described["url"], url)
        self.assertEqual(described["host"], "object")
        self.assertEqual(described["parts"], {p: True for p in PARTS})
        self.assertEqual(described["keys"], sorted(PARTS))
        self.assertEqual(described["app"], {"getVersion": "1.0.3", "getName": "kivo", "getIdentifier": "app.kivo.desktop"})
        # The log part is there, but the capability set grants none of its commands.
        self.assertEqual(described["log"], {"error": "Command log|log not allowed by ACL"})

    def test_hub_page_has_every_part(self):
        self.check_described(page(self.app, DESCRIBE, None, PARTS), kivo_e2e.HUB_URL)

    def test_frame_of_the_application_origin_has_every_part(self):
        self.add_frame("app-frame", "kivo://localhost/index.html")
        self.check_described(page(self.app, DESCRIBE, "#app-frame", PARTS), "kivo://localhost/index.html")

    def test_extension_scripts_define_nothing_without_the_core_object(self):
        self.add_frame("blank-frame", None)
        scripts_dir = os.path.join(kivo_e2e.SOURCE_DIR, "src", "context", "scripts")
        for name in EXTENSION_SCRIPTS:
            with open(os.path.join(scripts_dir, name), encoding="utf-8") as f:
                source = f.read()
            outcome = page(self.app, """
                const w = document.getElementById("blank-frame").contentWindow;
                const names = (o) => Object.getOwnPropertyNames(o).sort();
                const before = names(w);
                const hostBefore = typeof w.__KIVO__;
                let error = null;
                try { w.eval(arguments[0]); } catch (e) { error = String(e); }
                return {url: w.location.href, hostBefore, hostAfter: typeof w.__KIVO__, error,
                        added: names(w).filter((n) => !before.includes(n)),
                        removed: before.filter((n) => !names(w).includes(n))};
            """, source)
            self.assertEqual(outcome, {"url": "about:blank", "hostBefore": "undefined", "hostAfter": "undefined",
                                       "error": None, "added": [], "removed": []}, name)


if __name__ == "__main__":
    kivo_e2e.main()
