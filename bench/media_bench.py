#!/usr/bin/python3
"""Media from local files, in the desktop window: seeks in a 1 GB video, and the command channel
while videos play.

    media_bench.py <kivo executable, e.g. build/src/kivo> [--rounds N] [--keep DIR]

Run under its own Xvfb + openbox, driven through WebKitWebDriver (the end-to-end harness). The
files are made here with the distribution's GStreamer tools:
  - a 1 GB Matroska file of uncompressed 640x360 video at 25 frames a second (about two
    minutes; made in seconds, where an encode to that size takes minutes; a sparse file does
    not play);
  - four 20 s VP8 WebM clips, played at once, looped and muted.

Figures, each the median of its round's samples, rounds alternating:
  - seek to the middle of the 1 GB video: from the start, currentTime set to duration / 2 until
    `seeked` (target <= 50 ms);
  - one invoke round trip (app|version, 1000 calls one after another, the batch timed), idle,
    while the four videos play from their asset URLs, and while the same four play from blob:
    URLs (the engine's own source, no page bridge), in the same rounds; the ratio is playing /
    idle (target <= 1.2), and asset / blob shows what the bridge's source adds to playback.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

BIG_FRAMES = 3000  # 640 * 360 * 1.5 bytes each: 1.04 GB


def asset_url(path):
    return "asset://localhost/" + urllib.parse.quote(path, safe="")


def gst(*pipeline):
    subprocess.run(["gst-launch-1.0", "-q", *pipeline], check=True, stdout=subprocess.DEVNULL)


OPEN = """
const [url, id] = arguments;
const v = document.createElement("video");
v.id = id; v.muted = true; v.preload = "auto";
v.style.cssText = "position: fixed; top: 0; left: 0; width: 80px; height: 60px;";
document.body.appendChild(v);
await new Promise((resolve, reject) => {
  v.addEventListener("loadedmetadata", resolve, {once: true});
  v.addEventListener("error", () => reject(new Error("media error " + (v.error && v.error.code))), {once: true});
  v.src = url;
});
return v.duration;
"""

SEEKS = """
const [id, count] = arguments;
const v = document.getElementById(id);
const seek = (t) => new Promise((resolve) => { v.addEventListener("seeked", resolve, {once: true}); v.currentTime = t; });
const times = [];
for (let i = 0; i < count; ++i) {
  await seek(0);
  const t0 = performance.now();
  await seek(v.duration / 2 + i * 0.04);
  times.push(performance.now() - t0);
}
return times;
"""

INVOKES = """
const [count] = arguments;
// The page's clock ticks in whole milliseconds: one batch is timed, not each call.
const t0 = performance.now();
for (let i = 0; i < count; ++i) await __KIVO__.core.invoke("app|version");
return (performance.now() - t0) * 1000 / count;
"""

PLAY_FOUR = """
const [urls, asBlobs] = arguments;
for (let [i, url] of urls.entries()) {
  // The engine's own source for blob URLs: the same playback without the bridge's element.
  if (asBlobs) url = URL.createObjectURL(await (await fetch(url)).blob());
  const v = document.createElement("video");
  // Small and in view: the engine may hold back media that is not visible.
  v.className = "playing"; v.muted = true; v.loop = true; v.src = url;
  v.style.cssText = `position: fixed; top: 0; left: ${100 + 90 * i}px; width: 80px; height: 60px;`;
  document.body.appendChild(v);
  v.play().catch(() => {});
}
// Playing means the clocks move.
const videos = [...document.querySelectorAll("video.playing")];
const deadline = performance.now() + 15000;
while (videos.some((v) => v.currentTime < 0.3) && performance.now() < deadline)
  await new Promise((r) => setTimeout(r, 50));
return videos.map((v) => v.currentTime >= 0.3 ||
  {time: v.currentTime, ready: v.readyState, network: v.networkState, paused: v.paused, error: v.error && v.error.code});
