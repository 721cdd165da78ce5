"""A fetch() body answered by the page bridge is a stream: a file of any size (past 4 GiB too)
streams whole in bounded memory, a body too large for one array rejects arrayBuffer() with an
error the page can catch, an abort or a reload stops the reading and gives the memory and the
descriptor back, and a file that shrinks while it is read ends the stream with an error.

The large files are sparse: only their marker bytes take room on disk. Memory is the web
process's own (VmHWM, VmRSS in /proc), and a descriptor left open shows in /proc/<pid>/fd."""

import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, invoke, page  # noqa: E402
from read_helpers import DEBUG_ENV  # noqa: E402

GIB = 1 << 30
MIB = 1 << 20
HUGE = 5 * GIB + 12345
# Marker bytes, each with zeros beside it: a chunk out of place or read twice moves them.
MARKS = {0: 0x4B, 4 * GIB + 3: 0x5A, HUGE - 1: 0x7E}


def asset_url(path):
    return "asset://localhost/" + urllib.parse.quote(path, safe="")


def sparse_file(path, size, marks=None):
    with open(path, "wb") as f:
        f.truncate(size)
        for at, value in (marks or {}).items():
            f.seek(at)
            f.write(bytes([value]))
    return path


def proc_status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no {field} for process {pid}")


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def web_process(app):
    """The app's one web process (the app is the driver's child)."""
    def one():
        pages = []
        for pid in descendants(app.driver_proc.pid):
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().startswith("WebKitWebProces"):
                        pages.append(pid)
            except OSError:
                pass
        return pages[0] if len(pages) == 1 else None
    return kivo_e2e.wait_until(one, 10, message="the app's one web process")


def open_descriptors(pid, path):
    """How many of the process's descriptors are open on `path`."""
    n = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                n += 1
        except OSError:
            pass
    return n


STREAM = """
const [url, marks, range] = arguments;
const res = await fetch(url, range ? {headers: {Range: range}} : {});
const reader = res.body.getReader();
let total = 0, chunks = 0, first = 0, largest = 0;
const seen = {};
for (;;) {
  const {done, value} = await reader.read();
  if (done) break;
  for (const m of marks) {
    if (m >= total && m < total + value.length) seen[m] = value[m - total];
  }
  if (!chunks) first = value.length;
  largest = Math.max(largest, value.length);
  total += value.length;
  chunks++;
}
return {status: res.status, contentLength: res.headers.get("content-length"), total, chunks, first, largest, seen};
"""


