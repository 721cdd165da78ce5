"""Files dragged from another application onto the window (a real XDND drag under X): the page
hears drag-enter, drag-over and drag-drop with the paths and positions, and can read each dropped
file through its asset URL, byte for byte."""
import os
import unittest

import kivo_e2e as e2e


def hub_checksum(data):
    # The hub's own sum over the bytes it fetched.
    total = 0
    for b in data:
        total = (total * 31 + b) & 0xFFFFFFFF
    return total


class DropFiles(unittest.TestCase):
    def test_dropped_file_and_folder_reach_the_page(self):
        with e2e.session() as s, e2e.automated(s) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            # A name that needs escaping both in the drag's URI list and in the asset URL.
            path = os.path.join(s.root, "drop ä#%.bin")
            data = os.urandom(150_000)
            with open(path, "wb") as f:
                f.write(data)
            folder = os.path.join(s.root, "a folder")
            os.makedirs(os.path.join(folder, "inner"))
            with open(os.path.join(folder, "inner", "x.txt"), "w") as f:
                f.write("x")

            # Positions are in the web view: the menu bar above it is not part of the page.
            view_w, view_h = app.script("return [window.innerWidth, window.innerHeight];")
            self.assertEqual((view_w, view_h), (1200, 800))
            bar = s.wait_page_window(wid, 1200, 800)
            target = {"x": 400, "y": 300 - bar}

            source = s.drag_files([path, folder], wid, [(700, 200), (400, 300)])
            # The drop lands where the page last heard the pointer: let go once it is there,
            # as a user lets go once the pointer rests over the window.
            e2e.wait_until(lambda: any(e["event"] == "drag-over" and e["payload"]["position"] == target
                                       for e in app.hub_state()["events"]), 10,
                           message=f"a drag-over at {target} while the pointer rests over the window")
            ended = s.finish_drag(source)
            self.assertEqual(ended, ["ended"])
            hub = e2e.wait_until(lambda: (lambda h: h if len(h["drops"]) == 2 else None)(app.hub_state()), 15,
                                 message="the page to fetch both dropped paths")

            names = [e["event"] for e in hub["events"]]
            self.assertEqual(names[0], "drag-enter")
            self.assertEqual(names[-1], "drag-drop")
            self.assertTrue(set(names[1:-1]) <= {"drag-over"}, names)
            enter, drop = hub["events"][0]["payload"], hub["events"][-1]["payload"]
            self.assertEqual(enter["paths"], [path, folder])
            self.assertEqual(drop["paths"], [path, folder])

            self.assertEqual(drop["position"], target)
            self.assertTrue(0 <= enter["position"]["x"] < view_w and 0 <= enter["position"]["y"] < view_h,
                            enter["position"])

            file_drop, folder_drop = hub["drops"]
            self.assertEqual(file_drop["path"], path)
            self.assertTrue(file_drop["ok"], file_drop)
            self.assertEqual(file_drop["status"], 200)
            self.assertEqual(file_drop["size"], len(data))
            self.assertEqual(file_drop["checksum"], hub_checksum(data))
            # A folder reaches the page as its own path, not as the files inside it.
            self.assertEqual(folder_drop["path"], folder)
            # The window is where it was: a drop changes nothing of it.
            self.assertEqual(s.size(wid), (1200, 800 + bar))

    def test_drag_that_leaves_without_dropping(self):
        with e2e.session() as s, e2e.automated(s) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            path = os.path.join(s.root, "kept.txt")
            with open(path, "w") as f:
                f.write("not dropped")
            source = s.drag_files([path], wid, [(600, 400)])
            e2e.wait_until(lambda: any(e["event"] == "drag-enter" for e in app.hub_state()["events"]), 10,
                           message="drag-enter")
            ended = s.finish_drag(source, drop=False)
            self.assertEqual(ended[-1], "ended")
            events = e2e.wait_until(
                lambda: (lambda ev: ev if ev and ev[-1]["event"] == "drag-leave" else None)(app.hub_state()["events"]),
                10, message="drag-leave once the pointer left the window")
            self.assertEqual(events[0]["payload"]["paths"], [path])
            self.assertIsNone(events[-1]["payload"])
            self.assertNotIn("drag-drop", [e["event"] for e in events])
            self.assertEqual(app.hub_state()["drops"], [])


if __name__ == "__main__":
    e2e.main()
