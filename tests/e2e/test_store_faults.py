"""Store files that no save of the shell wrote, through the real command channel: a file whose
valid content is followed by a NUL byte and more text, and a FIFO where a store file belongs."""

import os
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, invoke_all, tree  # noqa: E402

RECORD = ('{"id":"a1","watch_path":"/home/u/in","tool_slug":"compress-pdf",'
          '"output_subfolder":"processed","active":true}')


def listing(root):
    """Every entry under `root` with each regular file's bytes and the kind of anything else,
    read without opening what is not a regular file (opening a FIFO would wait for a writer)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISREG(mode):
                with open(path, "rb") as f:
                    found[os.path.relpath(path, root)] = f.read()
            else:
                found[os.path.relpath(path, root)] = stat.filemode(mode)
    return found


class NulBytes(AppTestCase):
    """The reader takes the whole file, by its length: a NUL byte does not end it."""

    def test_valid_content_then_a_nul_byte_and_text_reads_as_a_failure(self):
        settings = os.path.join(self.s.app_data_dir, "settings")
        os.makedirs(settings, exist_ok=True)
        hot = os.path.join(self.s.app_data_dir, "hot-folders.json")
        tool = os.path.join(settings, "compress-pdf.json")
        # The same content without the NUL reads back: the NUL alone makes the difference.
        with open(hot, "wb") as f:
            f.write(b"[" + RECORD.encode() + b"]")
        with open(tool, "wb") as f:
            f.write(b'{"a":1}')
        self.assertEqual(invoke_all(self.app, [("get_hot_folders", {}), ("get_tool_settings", {"tool": "compress-pdf"})]),
                         [{"ok": [{"id": "a1", "watch_path": "/home/u/in", "tool_slug": "compress-pdf",
                                   "output_subfolder": "processed", "active": True}]},
                          {"ok": {"a": 1}}])

        with open(hot, "wb") as f:
            f.write(b"[" + RECORD.encode() + b"]\0 and more")
        with open(tool, "wb") as f:
            f.write(b'{"a":1}\0{"b":2}')
        before = tree(self.s.app_data_dir)
        self.assertEqual(invoke_all(self.app, [("get_hot_folders", {}), ("get_tool_settings", {"tool": "compress-pdf"})]),
                         [{"ok": []}, {"ok": {}}])
        self.assertEqual(tree(self.s.app_data_dir), before)
        with open(hot, "rb") as f:
            self.assertEqual(f.read(), b"[" + RECORD.encode() + b"]\0 and more")


class FifoInPlaceOfTheStores(AppTestCase):
    """A FIFO at hot-folders.json from before the start, and one at a tool's settings file: the
    setup hook and the commands read them as unreadable at once, and saves fail and leave them."""

    @classmethod
    def prepare(cls, s):
        os.makedirs(os.path.join(s.app_data_dir, "settings"))
        cls.hot = os.path.join(s.app_data_dir, "hot-folders.json")
        cls.tool = os.path.join(s.app_data_dir, "settings", "compress-pdf.json")
        os.mkfifo(cls.hot)
        os.mkfifo(cls.tool)

    def test_the_window_opens_and_the_stores_read_as_empty(self):
        # The hub asked for the list at load (setUpClass waited for it): it got the empty list.
        self.assertEqual(self.app.hub_state()["hotFolders"], [])
        started = time.monotonic()
        answers = invoke_all(self.app, [("get_hot_folders", {}), ("get_tool_settings", {"tool": "compress-pdf"})])
        self.assertEqual(answers, [{"ok": []}, {"ok": {}}])
        self.assertLess(time.monotonic() - started, 30, "the reads waited on the FIFOs")

    def test_a_save_in_place_of_a_fifo_fails_and_changes_nothing(self):
        before = listing(self.s.app_data_dir)
        answers = invoke_all(self.app, [
            ("save_hot_folders", {"folders": []}),
            ("save_tool_settings", {"tool": "compress-pdf", "settings": {"q": 2}}),
        ])
        self.assertEqual(answers, [{"error": "No such device or address (os error 6)"}] * 2)
        self.assertEqual(listing(self.s.app_data_dir), before)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.hot).st_mode))
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.tool).st_mode))


if __name__ == "__main__":
    kivo_e2e.main()