class ReadStreaming(AppTestCase):
    app_env = DEBUG_ENV

    @classmethod
    def prepare(cls, s):
        cls.huge = sparse_file(os.path.join(s.root, "recording.bin"), HUGE, MARKS)
        cls.gig = sparse_file(os.path.join(s.root, "one gig.bin"), GIB)
        cls.three = sparse_file(os.path.join(s.root, "three gig.bin"), 3 * GIB)

    def setUp(self):
        self.app.driver.set_script_timeout(170)

    def around_marks(self):
        return sorted({p for m in MARKS for p in (m - 1, m, m + 1) if 0 <= p < HUGE})

    def test_a_file_past_4_gib_streams_whole_in_bounded_memory(self):
        web = web_process(self.app)
        with open(f"/proc/{web}/clear_refs", "w") as f:
            f.write("5")  # the peak starts again from what is resident now
        marks = self.around_marks()
        got = page(self.app, STREAM, asset_url(self.huge), marks, None)
        peak = proc_status(web, "VmHWM")
        self.assertEqual((got["status"], got["contentLength"], got["total"]), (200, str(HUGE), HUGE))
        self.assertEqual({int(k): v for k, v in got["seen"].items()}, {m: MARKS.get(m, 0) for m in marks})
        # Chunks of a few MiB, not one body.
        self.assertGreater(got["chunks"], 100)
        self.assertLessEqual(got["largest"], 16 * MIB)
        self.assertLess(peak, GIB, "the web process's peak while streaming 5 GiB")
        self.assertEqual(open_descriptors(web, self.huge), 0)

    def test_a_range_past_4_gib_starts_in_place(self):
        start = 4 * GIB + 2
        got = page(self.app, STREAM, asset_url(self.huge), [0, 1, 2], "bytes=%d-" % start)
        self.assertEqual((got["status"], got["contentLength"], got["total"]), (206, str(HUGE - start), HUGE - start))
        self.assertEqual({int(k): v for k, v in got["seen"].items()}, {0: 0, 1: 0x5A, 2: 0})

    def test_reading_a_body_too_large_for_one_array_rejects_and_the_page_goes_on(self):
        result = page(self.app, """
const [url, size] = arguments;
const out = {};
try { new Uint8Array(size); out.engine = "made"; } catch (e) { out.engine = e.name; }
for (const how of ["arrayBuffer", "blob", "bytes"]) {
  const res = await fetch(url);
  try { await res[how](); out[how] = "resolved"; } catch (e) { out[how] = e.name; out.message = e.message; }
  out[how + "Used"] = res.bodyUsed;
}
return out;
""", asset_url(self.huge), HUGE)
        # The engine's own error for an array this large, as a browser gives it.
        self.assertEqual(result["engine"], "RangeError")
        self.assertEqual((result["arrayBuffer"], result["blob"], result["bytes"]), ("RangeError",) * 3, result)
        self.assertNotEqual(result["message"], "Load failed")
        self.assertTrue(result["arrayBufferUsed"])
        self.assertIn("ok", invoke(self.app, "get_hot_folders"))
        self.assertEqual(open_descriptors(web_process(self.app), self.huge), 0)

    def test_aborted_reads_stop_and_give_their_memory_back(self):
        web = web_process(self.app)
        before = proc_status(web, "VmRSS")
        result = page(self.app, """
const [url, times] = arguments;
const out = [];
for (let i = 0; i < times; i++) {
  const controller = new AbortController();
  const reader = (await fetch(url, {signal: controller.signal})).body.getReader();
  const first = await reader.read();
  controller.abort();
  try { await reader.read(); out.push("read on"); } catch (e) { out.push(first.value.length > 0 ? e.name : "empty"); }
}
// A body cancelled by its reader, and one read whole and aborted on its way.
const cancelled = (await fetch(url)).body.getReader();
await cancelled.read();
await cancelled.cancel();
const controller = new AbortController();
const whole = (await fetch(url, {signal: controller.signal})).arrayBuffer();
controller.abort();
try { await whole; out.push("resolved"); } catch (e) { out.push(e.name); }
return out;
""", asset_url(self.gig), 20)
        self.assertEqual(result, ["AbortError"] * 21)
        # Nothing reads the file any more, and what the reads held is let go of.
        kivo_e2e.wait_until(lambda: open_descriptors(web, self.gig) == 0, 20,
                            message="the aborted reads to close the file")
        kivo_e2e.wait_until(lambda: proc_status(web, "VmRSS") - before < 200 * MIB, 60,
                            message="the web process's memory to return after 20 aborted 1 GiB reads")

    def test_a_reload_during_a_read_leaves_nothing_behind(self):
        web = web_process(self.app)
        before = proc_status(web, "VmRSS")
        # The read goes on in the page while the test reloads it.
        self.app.script("""
window.__reading = {chunks: 0};
(async () => {
  const reader = (await fetch(arguments[0])).body.getReader();
  for (;;) { const {done} = await reader.read(); if (done) break; window.__reading.chunks++; }
  window.__reading.done = true;
})();
""", asset_url(self.three))
        kivo_e2e.wait_until(lambda: self.app.script("return window.__reading.chunks;") >= 20, 60,
                            message="the read to be under way")
        self.app.script("location.reload();")
        self.app.wait_hub_ready()
        self.assertIsNone(self.app.script("return window.__reading === undefined ? null : 'old page';"))
        web = web_process(self.app)
        kivo_e2e.wait_until(lambda: open_descriptors(web, self.three) == 0, 20,
                            message="the old page's read to close the file")
        kivo_e2e.wait_until(lambda: proc_status(web, "VmRSS") - before <= 200 * MIB, 60,
                            message="the web process's memory to return after the reload")

    def test_a_file_that_shrinks_while_read_ends_the_stream_with_an_error(self):
        path = os.path.join(self.s.root, "shrinking.bin")
        sparse_file(path, 256 * MIB, {256 * MIB - 1: 1})
        first = page(self.app, """
window.__shrinking = (await fetch(arguments[0])).body.getReader();
return (await window.__shrinking.read()).value.length;
""", asset_url(path))
        self.assertGreater(first, 0)
        os.truncate(path, 40 * MIB)
        result = page(self.app, """
let total = 0;
try {
  for (;;) { const {done, value} = await window.__shrinking.read(); if (done) return "ended"; total += value.length; }
} catch (e) { return {name: e.name, total}; }
""")
        self.assertEqual(result["name"], "TypeError", result)
        # Whatever was read before the cut arrives; nothing past the file's new end does.
        self.assertLess(result["total"] + first, 256 * MIB)
        os.unlink(path)


if __name__ == "__main__":
    kivo_e2e.main()
