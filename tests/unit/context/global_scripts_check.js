// Runs the global API scripts in fresh script contexts with a recording fetch and checks the
// host object they build and what they send over the command channel.
//   node global_scripts_check.js <scripts dir>
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const dir = process.argv[2];
const order = ["core", "dialog", "fs", "log", "notification", "shell", "windowState"];
const sources = Object.fromEntries(order.map((n) => [n, fs.readFileSync(path.join(dir, n + ".js"), "utf8")]));

// A frame: its global object is its window. `answer(url, init)` gives { status, body } or throws.
function frame(answer) {
  const calls = [];
  const timerErrors = [];
  const sandbox = {
    Response,
    Headers,
    TextDecoder,
    setTimeout: (fn) => {
      try {
        fn();
      } catch (error) {
        timerErrors.push(error);
      }
    },
    fetch: async (url, init) => {
      calls.push({ url, init });
      const a = await answer(url, init);
      return new Response(a.body, { status: a.status, headers: a.headers || { "Content-Type": "application/json" } });
    },
  };
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  return {
    sandbox,
    calls,
    timerErrors,
    run(name) {
      vm.runInContext(sources[name], sandbox, { filename: name + ".js" });
    },
    eval(code) {
      return vm.runInContext(code, sandbox);
    },
  };
}

const ok = (value) => () => ({ status: 200, body: JSON.stringify(value) });
// Values made in the frame's realm have that realm's prototypes; compare their JSON form.
const plain = (v) => JSON.parse(JSON.stringify(v));
const lastArgs = (f) => {
  const init = f.calls[f.calls.length - 1].init;
  return JSON.parse(init.body);
};
const lastName = (f) => decodeURIComponent(f.calls[f.calls.length - 1].url.split("/__kivo_ipc__/")[1]);

const checks = [];
const check = (name, fn) => checks.push([name, fn]);

check("an extension script without the core object defines nothing", () => {
  for (const name of order.slice(1)) {
    const f = frame(ok(null));
    const before = Object.getOwnPropertyNames(f.sandbox).sort();
    f.run(name);
    assert.deepEqual(Object.getOwnPropertyNames(f.sandbox).sort(), before, name);
  }
});

check("the core script builds the host object once, and each extension adds its part", () => {
  const f = frame(ok(null));
  f.run("core");
  const kivo = f.sandbox.__KIVO__;
  assert.deepEqual(Object.keys(kivo), ["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray",
    "webview", "webviewWindow", "window"]);
  f.run("core");
  assert.equal(f.sandbox.__KIVO__, kivo, "a second run must keep the first object");
  assert.throws(() => {
    f.sandbox.__KIVO__ = {};
  }, TypeError);
  assert.equal(f.sandbox.__KIVO__, kivo, "the host object cannot be replaced");
  for (const name of order.slice(1)) f.run(name);
  for (const name of order.slice(1)) assert.equal(typeof kivo[name], "object", name);
  assert.equal(f.calls.length, 0, "loading sends nothing");
});

