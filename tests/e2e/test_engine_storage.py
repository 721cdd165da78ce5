"""The web engine's storage belongs to the application, not to the executable's file name: what
a page put in local storage is there after a restart of a renamed copy of the executable, and
the engine keeps its files in the application's own folders, nothing under an executable's name
or beside the application's data folder."""
import os
import unittest

import kivo_e2e as e2e

KEY = "kivo-e2e-kept"
VALUE = "kept across a rename"
ENGINE_FOLDER = "webview"


def files_holding(root, text):
    """Files below `root` whose bytes hold `text` (in UTF-8 or UTF-16, as a database may keep it)."""
    needles = (text.encode("utf-8"), text.encode("utf-16-le"))
    hits = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            if any(n in data for n in needles):
                hits.append(path)
    return hits


class EngineStorage(unittest.TestCase):
    def run_app(self, s, binary, page_step):
        """Starts `binary` under WebDriver, runs `page_step(app)` on the hub, quits by the menu
        and waits for the process to end; answers what page_step answered."""
        program, status = s.exit_recorder(binary)
        with e2e.automated(s, binary=program) as app:
            app.wait_hub_ready()
            wid = s.wait_window()
            result = page_step(app)
            s.menu(wid, "Quit")
            self.assertEqual(s.wait_status(status), 0)
        return result

    def test_local_storage_survives_a_restart_under_another_name(self):
        with e2e.session() as s:
            def store(app):
                app.script("localStorage.setItem(arguments[0], arguments[1]);", KEY, VALUE)
                # The engine writes in the background: quit once the value is on disk.
                return e2e.wait_until(lambda: files_holding(s.data_home, VALUE), 15,
                                      message="the engine to write the local storage")
            written = self.run_app(s, e2e.BINARY, store)

            renamed = s.copy_program("kivo-renamed")
            seen = self.run_app(s, renamed, lambda app: app.script("return localStorage.getItem(arguments[0]);", KEY))
            self.assertEqual(seen, VALUE)

            # Everything of the engine is in the application's folders, in a folder of its own
            # beside the shell's files.
            engine_data = os.path.join(s.app_data_dir, ENGINE_FOLDER)
            engine_cache = os.path.join(s.cache_home, e2e.APP_ID, ENGINE_FOLDER)
            for path in written + files_holding(s.data_home, VALUE):
                self.assertTrue(path.startswith(engine_data + os.sep), path)
            self.assertEqual(os.listdir(s.data_home), [e2e.APP_ID])
            self.assertEqual(sorted(os.listdir(s.app_data_dir)), sorted([ENGINE_FOLDER, e2e.STATE_FILE_NAME]))
            self.assertTrue(os.path.isdir(engine_cache))
            self.assertEqual(os.listdir(os.path.dirname(engine_cache)), [ENGINE_FOLDER])
            for name in ("kivo", "kivo-renamed"):
                self.assertFalse(os.path.exists(os.path.join(s.data_home, name)), name)
                self.assertFalse(os.path.exists(os.path.join(s.cache_home, name)), name)
            s.state_entry()


if __name__ == "__main__":
    e2e.main()
