"""A web process that ends (killed here, as the system's out-of-memory killer would end it) does
not leave a dead window: the page that was shown comes back in a new web process, and its page
commands are answered again; when the new one ends too within seconds, the window loads the hub
page instead. Each end is said in the log.

The WebDriver session does not outlive the web process it drove, so it only opens the page
before the first end; afterwards the test reads the record of answered commands that the probe
build (the product's window and commands) keeps: the hub asks for the hot folders at load."""
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e as e2e  # noqa: E402

PROBE = e2e.helper("kivo_bridge_probe")
# The hub under another address, so that the page shown before an end is told from the hub
# loaded after one.
SHOWN_PAGE = e2e.HUB_URL + "?shown"


def web_processes(group):
    """The pids of the live web processes in the process group `group` (the driver's, which
    holds the app and everything it started)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/comm") as f:
                comm = f.read().strip()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if comm.startswith("WebKitWebProces") and int(fields[2]) == group and fields[0] != "Z":
            found.append(int(entry))
    return found


def one_web_process(group, other_than=()):
    def found():
        pids = [p for p in web_processes(group) if p not in other_than]
        return pids[0] if len(pids) == 1 else None
    return e2e.wait_until(found, 20, message="one new web process")


class WebProcessCrash(unittest.TestCase):
    def test_the_page_comes_back_then_the_hub(self):
        with e2e.session() as s:
            answers = os.path.join(s.root, "answers.txt")

            def answered():
                if not os.path.exists(answers):
                    return []
                with open(answers) as f:
                    return f.read().splitlines()

            def wait_answered(count, page):
                return e2e.wait_until(lambda: len(answered()) >= count and answered()[count - 1], 20,
                                      message=f"answer {count} (so far {answered()})") == "get_hot_folders " + page

            with e2e.automated(s, binary=PROBE, env=s.env(KIVO_PROBE_ANSWERS=answers)) as app:
                app.wait_hub_ready()
                app.driver.get(SHOWN_PAGE)
                app.wait_hub_ready()
                self.assertEqual(answered(), ["get_hot_folders " + e2e.HUB_URL, "get_hot_folders " + SHOWN_PAGE])
                group = app.driver_proc.pid
                first = one_web_process(group)

                os.kill(first, signal.SIGKILL)
                killed_at = time.monotonic()
                # The page that was shown loads again in a new process and its command is answered.
                self.assertTrue(wait_answered(3, SHOWN_PAGE), answered())
                second = one_web_process(group, other_than=(first,))

                # That one ends too, soon after: the hub comes instead. (On a machine so slow that
                # ten seconds went by, the page is rightly loaded again; near the limit either is
                # right.)
                os.kill(second, signal.SIGKILL)
                since = time.monotonic() - killed_at
                if 9 <= since <= 11:
                    self.skipTest(f"the second end came {since:.1f} s after the first, too near the limit to tell")
                self.assertTrue(wait_answered(4, e2e.HUB_URL if since < 9 else SHOWN_PAGE), answered())
                one_web_process(group, other_than=(first, second))

                log = s.output_of(app.driver_proc)
                self.assertEqual(log.count("the web process of window main ended: it crashed"), 2, log)


if __name__ == "__main__":
    e2e.main()
