"""A process that is killed writes no window state: no file appears, and a file already there
keeps its bytes."""
import json
import os
import signal
import unittest

import kivo_e2e as e2e


class KilledProcess(unittest.TestCase):
    def test_killed_process_writes_nothing(self):
        saved = json.dumps({"main": {
            "width": 1000, "height": 700, "x": 40, "y": 30, "prev_x": 0, "prev_y": 0,
            "maximized": False, "visible": True, "decorated": True, "fullscreen": False}}, indent=2)
        for name, existing in [("no file before", None), ("a file before", saved)]:
            with self.subTest(name), e2e.session() as s:
                if existing is not None:
                    s.write_state_file(existing)
                proc = s.launch()
                wid = s.wait_window()
                s.x("xdotool", "windowsize", str(wid), "950", "650")
                s.wait_size(wid, 950, 650)
                os.kill(proc.pid, signal.SIGKILL)
                self.assertEqual(s.wait_exit(proc), -signal.SIGKILL)
                # The web engine keeps its own folder there from the start; nothing else is written.
                shell_files = [f for f in os.listdir(s.app_data_dir) if f != e2e.ENGINE_FOLDER]
                if existing is None:
                    self.assertEqual(shell_files, [])
                else:
                    self.assertEqual(shell_files, [e2e.STATE_FILE_NAME])
                    self.assertEqual(s.read_state_file(), existing)


if __name__ == "__main__":
    e2e.main()
