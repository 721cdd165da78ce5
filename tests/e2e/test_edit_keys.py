"""The edit keys belong to the page: Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X typed in the window reach
the page's key listeners (the menu shows them, but does not take them), and the web view edits
with them; the Edit menu's Cut, Copy, Paste and Select All send the page the same chords as four
key events each. Select all, copy and paste between two text fields work both ways."""
import unittest

import kivo_e2e as e2e

# Two text fields, and a record of every key event the page hears, in order.
PAGE_SETUP = """
for (const id of ['e2e-from', 'e2e-to']) {
  const field = document.createElement('input');
  field.id = id;
  document.body.prepend(field);
}
window.__e2eEdit = [];
for (const type of ['keydown', 'keyup'])
  document.addEventListener(type, e => window.__e2eEdit.push(
      [e.type, e.key.length === 1 ? e.key.toLowerCase() : e.key, e.ctrlKey]), true);
"""

CHORD_KEYS = ("Control", "a", "c", "v", "x")


def chord_events(letter):
    # Each event carries the modifiers held when it happens, as for typed keys: Ctrl is still
    # down while its own release is reported.
    return [["keydown", "Control", True], ["keydown", letter, True], ["keyup", letter, True],
            ["keyup", "Control", True]]


class EditKeys(unittest.TestCase):
    def field(self, app, id):
        return app.script("const f = document.getElementById(arguments[0]);"
                          "return {value: f.value, start: f.selectionStart, end: f.selectionEnd,"
                          " focused: document.activeElement === f};", id)

    def focus(self, app, id, value):
        app.script("const f = document.getElementById(arguments[0]); f.value = arguments[1];"
                   "f.focus(); f.setSelectionRange(0, 0);", id, value)

    def chord_log(self, app):
        """The key events of the four chords' keys heard since the last call."""
        events = app.script("const seen = window.__e2eEdit; window.__e2eEdit = []; return seen;")
        return [e for e in events if e[1] in CHORD_KEYS]

    def wait_field(self, app, id, message, **want):
        return e2e.wait_until(lambda: (lambda f: f if all(f[k] == v for k, v in want.items()) else None)(
            self.field(app, id)), 10, message=message)

    def edit_round(self, app, chord, how):
        """Select all in one field, copy, paste into the other, then cut it there and paste it
        back, each step done by `chord(letter)`; answers the chord events the page heard."""
        text = f"kivo {how} edit"
        self.focus(app, "e2e-from", text)
        self.focus(app, "e2e-to", "")
        self.focus(app, "e2e-from", text)
        self.chord_log(app)
        done = {"count": 0}

        def do(letter):
            # The keys travel to the page on their own road, beside the script that moves the
            # focus next: the step is over once the page has heard its chord end.
            chord(letter)
            done["count"] += 1
            e2e.wait_until(lambda: app.script(
                "return window.__e2eEdit.filter(e => e[0] === 'keyup' && e[1] === 'Control').length;")
                >= done["count"], 10, message=f"{how} ctrl+{letter} to reach the page")

        do("a")
        self.wait_field(app, "e2e-from", f"{how} select all", start=0, end=len(text))
        do("c")
        app.script("document.getElementById('e2e-to').focus();")
        do("v")
        self.wait_field(app, "e2e-to", f"{how} paste", value=text)
        do("a")
        self.wait_field(app, "e2e-to", f"{how} select all in the second field", start=0, end=len(text))
        do("x")
        self.wait_field(app, "e2e-to", f"{how} cut", value="")
        do("v")
        self.wait_field(app, "e2e-to", f"{how} paste after the cut", value=text)
        self.assertEqual(self.field(app, "e2e-from")["value"], text)
        return self.chord_log(app)

    def test_typed_and_menu_chords_reach_the_page_and_edit_its_fields(self):
        with e2e.session() as s, e2e.automated(s) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            app.script(PAGE_SETUP)
            s.activate(wid)

            def typed(letter):
                s.keys("ctrl+" + letter)
            heard = self.edit_round(app, typed, "typed")
            # Every chord reached the page's listeners with Ctrl held.
            downs = [e[1] for e in heard if e[0] == "keydown" and e[1] != "Control"]
            self.assertEqual(downs, ["a", "c", "v", "a", "x", "v"], heard)
            self.assertTrue(all(e[2] for e in heard if e[0] == "keydown"), heard)

            def chosen(letter):
                s.menu(wid, {"a": "Select All", "c": "Copy", "v": "Paste", "x": "Cut"}[letter])
            heard = self.edit_round(app, chosen, "menu")
            # Each item sent its chord as four key events: Ctrl down, the key down and up, Ctrl up.
            want = []
            for letter in "acvaxv":
                want += chord_events(letter)
            self.assertEqual(heard, want)


if __name__ == "__main__":
    e2e.main()
