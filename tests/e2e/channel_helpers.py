"""Helpers for the command-channel tests: calls made by a page, a site of another origin on
loopback, and snapshots of what is on disk."""

import contextlib
import functools
import http.server
import json
import os
import sys
import threading
import unittest
import urllib.parse

import kivo_e2e

# Page script: adds an iframe (id, src, a sandbox attribute or null) and waits for its load.
ADD_FRAME = """
const [id, src, sandbox] = arguments;
const f = document.createElement("iframe");
f.id = id;
if (sandbox !== null) f.setAttribute("sandbox", sandbox);
const loaded = new Promise((resolve) => f.onload = resolve);
f.src = src;
document.body.appendChild(f);
await loaded;
"""

FOREIGN_SITE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "foreign_site")

class AppTestCase(unittest.TestCase):
    """Tests that share one session and one automated app, started once for the class. A class
    sets up its files in `prepare(s)`, before the app starts; whatever it enters into
    `cls.stack` ends with the class. The session's logs are printed when a test failed.
    `app_env` adds variables to the app's environment; `app_binary` names a test build to run
    in place of the product."""

    app_env = {}
    app_binary = None

    @classmethod
    def prepare(cls, s):
        pass

    @classmethod
    def setUpClass(cls):
        cls.failed = False
        cls.stack = contextlib.ExitStack()
        try:
            cls.s = cls.stack.enter_context(kivo_e2e.session())
            cls.prepare(cls.s)
            env = cls.s.env(**cls.app_env) if cls.app_env else None
            cls.app = cls.stack.enter_context(kivo_e2e.automated(cls.s, binary=cls.app_binary, env=env))
            cls.app.wait_hub_ready()
        except BaseException:
            cls.stack.__exit__(*sys.exc_info())
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.failed:
            cls.s.dump_logs()
        cls.stack.close()

    def run(self, result=None):
        if result is None:
            return super().run(result)
        before = len(result.failures) + len(result.errors)
        outcome = super().run(result)
        if len(result.failures) + len(result.errors) > before:
            type(self).failed = True
        return outcome


# Runs in the page: each call as [name, args]; an args object {"__bytes__": [...]} is sent as a
# Uint8Array (a raw byte body), anything else as it is. Every call gets {ok} or {error}.
_INVOKE_ALL = """
const calls = args[0];
const frame = args[1];
const target = frame ? document.querySelector(frame).contentWindow : window;
const out = [];
for (const [name, value] of calls) {
  let a = value;
  if (a && typeof a === "object" && Array.isArray(a.__bytes__)) a = Uint8Array.from(a.__bytes__);
  try {
    const v = await target.__KIVO__.core.invoke(name, a);
    out.push({ok: v === undefined ? null : v});
  } catch (e) {
    out.push({error: typeof e === "string" ? e : "not a string: " + String(e)});
  }
}
return out;
"""


def invoke_all(app, calls, frame=None):
    """Sends each (name, args) through `__KIVO__.core.invoke` of the page (or of the iframe that
    the CSS selector `frame` names) one after the other, and answers one {"ok"} or {"error"}
    per call."""
    result = app.run_async(_INVOKE_ALL, [list(c) for c in calls], frame)
    if "error" in result:
        raise AssertionError("the page failed to make the calls: " + result["error"])
    return result["ok"]


def invoke(app, name, args=None):
    return invoke_all(app, [(name, {} if args is None else args)])[0]


def invoke_json(app, name, args=None):
    """The resolved value of one call as the page holds it, members in the page's order (the
    WebDriver transport does not keep the order of an object's members)."""
    text = page(app, "return JSON.stringify(await __KIVO__.core.invoke(arguments[0], arguments[1]));",
                name, {} if args is None else args)
    return json.loads(text)


def page(app, body, *args):
    """Runs an async function body in the page and answers its value; a rejection fails."""
    result = app.run_async(body, *args)
    if "error" in result:
        raise AssertionError("the page script failed: " + result["error"])
    return result["ok"]


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.requested.append(urllib.parse.urlsplit(self.path).path)
        super().do_GET()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class ForeignSite:
    """The pages of another origin, served on 127.0.0.1 at a free port for the test's lifetime:
    `with ForeignSite() as site: site.url("index.html", dir=...)`."""

    def __init__(self, root=FOREIGN_SITE_DIR):
        handler = functools.partial(_QuietHandler, directory=root)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.server.daemon_threads = True
        # The paths asked for, in order: shows whether a page got as far as its scripts.
        self.server.requested = []
        self.origin = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)

    @property
    def requested(self):
        return list(self.server.requested)

    def url(self, path, **query):
        text = self.origin + "/" + path
        if query:
            text += "?" + urllib.parse.urlencode(query)
        return text


def tree(root):
    """Every path under `root` (relative, folders ending in "/"), with each file's bytes; {}
    when `root` does not exist."""
    found = {}
    if not os.path.isdir(root):
        return found
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        for d in dirs:
            found[os.path.normpath(os.path.join(rel, d)) + "/"] = None
        for f in files:
            with open(os.path.join(folder, f), "rb") as fh:
                found[os.path.normpath(os.path.join(rel, f))] = fh.read()
    return found


def read_text(path):
    with open(path, "r", encoding="utf-8") as f:
        return f.read()


def wait_value(app, expression, timeout=10, message=None):
    """Polls a page expression until it is neither null nor undefined, and answers it."""
    def ready():
        v = app.script("const v = (" + expression + "); return v === undefined ? null : v;")
        return {"v": v} if v is not None else None
    return kivo_e2e.wait_until(ready, timeout, message=message or expression)["v"]