check("invoke: JSON and byte bodies, the channel URL, answers and errors", async () => {
  let reply = ok({ a: 1 });
  const f = frame((url, init) => reply(url, init));
  f.run("core");
  const { invoke, convertFileSrc } = f.sandbox.__KIVO__.core;

  assert.deepEqual(plain(await invoke("get_hot_folders")), { a: 1 });
  let c = f.calls[0];
  assert.equal(c.url, "kivo://localhost/__kivo_ipc__/get_hot_folders");
  assert.equal(c.init.method, "POST");
  assert.equal(c.init.cache, "no-store");
  assert.equal(c.init.headers["Content-Type"], "application/json");
  assert.equal(c.init.body, "{}");

  await invoke("dialog|open", { options: { directory: true } });
  assert.equal(f.calls[1].url, "kivo://localhost/__kivo_ipc__/dialog%7Copen");
  assert.deepEqual(lastArgs(f), { options: { directory: true } });

  const bytes = f.eval("new Uint8Array([1, 2, 3])");
  await invoke("save_batch_output", bytes);
  assert.equal(f.calls[2].init.headers["Content-Type"], "application/octet-stream");
  assert.equal(f.calls[2].init.body, bytes);
  await invoke("x", new ArrayBuffer(2)); // a buffer from another realm is still bytes
  assert.equal(f.calls[3].init.headers["Content-Type"], "application/octet-stream");

  reply = () => ({ status: 403, body: JSON.stringify("Command window|set_title not allowed by ACL") });
  await assert.rejects(f.sandbox.__KIVO__.window.getCurrentWindow().setTitle("x"),
    (e) => e === "Command window|set_title not allowed by ACL");
  assert.deepEqual(lastArgs(f), { label: "main", value: "x" });

  reply = () => {
    throw new TypeError("Load failed");
  };
  await assert.rejects(invoke("app|version"), (e) => typeof e === "string" && /could not be reached/.test(e));

  // A page that replaces fetch later cannot see or change the channel's calls.
  reply = ok("1.0.3");
  let intercepted = false;
  f.sandbox.fetch = async () => {
    intercepted = true;
    throw new Error("intercepted");
  };
  assert.equal(await f.sandbox.__KIVO__.app.getVersion(), "1.0.3");
  assert.equal(intercepted, false);
  assert.equal(lastName(f), "app|version");

  assert.equal(convertFileSrc("/home/u/a b#.png"), "asset://localhost/%2Fhome%2Fu%2Fa%20b%23.png");
  assert.equal(convertFileSrc("/x", "kivo"), "kivo://localhost/%2Fx");
});

check("events: listen, deliver to every handler, unlisten", async () => {
  const f = frame(ok(null));
  f.run("core");
  const { event } = f.sandbox.__KIVO__;
  const seen = [];
  const unlisten = await event.listen("drag-drop", (e) => seen.push(["a", e]));
  assert.equal(lastName(f), "event|listen");
  const first = lastArgs(f);
  assert.equal(first.event, "drag-drop");
  assert.equal(typeof first.handler, "number");
  await event.listen("drag-drop", () => {
    throw new Error("boom");
  });
  await event.listen("drag-drop", (e) => seen.push(["c", e]));
  await event.listen("drag-leave", (e) => seen.push(["other", e]));

  event.__deliver({ event: "drag-drop", payload: { paths: ["/a"], position: { x: 1, y: 2 } } });
  assert.deepEqual(seen.map((s) => s[0]), ["a", "c"]);
  assert.deepEqual(JSON.parse(JSON.stringify(seen[0][1])),
    { event: "drag-drop", id: first.handler, payload: { paths: ["/a"], position: { x: 1, y: 2 } } });
  assert.equal(f.timerErrors.length, 1, "the failing handler's error is reported");

  await unlisten();
  assert.equal(lastName(f), "event|unlisten");
  assert.deepEqual(lastArgs(f), { event: "drag-drop", eventId: first.handler });
  seen.length = 0;
  event.__deliver({ event: "drag-drop", payload: null });
  assert.deepEqual(seen.map((s) => s[0]), ["c"]);

  let once = 0;
  await event.once("tick", () => once++);
  event.__deliver({ event: "tick" });
  event.__deliver({ event: "tick" });
  assert.equal(once, 1);

  await event.emit("e", { v: 1 });
  assert.equal(lastName(f), "event|emit");
  assert.deepEqual(lastArgs(f), { event: "e", payload: { v: 1 } });
  await event.emitTo("main", "e", 2);
  assert.equal(lastName(f), "event|emit_to");
  assert.deepEqual(lastArgs(f), { target: "main", event: "e", payload: 2 });
});

