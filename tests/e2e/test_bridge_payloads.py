"""What crosses the page bridge arrives exact, in both directions: raw byte bodies (ArrayBuffer,
typed arrays, a DataView's range) up to 10 MB, answers of bytes up to 10 MB (a local file, as
fs|read_file answers it) reaching the page as an ArrayBuffer, and JSON text of every size either
side of the point where it moves from the message into a memory file. A call whose frame or page
has gone away by the time it is answered is dropped, and the window carries on."""

import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, page  # noqa: E402

INLINE_LIMIT = 64 * 1024
TEN_MB = 10 * 1000 * 1000

# Page helpers: deterministic bytes, and SHA-256 by the engine's own WebCrypto.
HELPERS = """
function bytesOf(n, seed) {
  const out = new Uint8Array(n);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < n; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    out[i] = x & 0xff;
  }
  return out;
}
async function sha256(data) {
  const d = new Uint8Array(await crypto.subtle.digest("SHA-256", data));
  return Array.from(d, (b) => b.toString(16).padStart(2, "0")).join("");
}
function same(a, b) {
  if (a.byteLength !== b.byteLength) return false;
  for (let i = 0; i < a.byteLength; i++) if (a[i] !== b[i]) return false;
  return true;
}
"""


class BridgePayloads(AppTestCase):
    @classmethod
    def prepare(cls, s):
        cls.files = {}
        for name, size in [("empty.bin", 0), ("small.bin", 3), ("edge.bin", INLINE_LIMIT + 1), ("big.bin", TEN_MB)]:
            path = os.path.join(s.root, name)
            data = os.urandom(size)
            with open(path, "wb") as f:
                f.write(data)
            cls.files[name] = (path, size, hashlib.sha256(data).hexdigest())

    def setUp(self):
        self.app.driver.set_script_timeout(90)

    def test_raw_bodies_arrive_exact_and_come_back_as_bytes(self):
        got = page(self.app, HELPERS + """
            const invoke = __KIVO__.core.invoke;
            const out = [];
            const sizes = [0, 1, arguments[0] - 1, arguments[0], arguments[0] + 1, arguments[1]];
            for (const [i, n] of sizes.entries()) {
              const data = bytesOf(n, i + 7);
              const body = await invoke("probe_body", data);
              const echo = await invoke("probe_echo_bytes", data);
              out.push({n, body, want: await sha256(data),
                        echoType: Object.prototype.toString.call(echo), echoSame: same(new Uint8Array(echo), data)});
            }
            // A bare ArrayBuffer, and a view that shows only part of its buffer.
            const whole = bytesOf(1000, 3);
            const kinds = {
              buffer: [whole.buffer, whole],
              dataView: [new DataView(whole.buffer, 100, 50), whole.subarray(100, 150)],
              int32: [new Int32Array(whole.buffer, 8, 4), whole.subarray(8, 24)],
            };
            for (const [kind, [value, shown]] of Object.entries(kinds)) {
              const body = await invoke("probe_body", value);
              out.push({n: kind, body, want: await sha256(shown), echoType: "-", echoSame: true});
            }
            return out;
        """, INLINE_LIMIT, TEN_MB)
        for case in got:
            with self.subTest(case["n"]):
                expected_size = case["body"]["size"] if isinstance(case["n"], str) else case["n"]
                self.assertEqual(case["body"], {"bytes": True, "size": expected_size, "sha256": case["want"]})
                if not isinstance(case["n"], str):
                    self.assertEqual(case["echoType"], "[object ArrayBuffer]")
                    self.assertTrue(case["echoSame"])
        self.assertEqual([c["body"]["size"] for c in got[-3:]], [1000, 50, 16])

    def test_a_local_file_answered_as_bytes_arrives_whole(self):
        for name, (path, size, digest) in self.files.items():
            with self.subTest(name):
                got = page(self.app, HELPERS + """
                    const answer = await __KIVO__.core.invoke("probe_read_file", {path: arguments[0]});
                    return {type: Object.prototype.toString.call(answer), size: answer.byteLength,
                            sha256: await sha256(answer)};
                """, path)
                self.assertEqual(got, {"type": "[object ArrayBuffer]", "size": size, "sha256": digest})

    def test_json_text_either_side_of_the_memory_file(self):
        # Each unit is one character of 1, 2, 3 or 4 UTF-8 bytes (the last a surrogate pair in
        # the page); the lengths put the answer's JSON text just below, at and above the limit.
        cases = []
        for unit, width in [("a", 1), ("é", 2), ("€", 3), ("😀", 4)]:
            for length in (0, (INLINE_LIMIT - 2) // width, (INLINE_LIMIT - 2) // width + 1):
                cases.append((unit, length))
        cases.append(("ab\"\\\n", TEN_MB // 8))
        got = page(self.app, HELPERS + """
            const out = [];
            for (const [unit, length] of arguments[0]) {
              const want = unit.repeat(length);
              const ok = await __KIVO__.core.invoke("probe_text", {unit, length});
              let failed;
              try { await __KIVO__.core.invoke("probe_text", {unit, length, fail: true}); }
              catch (e) { failed = e; }
              out.push({unit, length, resolved: ok === want, rejected: failed === want});
            }
            // A JSON body above the limit travels in a memory file too.
            const args = {text: "é".repeat(arguments[1]), n: 1};
            const body = await __KIVO__.core.invoke("probe_body", args);
            out.push({body, want: await sha256(new TextEncoder().encode(JSON.stringify(args)))});
            return out;
        """, cases, INLINE_LIMIT)
        body = got.pop()
        for case in got:
            with self.subTest(unit=case["unit"], length=case["length"]):
                self.assertTrue(case["resolved"])
                self.assertTrue(case["rejected"])
        self.assertEqual(body["body"], {"bytes": False, "size": 2 * INLINE_LIMIT + len('{"text":"","n":1}'),
                                        "sha256": body["want"]})

    def test_calls_of_frames_and_pages_that_went_away_are_dropped(self):
        # A frame's call is still out when the frame is removed.
        got = page(self.app, """
            const f = document.createElement("iframe");
            const loaded = new Promise((r) => f.onload = r);
            f.src = "kivo://localhost/index.html";
            document.body.appendChild(f);
            await loaded;
            f.contentWindow.__KIVO__.core.invoke("probe_hold");
            // The call has reached the window once a later call is answered: calls are answered in order here.
            await __KIVO__.core.invoke("path|basename", {path: "/a"});
            f.remove();
            const released = await __KIVO__.core.invoke("probe_release");
            const after = await __KIVO__.core.invoke("path|basename", {path: "/x/y.txt"});
            return {released, after};
        """)
        self.assertEqual(got, {"released": True, "after": "y.txt"})

        # The page itself goes: a call of the hub is out when the window loads the hub again.
        page(self.app, "__KIVO__.core.invoke('probe_hold'); await __KIVO__.core.invoke('path|basename', {path: '/a'});")
        self.app.driver.get(kivo_e2e.HUB_URL)
        self.app.wait_hub_ready()
        got = page(self.app, """
            return {released: await __KIVO__.core.invoke("probe_release"),
                    after: await __KIVO__.core.invoke("path|basename", {path: "/x/z.txt"}),
                    folders: await __KIVO__.core.invoke("get_hot_folders")};
        """)
        self.assertEqual(got, {"released": True, "after": "z.txt", "folders": []})


if __name__ == "__main__":
    kivo_e2e.main()
