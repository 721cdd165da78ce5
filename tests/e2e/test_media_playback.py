"""Media elements play local files by their asset URLs and the application's own files by their
kivo:// URLs, with seeking, through the page bridge's source element; a page of another origin,
an opaque-origin frame and a file outside the asset scope get nothing to play.

Runs on kivo_reads_frontend, whose table holds media/clip.webm (3 s); the local WAV is written
here and the local WebM made here with the distribution's GStreamer tools."""

import math
import os
import struct
import subprocess
import sys
import unittest
import urllib.parse
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase, ForeignSite, page  # noqa: E402

TABLE_VIDEO = "kivo://localhost/media/clip.webm"


def asset_url(path):
    return "asset://localhost/" + urllib.parse.quote(path, safe="")


def write_wav(path, seconds=3.0, rate=8000):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
                               for i in range(int(seconds * rate))))


def make_webm(path, seconds=3):
    frames = 25 * seconds
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={frames}", "pattern=ball", "!",
                    "video/x-raw,width=96,height=64,framerate=25/1", "!", "vp8enc", "deadline=1", "!",
                    "webmmux", "!", "filesink", f"location={path}"], check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


# Plays one URL in a fresh element: how it is made ("video", "audio", "source", "Audio"),
# what its metadata says, whether a seek to 1 s ends in `seeked`, and whether muted playback
# moves the clock on from there. Every step waits for the element's own events (with a
# deadline), so a load that fails ends the probe at once with the element's error.
PLAY = """
const [url, how, deadlineMs] = arguments;
const result = {how, events: []};
let el;
if (how === "Audio") { el = new Audio(url); }
else if (how === "source") {
  el = document.createElement("video");
  const s = document.createElement("source");
  s.src = url;
  el.appendChild(s);
} else { el = document.createElement(how); el.src = url; }
el.muted = true;
el.preload = "auto";
// In view: the engine may hold back the clock of media nobody can see.
el.style.cssText = "position: fixed; top: 0; left: 0; width: 96px; height: 64px;";
if (how !== "Audio") document.body.appendChild(el);
const failed = new Promise((resolve) => {
  const onError = () => resolve({error: el.error ? el.error.code : "source error"});
  el.addEventListener("error", onError);
  if (how === "source") el.firstChild.addEventListener("error", onError);
});
const step = (name) => Promise.race([
  new Promise((resolve) => el.addEventListener(name, () => resolve({ok: name}), {once: true})),
  failed,
  new Promise((resolve) => setTimeout(() => resolve({timeout: name}), deadlineMs)),
]);
try {
  if (how !== "Audio" && how !== "source") result.srcSeen = el.src;
  if (how === "source") result.srcSeen = el.firstChild.src;
  const meta = await step("loadedmetadata");
  result.events.push(meta);
  if (!meta.ok) return result;
  result.duration = el.duration;
  const seeked = step("seeked");
  el.currentTime = 1;
  const s = await seeked;
  result.events.push(s);
  if (!s.ok) return result;
  result.afterSeek = el.currentTime;
  await el.play();
  const deadline = performance.now() + deadlineMs;
  while (el.currentTime <= result.afterSeek + 0.3 && !el.error && performance.now() < deadline)
    await new Promise((r) => setTimeout(r, 50));
  result.playedTo = el.currentTime;
  result.error = el.error ? el.error.code : null;
  return result;
} finally {
  el.pause();
  el.removeAttribute("src");
  if (el.firstChild) el.firstChild.remove();
  el.load();
  el.remove();
}
"""

# The same, from inside a frame the hub makes: `sandbox` null for a frame of the hub's own
# origin, a sandbox value for an opaque-origin one. The frame reports by postMessage.
FRAME_PLAY = """
const [url, sandbox, deadlineMs] = arguments;
const f = document.createElement("iframe");
if (sandbox !== null) f.setAttribute("sandbox", sandbox);
const script = `
  const v = document.createElement("video");
  v.muted = true;
  const report = (what) => parent.postMessage({media: what}, "*");
  v.addEventListener("loadedmetadata", () => report({duration: v.duration}));
  v.addEventListener("error", () => report({error: v.error ? v.error.code : null}));
  v.src = ${JSON.stringify(url)};
  document.body.appendChild(v);
  report({started: self.origin});`;
f.srcdoc = "<!doctype html><body><script>" + script + "<\\/script></body>";
const reports = [];
const done = new Promise((resolve) => {
  addEventListener("message", (e) => {
    if (e.source !== f.contentWindow || !e.data || !e.data.media) return;
    reports.push(e.data.media);
    if (!("started" in e.data.media)) resolve();
  });
  setTimeout(resolve, deadlineMs);
});
document.body.appendChild(f);
await done;
f.remove();
return reports;
"""

DEADLINE_MS = 15000


