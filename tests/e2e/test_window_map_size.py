"""The window appears at its final size: the menu bar is in place before the window is mapped,
so the size the window manager takes it with is the size it keeps, rather than one that grows
by the bar's height right after it appeared."""
import os
import select
import subprocess
import time
import unittest

import kivo_e2e as e2e


def taken_sizes(watch, wid, timeout=20):
    """The size the window `wid` had when the window manager took it, from kivo_map_watch."""
    deadline = time.monotonic() + timeout
    buffer = b""
    while True:
        for line in buffer.split(b"\n")[:-1]:
            parts = line.decode().split()
            if parts[:2] == ["taken", str(wid)]:
                w, h = parts[2].split("x")
                return int(w), int(h)
        left = deadline - time.monotonic()
        if left <= 0:
            raise e2e.Timeout(f"the watcher reported no map of window {wid}: {buffer!r}")
        ready, _, _ = select.select([watch.stdout], [], [], left)
        if ready:
            chunk = os.read(watch.stdout.fileno(), 4096)
            if not chunk:
                raise RuntimeError(f"the watcher ended: {buffer!r}")
            buffer += chunk


class MapSize(unittest.TestCase):
    def test_the_first_size_at_map_is_the_final_size(self):
        with e2e.session() as s:
            watch = s.spawn("map-watch", [e2e.helper("kivo_map_watch")], stdout=subprocess.PIPE)
            self.assertEqual(watch.stdout.readline().strip(), b"ready")
            proc = s.launch()
            wid = s.wait_window()
            # The final state: a 1200 x 800 page below the menu bar.
            bar = s.wait_page_window(wid, 1200, 800)
            self.assertEqual(taken_sizes(watch, wid), (1200, 800 + bar))
            self.assertEqual(s.size(wid), (1200, 800 + bar))
            s.menu(wid, "Quit")
            self.assertEqual(s.wait_exit(proc), 0, s.output_of(proc))


if __name__ == "__main__":
    e2e.main()
