"""The shell's six page commands from the hub page, through the real command channel: answers,
error texts, and the files they leave on disk."""

import hashlib
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, invoke, invoke_all, invoke_json, page, read_text, tree  # noqa: E402

FIELDS = ["id", "watch_path", "tool_slug", "output_subfolder", "active"]
SIZE_10MB = 10 * 1024 * 1024


def deterministic_bytes(size):
    """The bytes the page makes with the same recipe: an LCG fills a 64 KiB block and one byte
    per block; byte i is block[i % 65536] ^ per_block[i // 65536]."""
    x = 12345
    stream = bytearray()
    blocks = size // 65536
    for _ in range(65536 + blocks):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        stream.append(x >> 24)
    block, per_block = bytes(stream[:65536]), stream[65536:]
    spread = b"".join(bytes([b]) * 65536 for b in per_block)
    mixed = int.from_bytes(block * blocks, "big") ^ int.from_bytes(spread, "big")
    return mixed.to_bytes(size, "big")


MAKE_BYTES_IN_PAGE = """
const size = arguments[0];
const blocks = size / 65536;
let x = 12345;
const stream = new Uint8Array(65536 + blocks);
for (let i = 0; i < stream.length; i++) { x = (Math.imul(x, 1103515245) + 12345) >>> 0; stream[i] = x >>> 24; }
const bytes = new Uint8Array(size);
for (let i = 0; i < size; i++) bytes[i] = stream[i & 65535] ^ stream[65536 + (i >>> 16)];
"""


