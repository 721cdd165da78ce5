"""fetch() in the application's page is answered by the page bridge with exactly what the schemes
answer: for local files (whole, ranges, refusals, missing files) and for the asset table (files,
its fallbacks, and the 500 of a front end without a home page), status, the headers a page can
read, and the bytes equal those of the same request made with XMLHttpRequest, which the schemes
answer, in the same page. The page's Response objects read like the schemes' ones too.

One departure, on purpose: the bridge's answers carry Content-Length with the body's length (a page
shows a read's progress with it), which the schemes' answers do not."""

import collections
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, page  # noqa: E402
from test_hostile_pages import tiny_png  # noqa: E402
from read_helpers import DEBUG_ENV, READS, new_roads, roads  # noqa: E402

SIZE = 300_000
BEYOND_CUT = (16 << 20) + 1000  # a file larger than a bounded range's cut


def asset_url(path):
    return "asset://localhost/" + urllib.parse.quote(path, safe="")


class ReadParity(AppTestCase):
    app_env = DEBUG_ENV

    @classmethod
    def prepare(cls, s):
        cls.media = os.path.join(s.root, "clip with spaces ä.mp4")
        with open(cls.media, "wb") as f:
            f.write(b"\x00\x00\x00\x18ftypmp42" + bytes((i * 7 + i // 251) & 0xFF for i in range(SIZE - 12)))
        cls.empty = os.path.join(s.root, "empty.txt")
        open(cls.empty, "wb").close()
        cls.page_file = os.path.join(s.root, "notes.json")
        with open(cls.page_file, "w") as f:
            f.write('{"a": [1, 2, 3]}')
        cls.sparse = os.path.join(s.root, "sparse.bin")
        with open(cls.sparse, "wb") as f:
            f.truncate(BEYOND_CUT)
        cls.picture = os.path.join(s.root, "picture.png")
        with open(cls.picture, "wb") as f:
            f.write(tiny_png())
        cls.folder = os.path.join(s.root, "folder")
        os.makedirs(cls.folder)

    def reads(self, cases, sides=("xhr", "fetch")):
        return page(self.app, READS, [list(c) for c in cases], list(sides))

    def check_parity(self, cases):
        before = roads(self.s)
        rows = self.reads(cases)
        # Each XMLHttpRequest reached its scheme, and each fetch() the bridge, and nothing else.
        expected = collections.Counter()
        for row in rows:
            expected[("scheme", "GET", row["url"])] += 1
            expected[("bridge", "GET", row["url"])] += 1
        self.assertEqual(new_roads(self.s, before, sum(expected.values())), expected)
        for (url, rng), row in zip(cases, rows):
            with self.subTest(url=url, range=rng):
                self.assertNotIn("error", row["xhr"])
                self.assertNotIn("content-length", row["xhr"]["headers"])
                fetched = dict(row["fetch"], headers=dict(row["fetch"]["headers"]))
                self.assertEqual(fetched["headers"].pop("content-length", None), str(row["fetch"]["length"]))
                self.assertEqual(fetched, row["xhr"])
        return rows

    def test_local_files(self):
        m = asset_url(self.media)
        cases = [
            (m, None), (m, "bytes=100-199"), (m, "bytes=-16"), (m, "bytes=299990-"), (m, "bytes=0-"),
            (m, "bytes=299000-999999"), (m, "bytes=400000-"), (m, "bytes=5-1"), (m, "bytes=0-1,5-6"),
            (m + "?t=1#frag", "bytes=10-19"),
            (asset_url(self.empty), None), (asset_url(self.empty), "bytes=0-"),
            (asset_url(self.page_file), None),
            # A bounded range is cut at 16 MiB, and says so in its Content-Range.
            (asset_url(self.sparse), "bytes=1-%d" % (BEYOND_CUT - 2)),
            (asset_url(self.sparse), "bytes=%d-" % (BEYOND_CUT - 5)),
        ]
        rows = self.check_parity(cases)
        self.assertEqual([r["fetch"]["status"] for r in rows],
                         [200, 206, 206, 206, 206, 206, 416, 200, 200, 206, 200, 416, 200, 206, 206])
        self.assertEqual(rows[14]["fetch"]["length"], 5)
        self.assertEqual(rows[13]["fetch"]["length"], 16 << 20)

    def test_refused_and_missing(self):
        cases = [
            (asset_url(os.path.join(self.s.root, "missing.bin")), None),
            (asset_url(self.folder), None),
            (asset_url("relative/path.bin"), None),
            ("asset://localhost/%2Ftmp%zz", None),
            ("asset://localhost/", None),
        ]
        rows = self.check_parity(cases)
        self.assertEqual([r["fetch"]["status"] for r in rows], [404, 404, 403, 400, 400])

    def test_table_files_and_fallbacks(self):
        cases = [
            ("kivo://localhost/hub/index.html", None),
            ("kivo://localhost/engine.wasm", None),
            ("kivo://localhost/engine.wasm", "bytes=0-9"),  # the table answers whole files
            ("kivo://localhost/data.json", None),
            ("kivo://localhost/app.js?v=2", None),
            ("kivo://localhost/about", None),
            ("kivo://localhost/tools/", None),
            ("kivo://localhost/legacy.html", None),
            ("/hub/index.html?relative", None),  # relative to the page
            # This front end has no home page: a path the table does not hold is answered 500.
            ("kivo://localhost/missing.js", None),
            ("kivo://localhost/tools/merge-pdf/?tab=2", None),
        ]
        rows = self.check_parity(cases)
        self.assertEqual([r["fetch"]["status"] for r in rows], [200] * 9 + [500, 500])
        self.assertEqual(rows[1]["fetch"]["headers"]["content-type"], "application/wasm")

    def test_responses_read_like_the_schemes(self):
        """Every way of reading a body gives the scheme's bytes; headers, ok, url and a used body
        behave as on any fetch result."""
        # A query of its own, so the engine has no copy of the scheme's answer in its cache.
        url = asset_url(self.page_file) + "?readers"
        before = roads(self.s)
        result = page(self.app, """
const [url] = arguments;
const viaXhr = await new Promise((resolve) => {
  const x = new XMLHttpRequest(); x.open("GET", url); x.responseType = "arraybuffer";
  x.onload = () => resolve(new Uint8Array(x.response)); x.send();
});
const same = (a) => a.length === viaXhr.length && a.every((b, i) => b === viaXhr[i]);
const out = {};
let r = await fetch(url);
out.isResponse = r instanceof Response;
out.ok = r.ok; out.url = r.url === new URL(url, location.href).href;
out.type = r.headers.get("content-type");
out.arrayBuffer = same(new Uint8Array(await r.arrayBuffer()));
out.usedAfter = r.bodyUsed;
try { await r.arrayBuffer(); out.secondRead = "resolved"; } catch (e) { out.secondRead = e.name; }
out.blob = same(new Uint8Array(await (await (await fetch(url)).blob()).arrayBuffer()));
out.blobType = (await (await fetch(url)).blob()).type;
out.text = (await (await fetch(url)).text()) === new TextDecoder().decode(viaXhr);
const reader = (await fetch(url)).body.getReader();
const pieces = [];
for (;;) { const {done, value} = await reader.read(); if (done) break; pieces.push(...value); }
out.stream = same(pieces);
const c = (await fetch(url)).clone();
out.clone = same(new Uint8Array(await c.arrayBuffer()));
out.json = JSON.stringify(await (await fetch("/data.json")).json());
const controller = new AbortController(); controller.abort();
try { await fetch(url, {signal: controller.signal}); out.aborted = "resolved"; } catch (e) { out.aborted = e.name; }
return out;
""", url)
        # Six reads of the file and one of the table through the bridge (the aborted fetch
        # asks nobody), and the XMLHttpRequest through the scheme.
        self.assertEqual(new_roads(self.s, before, 8), {("bridge", "GET", url): 6, ("scheme", "GET", url): 1,
                                                        ("bridge", "GET", "kivo://localhost/data.json"): 1})
        self.assertEqual(result, {
            "isResponse": True, "ok": True, "url": True, "type": "application/json", "arrayBuffer": True,
            "usedAfter": True, "secondRead": "TypeError", "blob": True, "blobType": "application/json",
            "text": True, "stream": True, "clone": True,
            "json": '{"name":"kivo","sizes":[1,2,3],"text":"café"}', "aborted": "AbortError"})

    def test_what_the_bridge_leaves_to_the_schemes(self):
        """Other methods, a request with a body or other headers, a Request object, a worker's
        fetch, an image and a module import still reach the schemes, with their answers."""
        url = asset_url(self.page_file)
        picture = asset_url(self.picture)
        before = roads(self.s)
        result = page(self.app, """
const [url, picture] = arguments;
const out = {};
out.head = (await fetch(url, {method: "HEAD"})).status;
out.post = (await fetch("kivo://localhost/hub/index.html", {method: "POST", body: "x"})).status;
out.put = (await fetch(new Request(url, {method: "PUT", body: "x"}))).status;
out.request = (await fetch(new Request(url))).status;
out.header = (await fetch(url, {headers: {"X-Tool": "merge"}})).status;
out.noCors = (await fetch(url, {mode: "no-cors"})).type;
const worker = new Worker("/fetch-worker.js");
out.worker = await new Promise((resolve) => { worker.onmessage = (e) => resolve(e.data); worker.postMessage(url); });
worker.terminate();
const img = new Image();
out.image = await new Promise((resolve) => { img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
                                             img.onerror = () => resolve("error"); img.src = picture; });
out.module = (await import("/app.js")).answer;
return out;
""", url, picture)
        self.assertEqual(result, {"head": 200, "post": 200, "put": 200, "request": 200, "header": 200,
                                  "noCors": "opaque", "worker": [200, 16], "image": [7, 5], "module": 42})
        seen = new_roads(self.s, before, 10)
        self.assertEqual(seen[("scheme", "HEAD", url)], 1)
        self.assertEqual(seen[("scheme", "POST", "kivo://localhost/hub/index.html")], 1)
        self.assertEqual(seen[("scheme", "PUT", url)], 1)
        # The Request object, the extra header, no-cors and the worker.
        self.assertEqual(seen[("scheme", "GET", url)], 4)
        self.assertEqual(seen[("scheme", "GET", "kivo://localhost/fetch-worker.js")], 1)
        self.assertEqual(seen[("scheme", "GET", picture)], 1)
        self.assertEqual(seen[("scheme", "GET", "kivo://localhost/app.js")], 1)
        self.assertEqual([k for k in seen if k[0] == "bridge"], [])


if __name__ == "__main__":
    kivo_e2e.main()