class MediaCase(AppTestCase):
    def play(self, url, how="video"):
        return page(self.app, PLAY, url, how, DEADLINE_MS)

    def assert_plays(self, url, how="video", duration=3.0):
        r = self.play(url, how)
        self.assertEqual(r["events"], [{"ok": "loadedmetadata"}, {"ok": "seeked"}], (url, how, r))
        self.assertAlmostEqual(r["duration"], duration, delta=0.15, msg=(url, how, r))
        self.assertGreaterEqual(r["afterSeek"], 0.95, (url, how, r))
        self.assertGreater(r["playedTo"], r["afterSeek"] + 0.3, (url, how, r))
        self.assertIsNone(r["error"], (url, how, r))
        # The page sees the URL it set, not one the bridge made of it.
        self.assertEqual(r["srcSeen"] if "srcSeen" in r else url, url)
        return r

    def assert_does_not_play(self, url, how="video"):
        r = self.play(url, how)
        self.assertNotIn({"ok": "loadedmetadata"}, r["events"], (url, r))
        self.assertIn("error", r["events"][0], (url, r))
        return r


class LocalAndTableMedia(MediaCase):
    @classmethod
    def prepare(cls, s):
        cls.folder = os.path.join(s.root, "films and sound ä")
        os.makedirs(cls.folder)
        cls.wav = os.path.join(cls.folder, "tone 440.wav")
        write_wav(cls.wav)
        cls.webm = os.path.join(cls.folder, "ball #1.webm")
        make_webm(cls.webm)
        cls.site = cls.stack.enter_context(ForeignSite())

    def test_local_files_play_from_their_asset_urls(self):
        for path, how in [(self.wav, "audio"), (self.wav, "Audio"), (self.webm, "video"), (self.webm, "source")]:
            with self.subTest(path=os.path.basename(path), how=how):
                self.assert_plays(asset_url(path), how)

    def test_a_table_video_plays_from_its_application_url(self):
        self.assert_plays(TABLE_VIDEO, "video")

    def test_missing_and_malformed_local_files_fail_as_media_errors(self):
        broken = os.path.join(self.folder, "not a video.webm")
        with open(broken, "wb") as f:
            f.write(b"\x00\x01 this is no video at all " * 40)
        for url in [asset_url(os.path.join(self.folder, "missing.webm")), asset_url(broken),
                    "kivo://localhost/media/missing.webm"]:
            with self.subTest(url=url):
                self.assert_does_not_play(url)
        # The window is still there for the next load.
        self.assert_plays(asset_url(self.webm))

    def test_an_opaque_origin_frame_cannot_play_a_local_file(self):
        url = asset_url(self.webm)
        # The control: a frame of the hub's own origin plays it.
        same = page(self.app, FRAME_PLAY, url, None, DEADLINE_MS)
        self.assertEqual(same[0], {"started": "kivo://localhost"}, same)
        self.assertAlmostEqual(same[-1].get("duration", 0), 3.0, delta=0.15, msg=same)
        for sandbox in ["allow-scripts", "allow-scripts allow-popups"]:
            with self.subTest(sandbox=sandbox):
                reports = page(self.app, FRAME_PLAY, url, sandbox, DEADLINE_MS)
                self.assertEqual(reports[0], {"started": "null"}, reports)
                self.assertNotIn("duration", reports[-1], reports)
                self.assertIn("error", reports[-1], reports)

    def test_a_foreign_page_cannot_play_a_local_file(self):
        try:
            self.app.driver.get(self.site.url("index.html"))
            kivo_e2e.wait_until(lambda: self.app.script("return document.readyState === 'complete';"), 20,
                                message="the foreign page")
            self.assertEqual(self.app.script("return self.origin;"), self.site.origin)
            for url, how in [(asset_url(self.webm), "video"), (asset_url(self.wav), "Audio"),
                             (TABLE_VIDEO, "video")]:
                with self.subTest(url=url, how=how):
                    self.assert_does_not_play(url, how)
        finally:
            self.app.driver.get(kivo_e2e.HUB_URL)
            self.app.wait_hub_ready()
        # Back in the hub, the same file plays: the refusal was the foreign page's.
        self.assert_plays(asset_url(self.webm))


class MediaOutsideTheScope(MediaCase):
    """kivo_asset_scope allows only KIVO_ASSET_SCOPE_DIR: the product itself allows every path."""

    @classmethod
    def prepare(cls, s):
        cls.inside = os.path.join(s.root, "inside")
        os.makedirs(cls.inside)
        cls.inside_webm = os.path.join(cls.inside, "clip.webm")
        make_webm(cls.inside_webm)
        cls.outside_webm = os.path.join(s.root, "clip.webm")
        make_webm(cls.outside_webm)
        cls.app_env = {"KIVO_ASSET_SCOPE_DIR": cls.inside}

    app_binary = kivo_e2e.helper("kivo_asset_scope")

    def test_only_files_in_the_scope_play(self):
        self.assert_plays(asset_url(self.inside_webm))
        self.assert_does_not_play(asset_url(self.outside_webm))
        # A path that climbs out of the scope's folder names the file outside it.
        self.assert_does_not_play(asset_url(self.inside + "/../clip.webm"))


if __name__ == "__main__":
    kivo_e2e.main()