class PageCommands(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # First of all: the web engine has made its folder there, and nothing else is in it.
        # Without the application data directory (here removed) the hot-folder writer fails.
        cls.data_dir_at_start = sorted(os.listdir(cls.s.app_data_dir))
        shutil.rmtree(cls.s.app_data_dir)
        cls.save_before_data_dir = invoke(cls.app, "save_hot_folders", {"folders": []})
        cls.data_dir_after_failed_save = os.path.exists(cls.s.app_data_dir)
        cls.out = os.path.join(cls.s.root, "out")
        os.makedirs(cls.out)

    @property
    def hot_folders_file(self):
        return os.path.join(self.s.app_data_dir, "hot-folders.json")

    def test_save_hot_folders_before_the_data_dir_exists_is_an_os_error(self):
        self.assertEqual(self.data_dir_at_start, [kivo_e2e.ENGINE_FOLDER])
        self.assertEqual(self.save_before_data_dir, {"error": "No such file or directory (os error 2)"})
        self.assertFalse(self.data_dir_after_failed_save)

    def test_names_are_exact(self):
        for name in ["Get_hot_folders", "get_hot_folders ", "GET_TOOL_SETTINGS", "save-hot-folders"]:
            self.assertEqual(invoke(self.app, name, {}), {"error": "Command " + name + " not found"})

    def test_argument_errors_answer_their_text_and_touch_nothing(self):
        target = os.path.join(self.out, "never", "made.bin")
        cases = [
            (("get_tool_settings", {"Tool": "compress-pdf"}),
             "invalid args `tool` for command `get_tool_settings`: command get_tool_settings missing required key tool"),
            (("get_tool_settings", {"tool": 5}),
             "invalid args `tool` for command `get_tool_settings`: invalid type: integer `5`, expected a string"),
            (("save_tool_settings", {"tool": "compress-pdf"}),
             "invalid args `settings` for command `save_tool_settings`: command save_tool_settings missing required key settings"),
            (("save_hot_folders", []),
             "invalid args `folders` for command `save_hot_folders`: command save_hot_folders missing required key folders"),
            (("save_hot_folders", {"folders": {"id": "x"}}),
             "invalid args `folders` for command `save_hot_folders`: invalid type: map, expected a sequence"),
            (("save_batch_output", {"path": target, "data": [1, 256]}),
             "invalid args `data` for command `save_batch_output`: invalid value: integer `256`, expected u8"),
            (("save_batch_output", {"path": target, "data": {"0": 1, "1": 2}}),
             "invalid args `data` for command `save_batch_output`: invalid type: map, expected a sequence"),
            (("get_tool_settings", {"__bytes__": [123, 125]}),
             "invalid args `tool` for command `get_tool_settings`: command get_tool_settings expected a value for key "
             "tool but the IPC call used a bytes payload"),
            (("save_tool_settings", {"tool": "../escape", "settings": {}}),
             'invalid tool slug: "../escape" (expected lower-case letters, digits and hyphens)'),
            (("get_tool_settings", {"tool": "Compress-PDF"}),
             'invalid tool slug: "Compress-PDF" (expected lower-case letters, digits and hyphens)'),
        ]
        before = (tree(self.s.data_home), tree(self.out))
        answers = invoke_all(self.app, [c for c, _ in cases])
        for (call, text), answer in zip(cases, answers):
            self.assertEqual(answer, {"error": text}, call[0])
        self.assertEqual((tree(self.s.data_home), tree(self.out)), before)

    def test_hot_folders_round_trip_and_file_form(self):
        os.makedirs(self.s.app_data_dir, exist_ok=True)
        sent = [
            # Members out of order and one the record does not know: stored in field order, without it.
            {"active": True, "tool_slug": "compress-pdf", "id": "lq3x9", "extra": [1],
             "output_subfolder": "processed", "watch_path": "/home/u/In box"},
            {"id": "b", "watch_path": "C:\\Users\\ü \"q\"\n", "tool_slug": "pdf-to-jpg", "output_subfolder": "",
             "active": False},
        ]
        self.assertEqual(invoke(self.app, "save_hot_folders", {"folders": sent}), {"ok": None})
        expected = [{k: r[k] for k in FIELDS} for r in sent]
        self.assertEqual(read_text(self.hot_folders_file), json.dumps(expected, indent=2, ensure_ascii=False))
        got = invoke_json(self.app, "get_hot_folders")
        self.assertEqual(got, expected)
        self.assertEqual([list(r) for r in got], [FIELDS, FIELDS])

        # A bad record saves nothing: file and answer stay as they were.
        before = read_text(self.hot_folders_file)
        bad = dict(expected[0], active="true")
        self.assertEqual(invoke(self.app, "save_hot_folders", {"folders": [bad]}),
                         {"error": "invalid args `folders` for command `save_hot_folders`: "
                                   "invalid type: string \"true\", expected a boolean"})
        self.assertEqual(read_text(self.hot_folders_file), before)
        self.assertEqual(invoke(self.app, "get_hot_folders", {"__bytes__": [1, 2]})["ok"], expected)

    def test_tool_settings_round_trip_with_key_order(self):
        settings_dir = os.path.join(self.s.app_data_dir, "settings")
        self.assertEqual(invoke(self.app, "get_tool_settings", {"tool": "never-saved"}), {"ok": {}})
        self.assertTrue(os.path.isdir(settings_dir))
        self.assertFalse(os.path.exists(os.path.join(settings_dir, "never-saved.json")))

        sent = {"b": 1, "a": {"z": [3, {"y": None, "x": "é"}], "c": True}}
        # Sent as text parsed in the page, so its members leave the page in the order b, a.
        self.assertEqual(page(self.app, "return await __KIVO__.core.invoke('save_tool_settings', "
                                        "{tool: 'compress-pdf', settings: JSON.parse(arguments[0])});",
                              json.dumps(sent)), None)
        text = read_text(os.path.join(settings_dir, "compress-pdf.json"))
        self.assertEqual(text, json.dumps(sent, indent=2, sort_keys=True, ensure_ascii=False))
        got = invoke_json(self.app, "get_tool_settings", {"tool": "compress-pdf"})
        self.assertEqual(got, sent)
        self.assertEqual(list(got), ["a", "b"])
        self.assertEqual(list(got["a"]), ["c", "z"])
        self.assertEqual(list(got["a"]["z"][1]), ["x", "y"])

        for value in [None, 42, "text", [2, 1]]:
            self.assertEqual(invoke(self.app, "save_tool_settings", {"tool": "pdf-to-jpg", "settings": value}),
                             {"ok": None})
            self.assertEqual(invoke(self.app, "get_tool_settings", {"tool": "pdf-to-jpg"}), {"ok": value})
        self.assertEqual(sorted(os.listdir(settings_dir)), ["compress-pdf.json", "pdf-to-jpg.json"])

    def test_ensure_output_dir_answers_the_path_unchanged(self):
        for path in [os.path.join(self.out, "made", "deep") + "/", os.path.join(self.out, "made")]:
            self.assertEqual(invoke(self.app, "ensure_output_dir", {"path": path}), {"ok": path})
            self.assertTrue(os.path.isdir(path))
        a_file = os.path.join(self.out, "a-file")
        with open(a_file, "w") as f:
            f.write("x")
        self.assertEqual(invoke(self.app, "ensure_output_dir", {"path": a_file}),
                         {"error": "File exists (os error 17)"})

    def test_save_batch_output_writes_the_bytes(self):
        nested = os.path.join(self.out, "batch", "one", "small.bin")
        self.assertEqual(invoke(self.app, "save_batch_output", {"path": nested, "data": [0, 255, 10, 13]}),
                         {"ok": None})
        with open(nested, "rb") as f:
            self.assertEqual(f.read(), bytes([0, 255, 10, 13]))
        self.assertEqual(invoke(self.app, "save_batch_output", {"path": nested, "data": []}), {"ok": None})
        self.assertEqual(os.path.getsize(nested), 0)
        self.assertEqual(invoke(self.app, "save_batch_output", {"path": self.out, "data": [1]}),
                         {"error": "Is a directory (os error 21)"})

    def test_save_batch_output_of_10_mb(self):
        path = os.path.join(self.out, "ten.bin")
        self.app.driver.set_script_timeout(90)  # 35 MB of JSON on a busy machine
        answer = page(self.app, MAKE_BYTES_IN_PAGE + """
            try {
              return {ok: await __KIVO__.core.invoke("save_batch_output", {path: arguments[1], data: Array.from(bytes)})};
            } catch (e) { return {error: e}; }
        """, SIZE_10MB, path)
        self.assertEqual(answer, {"ok": None})
        expected = hashlib.sha256(deterministic_bytes(SIZE_10MB)).hexdigest()
        with open(path, "rb") as f:
            written = f.read()
        self.assertEqual(len(written), SIZE_10MB)
        self.assertEqual(hashlib.sha256(written).hexdigest(), expected)


if __name__ == "__main__":
    kivo_e2e.main()
