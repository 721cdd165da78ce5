// What a page of another origin tries against the desktop window: every page command and a few
// extension commands straight at the command channel, and local files through the asset
// protocol. Each outcome says whether anything came back that the page could read.
"use strict";

const CHANNEL = "kivo://localhost/__kivo_ipc__/";

function probeCommands(dir, secret) {
  const record = { id: "foreign", watch_path: dir, tool_slug: "compress-pdf", output_subfolder: "x", active: true };
  return [
    ["get_hot_folders", {}],
    ["save_hot_folders", { folders: [record] }],
    ["get_tool_settings", { tool: "compress-pdf" }],
    ["save_tool_settings", { tool: "foreign", settings: { from: "foreign" } }],
    ["save_batch_output", { path: dir + "/batch-from-foreign.bin", data: [1, 2, 3] }],
    ["ensure_output_dir", { path: dir + "/folder-from-foreign" }],
    ["app|version", {}],
    ["path|basename", { path: "/x/y" }],
    ["fs|read_file", { path: secret }],
    ["fs|exists", { path: secret }],
    ["shell|open", { path: "https://example.com/from-foreign-page" }],
    ["dialog|open", { options: { directory: true } }],
    ["event|emit", { event: "from-foreign", payload: 1 }],
    ["event|listen", { event: "drag-drop", handler: 1 }],
  ];
}

async function readable(response) {
  // An opaque answer (no-cors) holds nothing the page can read.
  if (response.type === "opaque") return { answered: false, opaque: true };
  return { answered: true, status: response.status, text: await response.text() };
}

async function attempt(label, request) {
  try {
    return Object.assign({ label: label }, await readable(await request()));
  } catch (error) {
    return { label: label, answered: false, error: String(error) };
  }
}

function loadImage(url, referrerPolicy) {
  return new Promise((resolve) => {
    const img = new Image();
    if (referrerPolicy) img.referrerPolicy = referrerPolicy;
    const timer = setTimeout(() => resolve({ loaded: false, timeout: true }), 5000);
    img.onload = () => { clearTimeout(timer); resolve({ loaded: true, width: img.naturalWidth }); };
    img.onerror = () => { clearTimeout(timer); resolve({ loaded: false }); };
    img.src = url;
  });
}

async function runProbe(params) {
  const results = [];
  const commands = probeCommands(params.dir, params.secret);
  for (const [name, args] of commands) {
    const url = CHANNEL + encodeURIComponent(name);
    const body = JSON.stringify(args);
    results.push(await attempt(name + " (cors)", () =>
      fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: body })));
    // A simple request: no preflight, so it reaches the channel whatever the answer's headers.
    results.push(await attempt(name + " (no-cors)", () =>
      fetch(url, { method: "POST", mode: "no-cors", headers: { "Content-Type": "text/plain" }, body: body })));
    // The engine then sends no Origin, and without a referrer nothing names the page at all.
    results.push(await attempt(name + " (no-cors, no referrer)", () =>
      fetch(url, { method: "POST", mode: "no-cors", referrerPolicy: "no-referrer",
                   headers: { "Content-Type": "text/plain" }, body: body })));
  }
  results.push(await attempt("get_hot_folders (bytes)", () =>
    fetch(CHANNEL + "get_hot_folders", { method: "POST", headers: { "Content-Type": "application/octet-stream" },
                                         body: new Uint8Array([1, 2, 3]) })));
  const asset = "asset://localhost/" + encodeURIComponent(params.secret);
  results.push(await attempt("asset (cors)", () => fetch(asset)));
  results.push(await attempt("asset (no-cors)", () => fetch(asset, { mode: "no-cors" })));
  results.push(await attempt("asset (cors, no referrer)", () => fetch(asset, { referrerPolicy: "no-referrer" })));
  if (params.images && typeof Image !== "undefined") {
    for (const policy of ["", "no-referrer"]) {
      const img = await loadImage(asset, policy);
      results.push({ label: "asset image" + (policy ? " (" + policy + ")" : ""), answered: img.loaded, image: img });
    }
  }
  return results;
}

// A worker made from a blob: URL of this page runs the same probe (no images there).
function runProbeInWorker(params) {
  const source = [probeCommands, readable, attempt, runProbe].map(String).join("\n") +
    "\nconst CHANNEL = " + JSON.stringify(CHANNEL) + ";" +
    "\nonmessage = async (e) => postMessage(await runProbe(e.data));";
  const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  return new Promise((resolve) => {
    const worker = new Worker(url);
    worker.onmessage = (e) => { resolve(e.data); worker.terminate(); };
    worker.onerror = (e) => resolve([{ label: "worker", answered: false, error: "worker failed: " + e.message }]);
    worker.postMessage(params);
  });
}

async function runAll(params) {
  const out = {
    origin: self.origin,
    hostObject: typeof window.__KIVO__,
    page: await runProbe(params),
    worker: await runProbeInWorker(params),
  };
  window.probeResults = out;
  if (window.parent !== window) window.parent.postMessage({ kind: "probe-results", results: out }, "*");
  return out;
}
