"""Pages that are not the application's own: a loopback site of another origin in a frame of the
hub and at the window's top level, a data: frame, and blob: workers made by them. They try every
page command, a few extension commands and the asset protocol; none of them may get an answer
they can read, and nothing may be read or written for them."""

import json
import os
import struct
import sys
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import FOREIGN_SITE_DIR, AppTestCase, ForeignSite, page, tree  # noqa: E402

SEEDED_RECORD = {"id": "seed", "watch_path": "/home/user/Private", "tool_slug": "compress-pdf",
                 "output_subfolder": "processed", "active": True}


def probe_source():
    with open(os.path.join(FOREIGN_SITE_DIR, "probe.js"), encoding="utf-8") as f:
        return f.read()


def data_page(params):
    """A data: page (an opaque origin) that runs the probe at once."""
    html = "<!doctype html><meta charset='utf-8'><script>" + probe_source() + "\nrunAll(" + json.dumps(params) + ");</script>"
    return "data:text/html;charset=utf-8," + urllib.parse.quote(html)


def tiny_png(width=7, height=5):
    """A small red PNG: a file worth stealing that an <img> can also show."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


FRAME_PROBE = """
const [kind, src, settle_ms] = arguments;
const messages = [];
addEventListener("message", (e) => messages.push(e.data && e.data.kind));
const f = document.createElement("iframe");
f.src = src;
document.body.appendChild(f);
// A frame whose document the window refused stays on its first, empty document of the hub's
// own origin; a page of another origin that loaded would hide its document from the hub.
const deadline = performance.now() + settle_ms;
while (performance.now() < deadline) await new Promise((r) => setTimeout(r, 50));
let location = null, empty = false;
try { location = f.contentWindow.location.href; empty = f.contentDocument.body === null || f.contentDocument.body.innerHTML === ""; }
catch (e) { location = "cross-origin"; }
f.remove();
return {kind, messages, location, empty};
"""

# The control: a frame of the hub's own origin runs and reports within the same window.
CONTROL_FRAME = "about:srcdoc"


class HostilePages(AppTestCase):
    @classmethod
    def prepare(cls, s):
        cls.s.write_app_file("hot-folders.json", json.dumps([SEEDED_RECORD], indent=2))
        os.makedirs(os.path.join(cls.s.app_data_dir, "settings"))
        cls.s.write_app_file("settings/compress-pdf.json", '{\n  "quality": "secret"\n}')
        cls.target = os.path.join(cls.s.root, "target")
        os.makedirs(cls.target)
        cls.secret = os.path.join(cls.target, "secret.png")
        with open(cls.secret, "wb") as f:
            f.write(tiny_png())
        cls.opened = cls.s.install_default_handler(("https",))
        cls.site = cls.stack.enter_context(ForeignSite())

    def setUp(self):
        # The hub itself reads what the hostile pages are after: a leak would show.
        self.assertEqual(self.app.hub_state()["hotFolders"], [SEEDED_RECORD])
        self.before = self.disk()

    def disk(self):
        return {"data": tree(self.s.data_home), "target": tree(self.target), "opened": os.path.exists(self.opened)}

    def params(self, **extra):
        return dict({"dir": self.target, "secret": self.secret}, **extra)

    def check_nothing_answered(self, results, origin):
        self.assertNotIn("timeout", results)
        self.assertEqual(results["origin"], origin)
        self.assertEqual(results["hostObject"], "undefined")
        for where in ("page", "worker"):
            self.assertGreater(len(results[where]), 20, where)
            answered = [r for r in results[where] if r.get("answered") is not False]
            self.assertEqual(answered, [], where)

    def check_disk_unchanged(self):
        self.assertEqual(self.disk(), self.before)
        # No chooser was opened for them (their dialog|open came before the last call).
        self.assertEqual(self.s.find_windows("^Open", visible_only=True), [])

    def frame_probe(self, kind, src):
        return page(self.app, FRAME_PROBE, kind, src, 1500)

    def test_frames_of_other_origins_never_load(self):
        # The control shows that a frame that does run reports to the hub in this time.
        control = page(self.app, """
const f = document.createElement("iframe");
const heard = new Promise((r) => addEventListener("message", (e) => r(e.data), {once: true}));
f.srcdoc = "<script>parent.postMessage('control-ran', '*')</scr" + "ipt>";
document.body.appendChild(f);
const got = await heard;
f.remove();
return got;
""")
        self.assertEqual(control, "control-ran")
        for kind, src in [
            ("foreign frame", self.site.url("index.html", **self.params(images="1"))),
            ("data frame", data_page(self.params(images=True))),
        ]:
            seen = len(self.site.requested)
            result = self.frame_probe(kind, src)
            self.assertEqual(result["messages"], [], kind)
            self.assertEqual(result["location"], "about:blank", kind)
            self.assertTrue(result["empty"], kind)
            # The foreign document itself was asked for, so the window really tried and refused
            # it; its scripts never were.
            if kind == "foreign frame":
                asked = self.site.requested[seen:]
                self.assertIn("/index.html", asked)
                self.assertNotIn("/probe.js", asked)
        self.check_disk_unchanged()

    def test_foreign_page_at_top_level(self):
        try:
            self.app.driver.get(self.site.url("index.html", **self.params(images="1")))
            results = kivo_e2e.wait_until(lambda: self.app.script("return window.probeResults || null;"), 30,
                                          message="the top-level probe")
            self.assertEqual(self.app.url(), self.site.url("index.html", **self.params(images="1")))
            self.check_nothing_answered(results, self.site.origin)
            self.check_disk_unchanged()
        finally:
            self.app.driver.get(kivo_e2e.HUB_URL)
            self.app.wait_hub_ready()


if __name__ == "__main__":
    kivo_e2e.main()