"""

STOP_FOUR = """
for (const v of document.querySelectorAll("video.playing")) { v.pause(); v.removeAttribute("src"); v.load(); v.remove(); }
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--keep", help="a folder to keep the made files in between runs")
    a = ap.parse_args()
    os.environ["KIVO_BINARY"] = os.path.abspath(a.binary)
    import kivo_e2e
    from channel_helpers import page

    media = a.keep or tempfile.mkdtemp(prefix="kivo-media-bench-")
    os.makedirs(media, exist_ok=True)
    big = os.path.join(media, "big.mkv")
    if not os.path.exists(big):
        gst("videotestsrc", f"num-buffers={BIG_FRAMES}", "pattern=ball", "!",
            "video/x-raw,format=I420,width=640,height=360,framerate=25/1", "!", "matroskamux", "!",
            "filesink", f"location={big}.part")
        os.rename(big + ".part", big)
    clips = [os.path.join(media, f"clip{i}.webm") for i in range(4)]
    for i, clip in enumerate(clips):
        if not os.path.exists(clip):
            gst("videotestsrc", "num-buffers=500", "pattern=ball", f"foreground-color={0xff000000 | (0x40 << (6 * i))}", "!",
                "video/x-raw,width=320,height=240,framerate=25/1", "!", "vp8enc", "deadline=1", "!",
                "webmmux", "!", "filesink", f"location={clip}")
    print(f"big video: {os.path.getsize(big) / 1e9:.2f} GB; four clips of {os.path.getsize(clips[0]) / 1e6:.1f} MB")

    seeks, idle, playing, playing_blobs, blob_stalls = [], [], [], [], []
    try:
        with kivo_e2e.session() as s, kivo_e2e.automated(s) as app:
            app.wait_hub_ready()
            duration = page(app, OPEN, asset_url(big), "big")
            print(f"big video duration: {duration:.1f} s")
            page(app, INVOKES, 200)  # warm-up
            for n in range(a.rounds):
                seeks += page(app, SEEKS, "big", 10)
                idle.append(page(app, INVOKES, 1000))
                # Which kind plays first alternates, so neither always follows the idle batch.
                kinds = [(False, playing), (True, playing_blobs)]
                for as_blobs, into in (kinds if n % 2 == 0 else kinds[::-1]):
                    moving = page(app, PLAY_FOUR, [asset_url(c) for c in clips], as_blobs)
                    if not all(m is True for m in moving):
                        if not as_blobs:
                            sys.exit(f"the four asset videos did not all play: {moving}")
                        blob_stalls.append(sum(m is not True for m in moving))
                    into.append(page(app, INVOKES, 1000))
                    page(app, STOP_FOUR)
    finally:
        if not a.keep:
            shutil.rmtree(media, ignore_errors=True)

    seek_ms = statistics.median(seeks)
    print(f"{'measure':58} {'value':>10} {'target':>10}")
    print(f"{'seek to the middle of 1 GB until seeked (median ms)':58} {seek_ms:10.1f} {'<= 50':>10}"
          f"   min {min(seeks):.1f} max {max(seeks):.1f}, {len(seeks)} seeks")
    i, p, b = statistics.median(idle), statistics.median(playing), statistics.median(playing_blobs)
    print(f"{'invoke round trip, idle (us)':58} {i:10.0f}")
    print(f"{'invoke round trip, four asset videos playing (us)':58} {p:10.0f}")
    print(f"{'invoke round trip, the same four as blob: URLs (us)':58} {b:10.0f}")
    print(f"{'ratio asset videos playing / idle':58} {p / i:10.2f} {'<= 1.20':>10}")
    print(f"{'ratio blob videos playing / idle (the engine alone)':58} {b / i:10.2f}")
    print(f"{'ratio asset / blob videos playing':58} {p / b:10.2f}")
    if blob_stalls:
        print(f"blob reference: in {len(blob_stalls)} of {len(playing_blobs)} rounds some blob videos did not start "
              f"within 15 s ({blob_stalls} of 4): that reference ran with fewer videos")
    print(f"rounds (us): idle {[round(x) for x in idle]}, asset {[round(x) for x in playing]}, "
          f"blob {[round(x) for x in playing_blobs]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