check("each part's functions send their command names and arguments", async () => {
  const f = frame(ok(true));
  for (const name of order) f.run(name);
  const k = f.sandbox.__KIVO__;
  const table = [
    [() => k.app.getVersion(), "app|version", {}],
    [() => k.app.getName(), "app|name", {}],
    [() => k.app.getIdentifier(), "app|identifier", {}],
    [() => k.app.getFrameworkVersion(), "app|framework_version", {}],
    [() => k.app.getBundleType(), "app|bundle_type", {}],
    [() => k.window.getCurrentWindow().isMaximized(), "window|is_maximized", { label: "main" }],
    [() => k.window.getCurrentWindow().innerSize(), "window|inner_size", { label: "main" }],
    [() => k.window.getCurrentWindow().toggleMaximize(), "window|internal_toggle_maximize", { label: "main" }],
    [() => k.window.getCurrentWindow().minimize(), "window|minimize", { label: "main" }],
    [() => k.window.getCurrentWindow().close(), "window|close", { label: "main" }],
    [() => k.webview.getCurrentWebview().size(), "webview|webview_size", { label: "main" }],
    [() => k.webviewWindow.getCurrentWebviewWindow().position(), "webview|webview_position", { label: "main" }],
    [() => k.webviewWindow.getCurrentWebviewWindow().scaleFactor(), "window|scale_factor", { label: "main" }],
    [() => k.path.join("a", "b"), "path|join", { paths: ["a", "b"] }],
    [() => k.path.basename("/a/b.txt", ".txt"), "path|basename", { path: "/a/b.txt", ext: ".txt" }],
    [() => k.path.appDataDir(), "path|resolve_directory", { directory: "AppData" }],
    [() => k.dialog.open({ directory: true }), "dialog|open", { options: { directory: true } }],
    [() => k.dialog.save(), "dialog|save", { options: {} }],
    [() => k.dialog.message("hi", { title: "t", kind: "info" }), "dialog|message", { message: "hi", title: "t", kind: "info" }],
    [() => k.dialog.ask("sure?", "Q"), "dialog|ask", { message: "sure?", title: "Q" }],
    [() => k.dialog.confirm("sure?"), "dialog|confirm", { message: "sure?" }],
    [() => k.fs.readDir("/d"), "fs|read_dir", { path: "/d" }],
    [() => k.fs.mkdir("/d", { recursive: true }), "fs|mkdir", { path: "/d", options: { recursive: true } }],
    [() => k.fs.exists("/d"), "fs|exists", { path: "/d" }],
    [() => k.fs.writeTextFile("/f", "x"), "fs|write_text_file", { path: "/f", data: "x" }],
    [() => k.log.trace("m"), "log|log", { level: 1, message: "m" }],
    [() => k.log.info("m"), "log|log", { level: 3, message: "m" }],
    [() => k.log.error("m"), "log|log", { level: 5, message: "m" }],
    [() => k.notification.isPermissionGranted(), "notification|is_permission_granted", {}],
    [() => k.notification.requestPermission(), "notification|request_permission", {}],
    [() => k.notification.sendNotification("Done"), "notification|notify", { options: { title: "Done" } }],
    [() => k.notification.sendNotification({ title: "T", body: "B" }), "notification|notify", { options: { title: "T", body: "B" } }],
    [() => k.shell.open("https://kivo.app"), "shell|open", { path: "https://kivo.app" }],
    [() => k.shell.open("/f", "gedit"), "shell|open", { path: "/f", with: "gedit" }],
    [() => k.windowState.saveWindowState(k.windowState.StateFlags.ALL), "window-state|save_window_state", { flags: 63 }],
    [() => k.windowState.restoreStateCurrent(3), "window-state|restore_state", { label: "main", flags: 3 }],
    [() => k.windowState.filename(), "window-state|filename", {}],
  ];
  for (const [call, name, args] of table) {
    await call();
    assert.equal(lastName(f), name);
    assert.deepEqual(lastArgs(f), args, name);
  }
  assert.equal(await k.dialog.ask("q"), true);
  assert.deepEqual(plain(new k.dpi.LogicalSize(10, 20).toPhysical(2)), plain(new k.dpi.PhysicalSize(20, 40)));
  assert.equal(k.windowState.StateFlags.SIZE | k.windowState.StateFlags.FULLSCREEN, 33);
  assert.deepEqual(plain(k.mocks), {});

  const g = frame(ok({ width: 1200, height: 800 }));
  g.run("core");
  const size = await g.sandbox.__KIVO__.window.getCurrentWindow().innerSize();
  assert.ok(size instanceof g.sandbox.__KIVO__.dpi.PhysicalSize);
  assert.deepEqual(plain(size), { type: "Physical", width: 1200, height: 800 });
});

(async () => {
  let failed = 0;
  for (const [name, fn] of checks) {
    try {
      await fn();
      console.log("ok   " + name);
    } catch (error) {
      failed++;
      console.log("FAIL " + name + "\n" + (error && error.stack ? error.stack : error));
    }
  }
  process.exitCode = failed ? 1 : 0;
})();
