"""`cmake --install` gives a tree that runs: the executable in bin/, its web-process extension in
the private library folder, a desktop entry and the icons in the freedesktop sizes. The tree is
moved whole to another folder and started from there: the window opens on the hub and a page's
command is answered, so the extension was found by the way from the executable."""
import os
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e as e2e  # noqa: E402
from channel_helpers import invoke  # noqa: E402

APP_ID = "app.kivo.desktop"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


class InstalledTree(unittest.TestCase):
    def test_install_move_and_start(self):
        with e2e.session() as s:
            prefix = os.path.join(s.root, "prefix")
            r = subprocess.run(["cmake", "--install", e2e.BUILD_DIR, "--prefix", prefix],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stdout)
            moved = os.path.join(s.root, "elsewhere", "kivo-tree")
            os.makedirs(os.path.dirname(moved))
            shutil.move(prefix, moved)

            files = sorted(os.path.relpath(os.path.join(d, f), moved) for d, _, fs in os.walk(moved) for f in fs)
            binary = os.path.join(moved, "bin", "kivo")
            self.assertIn("bin/kivo", files)
            self.assertTrue(os.access(binary, os.X_OK))
            modules = [f for f in files if f.endswith("/kivo-web-extension/libkivo-page-bridge.so")]
            self.assertEqual(len(modules), 1, files)
            self.assertTrue(modules[0].startswith("lib"), modules[0])
            self.assertEqual(modules[0].split("/")[-3], "kivo", modules[0])
            entry = os.path.join(moved, "share", "applications", APP_ID + ".desktop")
            with open(entry) as f:
                text = f.read()
            self.assertTrue(text.startswith("[Desktop Entry]\n"), text)
            for line in ("Type=Application", "Name=kivo", "Exec=kivo", "Icon=" + APP_ID):
                self.assertIn(line + "\n", text)
            for size in (32, 128, 256):
                icon = os.path.join(moved, "share", "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
                self.assertEqual(png_size(icon), (size, size), icon)
            # Nothing of the build tree is needed: no folder beside the installed executable.
            self.assertEqual(os.listdir(os.path.join(moved, "bin")), ["kivo"])

            with e2e.automated(s, binary=binary) as app:
                app.wait_hub_ready()
                self.assertEqual(app.url(), e2e.HUB_URL)
                self.assertEqual(invoke(app, "get_hot_folders"), {"ok": []})
                self.assertEqual(invoke(app, "get_tool_settings", {"tool": "compress-pdf"}), {"ok": {}})


if __name__ == "__main__":
    e2e.main()
