"""Reads as a page makes them: one URL taken with XMLHttpRequest, which always goes through the
schemes, and with fetch(), which the page bridge answers in the application's frames. Each side
gives status, status text, the headers the page can read, the body's length and SHA-256.

Which road a request took shows in the app's debug log (G_MESSAGES_DEBUG=kivo): each scheme and
the bridge log one line per request, "asset scheme: GET <url>", "application scheme: GET <url>"
or "page bridge: GET <url>"."""

import collections
import hashlib
import os
import re
import time

DEBUG_ENV = {"G_MESSAGES_DEBUG": "kivo"}
_ROAD = re.compile(r"kivo-DEBUG: [0-9:.]+: (asset scheme|application scheme|page bridge): ([A-Z]+) (\S+)")


def roads(session):
    """Every request the app logged so far: a Counter of (road, method, url), road being
    "scheme" or "bridge"."""
    seen = collections.Counter()
    for name in os.listdir(session.logs):
        with open(os.path.join(session.logs, name), "rb") as f:
            for m in _ROAD.finditer(f.read().decode("utf-8", "replace")):
                road = "bridge" if m.group(1) == "page bridge" else "scheme"
                # The schemes are given the URL with its fragment; it names no other file.
                seen[(road, m.group(2), m.group(3).split("#")[0])] += 1
    return seen


def new_roads(session, before, expected, timeout=10):
    """The requests logged since `before`, once at least `expected` of them are in (the log is
    written as the app goes)."""
    deadline = time.monotonic() + timeout
    while True:
        now = roads(session) - before
        if sum(now.values()) >= expected or time.monotonic() > deadline:
            return now
        time.sleep(0.05)

READS = """
const [cases, sides] = arguments;
async function digest(buffer) {
  const d = new Uint8Array(await crypto.subtle.digest("SHA-256", buffer));
  return Array.from(d, (b) => b.toString(16).padStart(2, "0")).join("");
}
function headerMap(pairs) {
  const out = {};
  for (const [k, v] of pairs) out[k.toLowerCase()] = v;
  return out;
}
function viaXhr(url, range) {
  return new Promise((resolve) => {
    const x = new XMLHttpRequest();
    x.open("GET", url);
    x.responseType = "arraybuffer";
    if (range) x.setRequestHeader("Range", range);
    x.onload = async () => {
      const pairs = x.getAllResponseHeaders().trim().split(/\\r\\n/).filter((l) => l)
        .map((l) => [l.slice(0, l.indexOf(":")), l.slice(l.indexOf(":") + 1).trim()]);
      resolve({status: x.status, statusText: x.statusText, ok: x.status >= 200 && x.status < 300,
               url: x.responseURL, headers: headerMap(pairs), length: x.response.byteLength,
               sha256: await digest(x.response)});
    };
    x.onerror = () => resolve({error: "network error"});
    x.send();
  });
}
async function viaFetch(url, range) {
  let res;
  try {
    res = await fetch(url, range ? {headers: {Range: range}} : {});
  } catch (e) {
    return {error: "network error", name: e.name};
  }
  const buffer = await res.arrayBuffer();
  return {status: res.status, statusText: res.statusText, ok: res.ok, url: res.url,
          headers: headerMap(res.headers), length: buffer.byteLength, sha256: await digest(buffer)};
}
const out = [];
for (const [url, range] of cases) {
  const row = {};
  for (const side of sides) row[side] = side === "xhr" ? await viaXhr(url, range) : await viaFetch(url, range);
  // The URL as the engine asks for it: absolute, without its fragment.
  const abs = new URL(url, location.href);
  abs.hash = "";
  row.url = abs.href;
  out.push(row);
}
return out;
"""


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                return h.hexdigest()
            h.update(block)
