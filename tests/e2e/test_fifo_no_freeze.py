"""FIFOs where a page expects files, through the real channel: a fetch of a FIFO's asset URL and a
save_batch_output onto a FIFO are answered at once with an error, and the window goes on
answering other commands meanwhile, instead of waiting for another program to open the FIFO's
other end."""

import os
import stat
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import AppTestCase  # noqa: E402

# Starts `first` (a fetch of an asset URL, or a save), then asks for the hot folders while it
# runs, and reports whether that other command answered within a second (the limit for "the
# window is not frozen") and how `first` ended.
RACE = """
const [kind, arg] = arguments;
const started = kind === "fetch"
  ? fetch(arg).then(async r => ({status: r.status, text: await r.text()}), e => ({error: String(e)}))
  : __KIVO__.core.invoke("save_batch_output", arg).then(v => ({ok: v}), e => ({error: String(e)}));
const limit = () => new Promise(r => setTimeout(() => r("no answer within 1 s"), 1000));
const other = __KIVO__.core.invoke("get_hot_folders", {}).then(v => ({answered: v}), e => ({answered: String(e)}));
const meanwhile = await Promise.race([other, limit()]);
return {meanwhile, first: await started};
"""

# A generous limit for the whole exchange: only a frozen window (the fault) comes near it.
FROZEN_AFTER = 30


def asset_url(path):
    return "asset://localhost/" + urllib.parse.quote(path, safe="")


class FifoDoesNotFreezeTheWindow(AppTestCase):
    @classmethod
    def prepare(cls, s):
        cls.fifo = os.path.join(s.root, "pipe.bin")
        os.mkfifo(cls.fifo)

    def race(self, kind, arg):
        """Runs RACE in the page. Should the window freeze on the FIFO, the test opens the
        FIFO's other end itself once FROZEN_AFTER has passed, so that the test fails by its
        assertion rather than hanging."""
        outcome = {}

        def run():
            try:
                outcome["result"] = self.app.run_async(RACE, kind, arg)
            except Exception as e:  # reported below
                outcome["result"] = {"error": repr(e)}
        worker = threading.Thread(target=run, daemon=True)
        worker.start()
        worker.join(FROZEN_AFTER)
        if worker.is_alive():
            # Release the window: whichever end it waits for, it gets.
            ends = [os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)]
            try:
                ends.append(os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
            worker.join(FROZEN_AFTER)
            for fd in ends:
                os.close(fd)
            self.fail(f"the window froze on the FIFO ({kind}): {outcome.get('result')}")
        result = outcome["result"]
        self.assertIn("ok", result, result)
        return result["ok"]

    def test_fetching_a_fifos_asset_url(self):
        r = self.race("fetch", asset_url(self.fifo))
        self.assertEqual(r["meanwhile"], {"answered": []})
        self.assertEqual(r["first"], {"status": 404, "text": "not a file: " + self.fifo})

    def test_saving_onto_a_fifo(self):
        r = self.race("save", {"path": self.fifo, "data": [1, 2, 3]})
        self.assertEqual(r["meanwhile"], {"answered": []})
        self.assertEqual(r["first"], {"error": "No such device or address (os error 6)"})
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.fifo).st_mode))


if __name__ == "__main__":
    kivo_e2e.main()
