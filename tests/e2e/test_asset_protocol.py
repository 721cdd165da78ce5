"""Local files through the asset scheme, as a page of the application reads them: whole, by byte
range (as a media element seeks), typed by their content, and refused when there is no file."""

import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, page  # noqa: E402

SIZE = 300_000

# Fetches `url` with an optional Range header; answers status, the headers a page may read,
# and the body's length and checksum (the hub's: sum = sum * 31 + b, unsigned 32 bits).
FETCH = """
const [url, range] = arguments;
const res = await fetch(url, range ? {headers: {Range: range}} : {});
const bytes = new Uint8Array(await res.arrayBuffer());
let sum = 0;
for (const b of bytes) sum = (sum * 31 + b) >>> 0;
return {status: res.status, type: res.headers.get("Content-Type"), range: res.headers.get("Content-Range"),
        length: bytes.length, sum, first: Array.from(bytes.slice(0, 4))};
"""


def checksum(data):
    s = 0
    for b in data:
        s = (s * 31 + b) & 0xFFFFFFFF
    return s


def asset_url(path):
    return "asset://localhost/" + urllib.parse.quote(path, safe="")


class AssetProtocol(AppTestCase):
    @classmethod
    def prepare(cls, s):
        cls.data = bytes((i * 7 + i // 251) & 0xFF for i in range(SIZE))
        cls.media = os.path.join(s.root, "clip with spaces ä.mp4")
        # An MP4 box header, then the deterministic bytes: typed by its content.
        with open(cls.media, "wb") as f:
            f.write(b"\x00\x00\x00\x18ftypmp42" + cls.data[12:])
        with open(cls.media, "rb") as f:
            cls.data = f.read()

    def fetch(self, path, rng=None):
        return page(self.app, FETCH, asset_url(path), rng)

    def test_whole_file(self):
        r = self.fetch(self.media)
        self.assertEqual(r["status"], 200)
        self.assertEqual(r["type"], "video/mp4")
        self.assertEqual((r["length"], r["sum"]), (SIZE, checksum(self.data)))

    def test_byte_ranges(self):
        cases = [
            ("bytes=100-199", 100, 200),
            ("bytes=299990-", SIZE - 10, SIZE),
            ("bytes=-16", SIZE - 16, SIZE),
            ("bytes=0-", 0, SIZE),
            ("bytes=299000-999999", 299000, SIZE),
        ]
        for rng, start, end in cases:
            with self.subTest(rng):
                r = self.fetch(self.media, rng)
                self.assertEqual(r["status"], 206)
                self.assertEqual(r["range"], "bytes %d-%d/%d" % (start, end - 1, SIZE))
                self.assertEqual((r["length"], r["sum"]), (end - start, checksum(self.data[start:end])))

    def test_a_range_past_the_end_is_not_satisfiable(self):
        r = self.fetch(self.media, "bytes=400000-")
        self.assertEqual(r["status"], 416)
        self.assertEqual(r["range"], "bytes */%d" % SIZE)
        self.assertEqual(r["length"], 0)

    def test_no_file_and_not_a_file(self):
        self.assertEqual(self.fetch(os.path.join(self.s.root, "missing.bin"))["status"], 404)
        self.assertEqual(self.fetch(self.s.root)["status"], 404)
        self.assertEqual(self.fetch("relative/path.bin")["status"], 403)


if __name__ == "__main__":
    kivo_e2e.main()
