#!/usr/bin/python3
"""Writes a front-end folder for reading large files out of the asset table:

    make_reads_frontend.py --base DIR --out DIR [--table-bytes N] [--home]

<out> gets the files of <base> (the hub the tests or the benchmark drive), then:
  big/table.bin       N pseudo-random bytes (25,000,000 unless told), compressible the way
                      program code is, the same bytes on every run
  engine.wasm         a WebAssembly module exporting add(a, b), padded to 1 MiB by a custom
                      section, so compiling it streams more than one piece
  about.html, tools/index.html, legacy.html (bytes that are not UTF-8), data.json, app.js,
  fetch-worker.js     a worker that fetches the URL it is sent and answers the status
  media/clip.webm     a 3 s video (tests/e2e/fixtures/clip-3s.webm), for media elements
With no --home there is no /index.html, so a path the table does not hold is answered 500.
"""
import argparse
import os
import random
import shutil
import sys


def leb(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def section(kind, payload):
    return bytes([kind]) + leb(len(payload)) + payload


def wasm_module(total):
    head = b"\x00asm\x01\x00\x00\x00"
    types = section(1, b"\x01\x60\x02\x7f\x7f\x01\x7f")
    funcs = section(3, b"\x01\x00")
    exports = section(7, b"\x01\x03add\x00\x00")
    code = section(10, b"\x01\x07\x00\x20\x00\x20\x01\x6a\x0b")
    body = head + types + funcs + exports + code
    name = b"padding"
    # A custom section of about the size that brings the module to `total` bytes.
    pad = max(0, total - len(body) - 16)
    payload = bytes([len(name)]) + name + random.Random(7).randbytes(pad)
    return body + section(0, payload)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--base", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--table-bytes", type=int, default=25_000_000)
    ap.add_argument("--home", action="store_true")
    a = ap.parse_args()
    tmp = a.out + ".tmp"
    shutil.rmtree(tmp, ignore_errors=True)
    shutil.copytree(a.base, tmp)
    if not a.home and os.path.exists(os.path.join(tmp, "index.html")):
        os.remove(os.path.join(tmp, "index.html"))
    # 24 symbols drawn at random: Brotli packs them to about 4.6 bits a byte, so decoding does
    # real work, as it does on the product's WebAssembly.
    alphabet = bytes(range(0x30, 0x48))
    table = bytes(alphabet[i % len(alphabet)] for i in range(256))
    write(os.path.join(tmp, "big", "table.bin"), random.Random(25).randbytes(a.table_bytes).translate(table))
    write(os.path.join(tmp, "engine.wasm"), wasm_module(1 << 20))
    write(os.path.join(tmp, "about.html"), "<!doctype html><title>about</title><p>about</p>\n")
    write(os.path.join(tmp, "tools", "index.html"), "<!doctype html><title>tools</title><p>tools</p>\n")
    write(os.path.join(tmp, "legacy.html"), b"<!DOCTYPE html>\n<p>caf\xe9 \xff end</p>\n")
    write(os.path.join(tmp, "data.json"), '{"name": "kivo", "sizes": [1, 2, 3], "text": "caf\u00e9"}\n')
    write(os.path.join(tmp, "app.js"), "export const answer = 42;\n")
    write(os.path.join(tmp, "fetch-worker.js"),
          "onmessage = async (e) => { const r = await fetch(e.data); postMessage([r.status, (await r.arrayBuffer()).byteLength]); };\n")
    os.makedirs(os.path.join(tmp, "media"))
    shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "clip-3s.webm"),
                    os.path.join(tmp, "media", "clip.webm"))
    shutil.rmtree(a.out, ignore_errors=True)
    os.rename(tmp, a.out)


if __name__ == "__main__":
    sys.exit(main())
