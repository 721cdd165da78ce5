"""10,000 calls in flight at once over the command channel: every call gets exactly one answer,
and it is its own."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kivo_e2e  # noqa: E402
from channel_helpers import page  # noqa: E402

CALLS = 10000


class ChannelFlood(unittest.TestCase):
    def test_ten_thousand_calls_at_once(self):
        with kivo_e2e.session() as s, kivo_e2e.automated(s) as app:
            app.wait_hub_ready()
            os.makedirs(s.app_data_dir, exist_ok=True)
            # A deadline for the whole flood on a busy machine; a call left unanswered still fails.
            app.driver.set_script_timeout(90)
            outcome = page(app, """
                const n = arguments[0];
                const calls = [];
                for (let i = 0; i < n; i++) {
                  // Three kinds interleaved: a framework command, a refused read and (every
                  // 20th, since each is a file written) a save of the shell's own; each with an
                  // answer that only its own call can have.
                  let call;
                  if (i % 20 === 1) {
                    call = __KIVO__.core.invoke("save_tool_settings", {tool: "flood-" + i, settings: {i: i}})
                      .then((v) => v === null);
                  } else if (i % 2 === 0) {
                    call = __KIVO__.core.invoke("path|basename", {path: "/flood/" + i + ".txt"})
                      .then((v) => v === i + ".txt");
                  } else {
                    call = __KIVO__.core.invoke("get_tool_settings", {tool: "Bad-" + i})
                      .then(() => false, (e) => e === 'invalid tool slug: "Bad-' + i +
                                                     '" (expected lower-case letters, digits and hyphens)');
                  }
                  calls.push(call.catch((e) => "rejected: " + e));
                }
                const answers = await Promise.all(calls);
                const wrong = [];
                answers.forEach((ok, i) => { if (ok !== true) wrong.push([i, ok]); });
                return {wrong: wrong.slice(0, 10), wrongCount: wrong.length};
            """, CALLS)
            self.assertEqual(outcome, {"wrong": [], "wrongCount": 0})

            # Each save wrote its own file with its own value.
            settings = os.path.join(s.app_data_dir, "settings")
            saved = [i for i in range(CALLS) if i % 20 == 1]
            self.assertEqual(sorted(os.listdir(settings)), sorted("flood-%d.json" % i for i in saved))
            for i in saved[::7]:
                with open(os.path.join(settings, "flood-%d.json" % i), encoding="utf-8") as f:
                    self.assertEqual(json.load(f), {"i": i})


if __name__ == "__main__":
    kivo_e2e.main()
