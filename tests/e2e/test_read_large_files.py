"""Large files reach the page whole through fetch(): a 100 MB local file by its asset URL and the
asset table's 25 MB file, each answered by the page bridge; a WebAssembly module of the table
compiles and runs straight from a fetch."""

import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, page  # noqa: E402
from read_helpers import DEBUG_ENV, READS, new_roads, roads, sha256_of  # noqa: E402

LOCAL_BYTES = 100 * 1000 * 1000
TABLE_FILE = os.path.join(os.environ.get("KIVO_E2E_HELPERS", ""), "frontend_reads", "big", "table.bin")


class ReadLargeFiles(AppTestCase):
    app_env = DEBUG_ENV

    @classmethod
    def prepare(cls, s):
        cls.big = os.path.join(s.root, "big video.bin")
        block = os.urandom(1 << 20)
        with open(cls.big, "wb") as f:
            left = LOCAL_BYTES
            while left:
                f.write(block[:min(left, len(block))])
                left -= min(left, len(block))
            # The last bytes differ from the first: a file cut short or read twice would show.
            f.seek(LOCAL_BYTES - 8)
            f.write(b"the end.")
        cls.big_sha = sha256_of(cls.big)

    def read(self, url):
        before = roads(self.s)
        got = page(self.app, READS, [[url, None]], ["fetch"])[0]
        # The bridge answered it, and no scheme saw it.
        self.assertEqual(new_roads(self.s, before, 1), {("bridge", "GET", got["url"]): 1})
        self.assertNotIn("error", got["fetch"])
        return got["fetch"]

    def test_a_100_mb_local_file_arrives_whole(self):
        url = "asset://localhost/" + urllib.parse.quote(self.big, safe="")
        row = self.read(url)
        self.assertEqual((row["status"], row["length"], row["sha256"]), (200, LOCAL_BYTES, self.big_sha))

    def test_the_tables_25_mb_file_arrives_whole(self):
        row = self.read("kivo://localhost/big/table.bin")
        self.assertEqual((row["status"], row["length"], row["sha256"]),
                         (200, os.path.getsize(TABLE_FILE), sha256_of(TABLE_FILE)))

    def test_webassembly_compiles_from_a_fetch(self):
        before = roads(self.s)
        result = page(self.app, """
const module = await WebAssembly.compileStreaming(fetch("/engine.wasm"));
const instance = await WebAssembly.instantiate(module);
const streamed = await WebAssembly.instantiateStreaming(fetch("kivo://localhost/engine.wasm"));
return {add: instance.exports.add(2, 3), again: streamed.instance.exports.add(40, 2),
        exports: WebAssembly.Module.exports(module).map((e) => e.name)};
""")
        self.assertEqual(result, {"add": 5, "again": 42, "exports": ["add"]})
        self.assertEqual(new_roads(self.s, before, 2), {("bridge", "GET", "kivo://localhost/engine.wasm"): 2})


if __name__ == "__main__":
    kivo_e2e.main()
