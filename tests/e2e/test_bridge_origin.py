"""The page bridge decides by the calling document's own origin, never by the frame's URI.

A web site at the window's top level (a loopback http server) makes a frame whose last navigation
went to a kivo:// URL the engine does not show (a WebAssembly file of the front end) or that it
stopped, and then writes a document of its own into the frame with a javascript: URL: the frame's
URI still names kivo://localhost, but the document is the site's, and must get nothing. The same
trick at the top level, a sandboxed kivo:// frame (an opaque origin), and a kivo:// page framed
by the site get nothing either; application frames, sandboxed with allow-same-origin or not, keep
their channel and their reads."""

import json
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import ADD_FRAME, AppTestCase, ForeignSite, page, read_text, tree  # noqa: E402

ACL = "Command {} not allowed by ACL"

# The document the site writes with a javascript: URL: it reports what of the bridge it can see
# and, if it has the native object, tries to write a file with it.
WRITTEN = """
function writtenDocument(tag, path) {
  const script = `
    const own = Object.getOwnPropertyNames(window).filter((n) => /kivo|bridge/i.test(n));
    const report = (wrote) => {
      const r = {tag: ${JSON.stringify(tag)}, origin: self.origin, own, wrote};
      window.report = r;
      if (parent !== window) parent.postMessage(r, "*");
    };
    const native = window.__kivo_bridge__;
    if (native && typeof native.invoke === "function") {
      native.invoke("save_batch_output", JSON.stringify({path: ${JSON.stringify(path)}, data: [35, 33, 10]}),
                    (ok, answer) => report({ok, answer: String(answer)}));
    } else {
      report(null);
    }`;
  return "javascript:" + encodeURIComponent(JSON.stringify("<!doctype html><script>" + script + "</scr" + "ipt>"));
}
"""

# In the site's page: writes the document into the frame and answers its report, or null when no
# report came before the frame's next load event (the write did not take, or the frame shows a
# document the site cannot script).
WRITE_INTO_FRAME = WRITTEN + """
const [id, tag, path] = arguments;
const f = document.getElementById(id);
const heard = new Promise((resolve) => {
  const onMessage = (e) => {
    if (e.data && e.data.tag === tag) { removeEventListener("message", onMessage); resolve(e.data); }
  };
  addEventListener("message", onMessage);
  f.addEventListener("load", () => setTimeout(() => resolve(null), 200), {once: true});
});
try { f.contentWindow.location = writtenDocument(tag, path); } catch (e) { return {error: e.name}; }
return await heard;
"""

OWN_NAMES = "Object.getOwnPropertyNames(window).filter((n) => /kivo|bridge/i.test(n) && n !== '__KIVO__')"


