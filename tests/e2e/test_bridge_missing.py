"""A program whose page bridge is not beside it does not start: without the extension folder, or
with a module there that WebKit cannot load, it ends with status 101 and names the folder it
looked in, before any page can run without its channel."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402

FOLDER = "kivo-web-extension"
MODULE = "libkivo-page-bridge.so"


class BridgeMissing(unittest.TestCase):
    def start_copy(self, s, name, module_bytes=None):
        """Starts a copy of the program in a folder of its own, with no extension folder or with
        one holding `module_bytes` as the module, and answers (exit status, output, folder)."""
        where = os.path.join(s.root, name)
        os.makedirs(where)
        binary = os.path.join(where, "kivo")
        shutil.copy2(kivo_e2e.BINARY, binary)
        folder = os.path.join(where, FOLDER)
        if module_bytes is not None:
            os.makedirs(folder)
            with open(os.path.join(folder, MODULE), "wb") as f:
                f.write(module_bytes)
        # Started through a link elsewhere: the folder is looked for beside the program itself.
        link = os.path.join(s.root, name + "-link")
        os.symlink(binary, link)
        proc = s.launch(binary=link)
        return s.wait_exit(proc, 30), s.output_of(proc), folder

    def test_missing_or_unloadable_extension_ends_with_101_naming_the_folder(self):
        with kivo_e2e.session() as s:
            status, out, folder = self.start_copy(s, "no-folder")
            self.assertEqual(status, 101, out)
            self.assertIn("the page bridge extension is missing: no " + MODULE + " in " + folder + "\n", out)
            self.assertEqual(s.find_windows(), [])

            status, out, folder = self.start_copy(s, "broken-module", b"not a shared library\n")
            self.assertEqual(status, 101, out)
            self.assertIn("the page bridge did not start in the web process: the extension in " + folder +
                          " could not be loaded\n", out)

            # The control: the same copy with the real module beside it starts and shows its window.
            where = os.path.join(s.root, "complete")
            os.makedirs(os.path.join(where, FOLDER))
            shutil.copy2(kivo_e2e.BINARY, os.path.join(where, "kivo"))
            shutil.copy2(os.path.join(os.path.dirname(kivo_e2e.BINARY), FOLDER, MODULE), os.path.join(where, FOLDER))
            proc = s.launch(binary=os.path.join(where, "kivo"))
            wid = s.wait_window()
            s.menu(wid, "Quit")
            self.assertEqual(s.wait_exit(proc), 0, s.output_of(proc))


if __name__ == "__main__":
    kivo_e2e.main()
