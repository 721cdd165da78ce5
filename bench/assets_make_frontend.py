#!/usr/bin/env python3
"""Makes a synthetic front end for the asset-table benchmarks, the same bytes on every run.

  assets_make_frontend.py profile DIR   824 files, about 130 MB, shaped like the shipped front end
  assets_make_frontend.py get-pair DIR  a 200 KB script and a 25 MB WebAssembly-like file
"""
import os
import random
import sys

MB = 1_000_000


def words(rng, count):
    letters = "abcdefghijklmnopqrstuvwxyz"
    return ["".join(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(count)]


class Maker:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.vocab = words(self.rng, 3000)
        self.punct = [" ", " ", " ", "(", ")", ";\n", ", ", ".", " = ", "{\n  ", "}\n", "\"", "[", "]", " => "]
        # Opcode-like snippets, a few of them frequent, as in compiled code.
        self.snippets = [bytes(self.rng.randrange(256) for _ in range(self.rng.randint(1, 6))) for _ in range(512)]
        self.weights = [1.0 / (i + 1) for i in range(len(self.snippets))]
        self.pool = None

    def text(self, size, head=""):
        parts = [head]
        total = len(head)
        rng = self.rng
        while total < size:
            chunk = rng.choices(self.vocab, k=512)
            seps = rng.choices(self.punct, k=512)
            piece = "".join(w + s for w, s in zip(chunk, seps))
            parts.append(piece)
            total += len(piece)
        return "".join(parts).encode()[:size]

    def binary(self, size):
        return self.rng.randbytes(size)

    def wasm(self, size):
        if self.pool is None:
            # 256 blocks of 64 KiB: more than a 4 MiB window can reach back over.
            self.pool = []
            for _ in range(256):
                block = b"".join(self.rng.choices(self.snippets, weights=self.weights, k=24000))
                self.pool.append(block[:65536].ljust(65536, b"\x0b"))
        out = [b"\x00asm\x01\x00\x00\x00"]
        total = 8
        while total < size:
            out.append(self.rng.choice(self.pool))
            total += 65536
        return b"".join(out)[:size]


def write(root, rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def profile(root):
    m = Maker(20240601)
    rng = m.rng
    files = {}
    html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"></head><body>\n"
    files["index.html"] = m.text(30_000, html)
    files["hub/index.html"] = m.text(40_000, html)
    files["tools/index.html"] = m.text(60_000, html)
    for i in range(264):
        files[f"tools/tool-{i:03d}/index.html"] = m.text(rng.randint(12_000, 40_000), html)
    for i in range(353 - 3 - 264):
        files[f"pages/page-{i:03d}.html"] = m.text(rng.randint(10_000, 40_000), html)
    files["hub/tool-manifest.data.js"] = m.text(1_500_000)
    files["sw.js"] = m.text(8_000)
    files["assets/app-200k.js"] = m.text(200_000)
    for i in range(223 - 3):
        files[f"assets/module-{i:03d}.js"] = m.text(int(rng.lognormvariate(11.47, 0.9)) % 1_200_000 + 2_000)
    files["assets/pdf.worker.mjs"] = m.text(1_100_000)
    for i in range(176):
        files[f"assets/tool-{i:03d}.css"] = m.text(rng.randint(4_000, 20_000))
    for name, size in (("ort-wasm-simd-threaded.jsep", 24_900_000), ("ort-wasm-simd-threaded", 21_600_000),
                       ("gs", 15_533_045)):
        files[f"assets/{name}.wasm"] = m.wasm(size)
    for name, size in (("u2netp", 4_700_000), ("realesr-general-x4v3", 4_900_000), ("face-detection-rfb-320", 1_300_000)):
        files[f"models/{name}.onnx"] = m.binary(size)
    files["media/how-it-works.mp4"] = b"\x00\x00\x00\x18ftypisom" + m.binary(3_000_000)
    for i in range(40):
        files[f"pictures/picture-{i:02d}.webp"] = b"RIFF\x00\x00\x00\x00WEBPVP8 " + m.binary(rng.randint(60_000, 180_000))
    for i in range(6):
        files[f"favicon-{i}.png"] = b"\x89PNG\r\n\x1a\n" + m.binary(30_000)
    for i in range(2):
        files[f"og-image-{i}.jpg"] = b"\xff\xd8\xff\xe0" + m.binary(150_000)
    files["favicon.ico"] = b"\x00\x00\x01\x00" + m.binary(15_000)
    files["favicon.svg"] = m.text(2_000, "<svg xmlns=\"http://www.w3.org/2000/svg\">")
    for i in range(5):
        files[f"fonts/font-{i}.woff2"] = b"wOF2" + m.binary(25_000)
    for i in range(4):
        files[f"text-{i}.txt"] = m.text(500)
    files["sitemap-index.xml"] = m.text(1_000, "<?xml version=\"1.0\"?>")
    files["sitemap-0.xml"] = m.text(40_000, "<?xml version=\"1.0\"?>")
    files["manifest.json"] = m.text(600, "{")
    files["_headers"] = m.text(300)
    files["_redirects"] = m.text(300)
    assert len(files) == 824, len(files)
    for rel, data in files.items():
        write(root, rel, data)
    return files


def get_pair(root):
    m = Maker(7)
    write(root, "assets/app.js", m.text(200_000))
    write(root, "assets/engine.wasm", m.wasm(25_000_000))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("profile", "get-pair"):
        sys.exit(__doc__)
    mode, root = sys.argv[1], sys.argv[2]
    stamp = root.rstrip("/") + ".complete"
    # The large profile is made once per build folder; the pair is made whenever the build asks.
    if mode == "profile" and os.path.exists(stamp):
        return
    if mode == "profile":
        files = profile(root)
        total = sum(len(d) for d in files.values())
        print(f"synthetic front end: {len(files)} files, {total / MB:.1f} MB in {root}")
    else:
        get_pair(root)
    open(stamp, "w").close()


main()
