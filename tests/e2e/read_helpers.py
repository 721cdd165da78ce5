"""Reads as a page makes them: one URL taken with XMLHttpRequest, which always goes through the
schemes, and with fetch(), which the page bridge answers in the application's frames. Each side
gives status, status text, the headers the page can read, the body's length and SHA-256, and
whether the engine's loader saw a request for it (a resource-timing entry)."""

import hashlib

READS = """
const [cases, sides] = arguments;
async function digest(buffer) {
  const d = new Uint8Array(await crypto.subtle.digest("SHA-256", buffer));
  return Array.from(d, (b) => b.toString(16).padStart(2, "0")).join("");
}
function loaded(url) {
  return performance.getEntriesByType("resource").some((e) => e.name === url);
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
performance.setResourceTimingBufferSize(100000);
const out = [];
for (const [url, range] of cases) {
  const row = {};
  for (const side of sides) {
    performance.clearResourceTimings();
    row[side] = side === "xhr" ? await viaXhr(url, range) : await viaFetch(url, range);
    row[side].loader = loaded(url);
  }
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
