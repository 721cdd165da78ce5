"""What the setup hook leaves in HotFolderState, seen through kivo_state_probe (the product's
start-up and setup hook, which then writes the state out): the hot-folder file's records in file
order, or nothing when the file is not valid."""
import json
import os
import unittest

import kivo_e2e as e2e

RECORDS = [
    {"id": "lq3x9a", "watch_path": "/home/someone/Scans", "tool_slug": "compress-pdf",
     "output_subfolder": "processed", "active": True},
    {"id": "lq3xb2", "watch_path": "/home/someone/Fotos ä", "tool_slug": "resize-image",
     "output_subfolder": "klein", "active": False},
]


class SetupState(unittest.TestCase):
    def probe(self, hot_folders_text):
        """Starts the probe over a hot-folder file; answers what it wrote, after the window was
        closed again the normal way."""
        with e2e.session() as s:
            if hot_folders_text is not None:
                s.write_app_file("hot-folders.json", hot_folders_text)
            out = os.path.join(s.root, "probe.json")
            proc = s.launch(binary=e2e.helper("kivo_state_probe"), env=s.env(KIVO_STATE_PROBE_OUT=out))
            wid = s.wait_window()
            e2e.wait_until(lambda: os.path.exists(out), 15, message="the probe's report")
            # The hook went on to set up the menu: File > Close Window ends the run normally.
            s.menu(wid, "Close Window")
            self.assertEqual(s.wait_exit(proc), 0, s.output_of(proc))
            with open(out) as f:
                return json.load(f)

    def test_two_records_in_file_order(self):
        # The file may hold a record in its array form too; the state holds records either way.
        second = RECORDS[1]
        text = json.dumps([RECORDS[0], [second["id"], second["watch_path"], second["tool_slug"],
                                        second["output_subfolder"], second["active"]]], indent=2)
        self.assertEqual(self.probe(text), {"managed": True, "folders": RECORDS})

    def test_invalid_or_missing_file_leaves_it_empty(self):
        cases = [
            ("no file", None),
            ("not JSON", "[{"),
            # One bad record spoils the list: never half of it.
            ("second record lacks a field", json.dumps([RECORDS[0], {"id": "x", "watch_path": "/p"}])),
        ]
        for name, text in cases:
            with self.subTest(name):
                self.assertEqual(self.probe(text), {"managed": True, "folders": []})


if __name__ == "__main__":
    e2e.main()
