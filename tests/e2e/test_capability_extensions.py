"""The capability set and the extensions the hub uses, through the real window: the directory
chooser, the URL opener, the refused commands and the event channel."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, invoke, invoke_all, page, read_text, wait_value  # noqa: E402

REFUSED = [
    ("window|set_title", {"title": "hacked"}),
    ("fs|write_file", {"path": "/tmp/kivo-never-written", "data": [1]}),
    ("shell|execute", {"program": "sh", "args": ["-c", "touch /tmp/kivo-never-run"]}),
    ("window-state|save_window_state", {"flags": 63}),
    ("log|log", {"level": 3, "message": "x"}),
]


class CapabilityAndExtensions(AppTestCase):
    @classmethod
    def prepare(cls, s):
        cls.opened = s.install_default_handler(("https",))

    def open_chooser(self, options):
        page(self.app, "window.chooser = undefined; __KIVO__.dialog.open(arguments[0])"
                       ".then(v => window.chooser = {ok: v}, e => window.chooser = {error: String(e)});",
             options)
        wid = self.s.wait_window("^Open Folder$")
        self.s.activate(wid)
        return wid

    def chooser_answer(self):
        return wait_value(self.app, "window.chooser", message="the chooser's promise to settle")

    def test_directory_chooser_cancelled_answers_null(self):
        self.open_chooser({"directory": True})
        self.s.keys("Escape")
        self.assertEqual(self.chooser_answer(), {"ok": None})
        kivo_e2e.wait_until(lambda: not self.s.find_windows("^Open Folder$", visible_only=True), 10,
                            message="the chooser to close")

    def test_directory_chooser_filled_answers_the_path(self):
        parent = os.path.join(self.s.root, "pick")
        target = os.path.join(parent, "watched folder")
        os.makedirs(target)
        self.open_chooser({"directory": True, "defaultPath": parent})
        self.s.keys("ctrl+l")
        self.s.x("xdotool", "type", "--delay", "10", target)
        self.s.keys("Return")
        self.assertEqual(self.chooser_answer(), {"ok": target})

    def test_shell_open_reaches_the_default_handler_and_refuses_other_targets(self):
        for target in ["file:///etc/passwd", "/etc/passwd", "javascript:alert(1)"]:
            answer = invoke(self.app, "shell|open", {"path": target})
            self.assertIn("error", answer, target)
            self.assertIn(target, answer["error"])
        url = "https://example.com/kivo-e2e?q=1"
        self.assertEqual(page(self.app, "return await __KIVO__.shell.open(arguments[0]);", url), None)
        recorded = kivo_e2e.wait_until(lambda: os.path.exists(self.opened) and read_text(self.opened), 15,
                                       message="the default handler to record the address")
        # The refused targets, asked first, never reached the handler.
        self.assertEqual(recorded, url + "\n")

    def test_refused_commands_answer_the_not_allowed_text(self):
        answers = invoke_all(self.app, REFUSED)
        for (name, _), answer in zip(REFUSED, answers):
            self.assertEqual(answer, {"error": "Command " + name + " not allowed by ACL"})
        self.assertFalse(os.path.exists("/tmp/kivo-never-written"))
        self.assertFalse(os.path.exists("/tmp/kivo-never-run"))
        # The title that window|set_title asked for was not set.
        self.assertEqual(self.s.x("xdotool", "getwindowname", str(self.s.wait_window())).strip(), "kivo")

    def test_file_system_reads_are_out_of_scope(self):
        secret = os.path.join(self.s.app_data_dir, "hot-folders.json")
        self.s.write_app_file("hot-folders.json", "[]")
        for path in ["/etc/passwd", secret, os.path.join(self.s.app_data_dir, "..", "x")]:
            self.assertEqual(invoke(self.app, "fs|read_file", {"path": path}), {"error": "forbidden path: " + path})
        self.assertEqual(invoke(self.app, "fs|scope-app-index", {"path": secret}),
                         {"error": "Command fs|scope-app-index not found"})

    def test_event_listen_delivers_emitted_events(self):
        got = page(self.app, """
            const got = [];
            const unlisten = await __KIVO__.event.listen("kivo-e2e", (e) => got.push(e.payload));
            await __KIVO__.core.invoke("event|emit", {event: "kivo-e2e", payload: {n: 1, text: "é"}});
            await __KIVO__.core.invoke("event|emit", {event: "other", payload: 2});
            const deadline = Date.now() + 5000;
            while (got.length === 0 && Date.now() < deadline) await new Promise(r => setTimeout(r, 20));
            await unlisten();
            await __KIVO__.core.invoke("event|emit", {event: "kivo-e2e", payload: {n: 3}});
            // A round trip after the last emit: its delivery, had there been one, came before.
            await __KIVO__.app.getName();
            await new Promise(r => setTimeout(r, 0));
            return got;
        """)
        self.assertEqual(got, [{"n": 1, "text": "é"}])


if __name__ == "__main__":
    kivo_e2e.main()