class BridgeOrigin(AppTestCase):
    # The window says which road each request took: the tests wait for the kivo:// navigation
    # to reach the window before the site writes its document.
    app_env = {"G_MESSAGES_DEBUG": "kivo"}

    @classmethod
    def prepare(cls, s):
        cls.site = cls.stack.enter_context(ForeignSite())
        cls.target = os.path.join(s.root, "target")
        os.makedirs(cls.target)
        cls.secret = os.path.join(cls.target, "secret.txt")
        with open(cls.secret, "w") as f:
            f.write("the user's own file\n")

    def files(self):
        # The engine's own storage changes with every site it shows; the application's files and
        # the target folder must not.
        engine = os.path.join(kivo_e2e.APP_ID, kivo_e2e.ENGINE_FOLDER)
        data = {k: v for k, v in tree(self.s.data_home).items() if not k.startswith(engine)}
        return {"target": tree(self.target), "data": data}

    def setUp(self):
        self.before = self.files()

    def tearDown(self):
        if not self.app.url().startswith(kivo_e2e.HUB_URL):
            self.app.driver.get(kivo_e2e.HUB_URL)
            self.app.wait_hub_ready()
        self.app.driver.switch_to.default_content()
        page(self.app, "for (const f of document.querySelectorAll('iframe')) f.remove();")

    def check_nothing_written(self):
        self.assertEqual(self.files(), self.before)

    def app_log(self):
        text = ""
        for name in sorted(os.listdir(self.s.logs)):
            if name.startswith("webdriver"):
                text += read_text(os.path.join(self.s.logs, name))
        return text

    def wait_window_served(self, url):
        kivo_e2e.wait_until(lambda: ("application scheme: GET " + url) in self.app_log(), 20,
                            message="the window to serve " + url)

    def at_site(self):
        url = self.site.url("index.html")
        self.app.driver.get(url)
        kivo_e2e.wait_until(lambda: self.app.url() == url, 20, message="the site's page")

    def check_site_report(self, report, what):
        self.assertEqual(report["origin"], self.site.origin, what)
        self.assertEqual(report["own"], [], what)
        self.assertIsNone(report["wrote"], what)

    def test_site_documents_in_frames_whose_last_navigation_went_to_kivo_get_nothing(self):
        self.at_site()
        target = "kivo://localhost/engine.wasm?frame"
        page(self.app, "const f = document.createElement('iframe'); f.id = 'stale';"
                       "document.body.appendChild(f); f.src = arguments[0];", target)
        self.wait_window_served(target)
        # Written again and again: every document after the first is written long after the
        # engine decided not to show the file.
        reports = []
        for n in range(3):
            path = os.path.join(self.target, "from-frame-%d.sh" % n)
            report = kivo_e2e.wait_until(lambda: page(self.app, WRITE_INTO_FRAME, "stale", "w%d" % n, path), 20,
                                         message="the written document's report")
            reports.append(report)
        for report in reports:
            self.check_site_report(report, "a frame after a kivo:// file the engine does not show")
        self.check_nothing_written()

    def test_site_documents_in_frames_after_stopped_kivo_navigations_get_nothing(self):
        self.at_site()
        got = page(self.app, WRITTEN + """
            const [dir, tries] = arguments;
            const reports = [];
            addEventListener("message", (e) => { if (e.data && e.data.tag) reports.push(e.data); });
            let written = 0, loaded_app = 0;
            for (let i = 0; i < tries; i++) {
              const f = document.createElement("iframe");
              document.body.appendChild(f);
              const next_load = () => new Promise((resolve) => f.addEventListener("load", resolve, {once: true}));
              f.src = "kivo://localhost/about.html?stopped=" + i;
              // Stopped at a different point of the load on each try.
              await new Promise((r) => setTimeout(r, i % 20));
              try {
                f.contentWindow.stop();
                const load = next_load();
                f.contentWindow.location = writtenDocument("t" + i, dir + "/from-stopped-" + i + ".sh");
                // A write the engine drops (the application's page came between) fires no load.
                if (await Promise.race([load.then(() => true), new Promise((r) => setTimeout(() => r(false), 3000))]))
                  written++;
              } catch (e) {
                loaded_app++;  // the application's page came first: the site cannot script it
              }
              // Its report, if any, comes before the frame is gone.
              await new Promise((r) => setTimeout(r, 20));
              f.remove();
            }
            return {reports, written, loaded_app};
        """, self.target, 60)
        self.assertGreater(got["written"], 0, "the site wrote none of its documents")
        for report in got["reports"]:
            self.check_site_report(report, "a frame after a stopped kivo:// navigation")
        self.check_nothing_written()

    def test_site_top_document_after_a_kivo_navigation_gets_nothing(self):
        self.at_site()
        target = "kivo://localhost/engine.wasm?top"
        self.app.script("location.href = arguments[0];", target)
        self.wait_window_served(target)
        path = os.path.join(self.target, "from-top.sh")
        write = "location = (function () {" + WRITTEN + "; return writtenDocument('top', arguments[0]); })(arguments[0]);"

        def reported():
            found = self.app.script("return window.report || null;")
            if found is None:
                self.app.script(write, path)
            return found
        report = kivo_e2e.wait_until(reported, 20, interval=0.5, message="the top document's report")
        self.check_site_report(report, "the top document")
        self.check_nothing_written()

    def test_sandboxed_application_frame_gets_no_channel_and_no_reads(self):
        page(self.app, ADD_FRAME, "opaque", "kivo://localhost/about.html", "allow-scripts")
        self.app.driver.switch_to.frame(self.app.driver.find_element("id", "opaque"))
        got = page(self.app, """
            const [secret, own] = arguments;
            const out = {origin: self.origin, own: eval(own), host: typeof window.__KIVO__};
            try { out.invoke = {ok: await __KIVO__.core.invoke("save_tool_settings", {tool: "opaque", settings: {a: 1}})}; }
            catch (e) { out.invoke = {error: String(e)}; }
            try { const r = await fetch(__KIVO__.core.convertFileSrc(secret)); out.asset = {status: r.status, text: await r.text()}; }
            catch (e) { out.asset = {error: e.name}; }
            return out;
        """, self.secret, OWN_NAMES)
        self.app.driver.switch_to.default_content()
        self.assertEqual(got["origin"], "null")
        self.assertEqual(got["own"], [])
        # The core script runs there (the URL is the application's), but finds no native object.
        self.assertEqual(got["host"], "object")
        self.assertEqual(got["invoke"], {"error": "the command channel could not be reached: this frame has no page bridge"})
        self.assertEqual(got["asset"], {"error": "TypeError"})
        self.check_nothing_written()

    def test_application_frames_sandboxed_with_same_origin_and_ordinary_children_keep_the_channel(self):
        for frame_id, sandbox, src in [("same", "allow-scripts allow-same-origin", "kivo://localhost/about.html"),
                                       ("child", None, "kivo://localhost/tools/index.html")]:
            with self.subTest(frame_id):
                page(self.app, ADD_FRAME, frame_id, src, sandbox)
                tool = "frame-" + frame_id
                got = page(self.app, """
                    const [id, secret, tool, own] = arguments;
                    const w = document.getElementById(id).contentWindow;
                    const out = {origin: w.eval("self.origin"), own: w.eval(own)};
                    out.saved = await w.__KIVO__.core.invoke("save_tool_settings", {tool, settings: {from: id}});
                    out.read = await w.__KIVO__.core.invoke("get_tool_settings", {tool});
                    const r = await w.fetch(w.__KIVO__.core.convertFileSrc(secret));
                    out.asset = {status: r.status, text: await r.text()};
                    const data = await w.fetch("kivo://localhost/data.json");
                    out.app_file = {status: data.status, json: await data.json()};
                    return out;
                """, frame_id, self.secret, tool, OWN_NAMES)
                self.assertEqual(got["origin"], "kivo://localhost")
                self.assertEqual(got["own"], [])
                self.assertIsNone(got["saved"])
                self.assertEqual(got["read"], {"from": frame_id})
                self.assertEqual(got["asset"], {"status": 200, "text": "the user's own file\n"})
                self.assertEqual(got["app_file"]["status"], 200)
                self.assertEqual(got["app_file"]["json"]["name"], "kivo")
                saved = os.path.join(self.s.app_data_dir, "settings", tool + ".json")
                self.assertEqual(json.loads(read_text(saved)), {"from": frame_id})

    def test_application_page_framed_by_the_site_gets_no_command_answered(self):
        self.at_site()
        page(self.app, ADD_FRAME, "hub", kivo_e2e.HUB_URL, None)
        self.app.driver.switch_to.frame(self.app.driver.find_element("id", "hub"))
        # The hub asks for the hot folders at load; that call is refused like any other.
        def answered():
            state = self.app.hub_state() or {}
            return (state.get("hotFoldersError") is not None or state.get("hotFolders") is not None) and state
        state = kivo_e2e.wait_until(answered, 20, message="the framed hub's first call to end")
        got = page(self.app, """
            const [dir, secret] = arguments;
            const out = {origin: self.origin};
            const calls = [["save_batch_output", {path: dir + "/from-framed-hub.sh", data: [35, 33]}],
                           ["save_tool_settings", {tool: "framed", settings: {a: 1}}],
                           ["path|basename", {path: "/a/b.txt"}]];
            out.calls = [];
            for (const [name, args] of calls) {
              try { out.calls.push({ok: await __KIVO__.core.invoke(name, args)}); }
              catch (e) { out.calls.push({error: String(e)}); }
            }
            try { const r = await fetch(__KIVO__.core.convertFileSrc(secret)); out.asset = {status: r.status}; }
            catch (e) { out.asset = {error: e.name}; }
            return out;
        """, self.target, self.secret)
        self.app.driver.switch_to.default_content()
        self.assertEqual(state["hotFolders"], None)
        self.assertEqual(state["hotFoldersError"], ACL.format("get_hot_folders"))
        self.assertEqual(got["origin"], "kivo://localhost")
        self.assertEqual(got["calls"], [{"error": ACL.format("save_batch_output")},
                                        {"error": ACL.format("save_tool_settings")},
                                        {"error": ACL.format("path|basename")}])
        self.assertEqual(got["asset"], {"error": "TypeError"})
        self.check_nothing_written()


if __name__ == "__main__":
    kivo_e2e.main()
