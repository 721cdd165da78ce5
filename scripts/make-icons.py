#!/usr/bin/env python3
"""Renders kivo's bundle icons from icons/source/kivo.svg.

Writes icons/32x32.png, 128x128.png, 128x128@2x.png, icon.icns and icon.ico. The ICO holds PNG
images of 32, 16, 24, 48 and 64 and 256 pixels in that order: the 32-pixel image comes first because
the build takes the first image as the default window icon. Run it again after changing the artwork
and commit the results; the build itself never renders artwork.

Needs ImageMagick's convert (Debian package imagemagick).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "icons", "source", "kivo.svg")
OUT = os.path.join(ROOT, "icons")

ICO_SIZES = [32, 16, 24, 48, 64, 256]
# ICNS element types holding PNG data, by pixel size.
ICNS_TYPES = [(b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512),
              (b"ic10", 1024)]


def convert_program():
    # Prefer the system's own binary; a wrapper earlier on PATH may behave differently.
    for candidate in ("/usr/bin/convert", shutil.which("convert")):
        if candidate and os.path.exists(candidate):
            return candidate
    sys.exit("make-icons: ImageMagick's convert is not installed (apt-get install imagemagick)")


def render(convert, size, tmp):
    """The artwork as a straight-alpha RGBA PNG of size x size pixels, without time stamps."""
    path = os.path.join(tmp, f"{size}.png")
    # Render large, then scale down: the internal SVG renderer anti-aliases poorly at small sizes.
    subprocess.run([convert, "-background", "none", "-density", "384", SOURCE, "-resize", f"{size}x{size}",
                    "-strip", "-define", "png:exclude-chunks=date,time", f"PNG32:{path}"], check=True)
    with open(path, "rb") as f:
        return f.read()


def make_ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    data = b""
    offset = 6 + 16 * len(images)
    for size, png in images:
        dim = 0 if size >= 256 else size  # 0 means 256 in an ICO directory entry
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def make_icns(elements):
    body = b"".join(kind + struct.pack(">I", 8 + len(png)) + png for kind, png in elements)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    convert = convert_program()
    with tempfile.TemporaryDirectory() as tmp:
        pngs = {size: render(convert, size, tmp) for size in {16, 24, 32, 48, 64, 128, 256, 512, 1024}}
    outputs = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.ico": make_ico([(s, pngs[s]) for s in ICO_SIZES]),
        "icon.icns": make_icns([(kind, pngs[s]) for kind, s in ICNS_TYPES]),
    }
    for name, data in outputs.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(f"make-icons: icons/{name} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
