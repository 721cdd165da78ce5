// Runs the global API scripts in fresh script contexts with a recording page bridge and checks
// the host object they build and what they send over the command channel.
//   node global_scripts_check.js <scripts dir>
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const dir = process.argv[2];
const order = ["core", "dialog", "fs", "log", "notification", "shell", "windowState"];
const sources = Object.fromEntries(order.map((n) => [n, fs.readFileSync(path.join(dir, n + ".js"), "utf8")]));

// A frame: its global object is its window, holding the page bridge's native object as a frame
// of the application origin does at document start (none when `withBridge` is false).
// `answer(name, body)` gives { ok, answer } (the answer as the native side hands it over: JSON
// text or an ArrayBuffer) or throws, as the native function does when it cannot send.
function frame(answer, withBridge = true) {
  const calls = [];
  const timerErrors = [];
  const sandbox = {
    TextDecoder,
    setTimeout: (fn) => {
      try {
        fn();
      } catch (error) {
        timerErrors.push(error);
      }
    },
  };
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  if (withBridge) {
    const native = {
      invoke(name, body, done) {
        calls.push({ name, body });
        const a = answer(name, body);
        // The answer comes later, from the event loop, as the real one does.
        setImmediate(() => done(a.ok, a.answer));
      },
    };
    Object.defineProperty(sandbox, "__kivo_bridge__", { value: native, configurable: true, enumerable: false });
  }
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

const ok = (value) => () => ({ ok: true, answer: JSON.stringify(value) });
// Values made in the frame's realm have that realm's prototypes; compare their JSON form.
const plain = (v) => JSON.parse(JSON.stringify(v));
const lastArgs = (f) => JSON.parse(f.calls[f.calls.length - 1].body);
const lastName = (f) => f.calls[f.calls.length - 1].name;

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

check("invoke: the native object is taken and hidden, JSON and byte bodies, answers and errors", async () => {
  let reply = ok({ a: 1 });
  const f = frame((name, body) => reply(name, body));
  f.run("core");
  assert.equal(Object.getOwnPropertyDescriptor(f.sandbox, "__kivo_bridge__"), undefined,
    "the native object is gone from the global object");
  const { invoke, convertFileSrc } = f.sandbox.__KIVO__.core;

  assert.deepEqual(plain(await invoke("get_hot_folders")), { a: 1 });
  assert.deepEqual(f.calls[0], { name: "get_hot_folders", body: "{}" });

  await invoke("dialog|open", { options: { directory: true } });
  assert.equal(lastName(f), "dialog|open");
  assert.deepEqual(lastArgs(f), { options: { directory: true } });
  await invoke("x", () => 1);
  assert.equal(f.calls[f.calls.length - 1].body, "null", "a value with no JSON form");
  await assert.rejects(invoke("x", { big: 1n }), (e) => typeof e === "string" && /invalid arguments for command x/.test(e));
  const callsBefore = f.calls.length;
  await assert.rejects(invoke("a\ud800"), (e) => e === "the command name is not valid");
  assert.equal(f.calls.length, callsBefore, "a name with no UTF-8 form is not sent");

  // Bytes cross as bytes: an ArrayBuffer (of another realm too) as it is, any view as a
  // Uint8Array over exactly the bytes it shows.
  const bytes = f.eval("new Uint8Array([1, 2, 3])");
  await invoke("save_batch_output", bytes);
  assert.deepEqual([...f.calls[f.calls.length - 1].body], [1, 2, 3]);
  const buffer = new ArrayBuffer(2);
  await invoke("x", buffer);
  assert.equal(f.calls[f.calls.length - 1].body, buffer);
  await invoke("x", f.eval("new DataView(new Uint8Array([9, 8, 7, 6]).buffer, 1, 2)"));
  const sent = f.calls[f.calls.length - 1].body;
  assert.equal(Object.prototype.toString.call(sent), "[object Uint8Array]");
  assert.deepEqual([...sent], [8, 7]);

  // An answer of bytes arrives as an ArrayBuffer; the fs part gives it as a Uint8Array.
  const answered = new Uint8Array([5, 6, 7]).buffer;
  reply = () => ({ ok: true, answer: answered });
  assert.equal(await invoke("fs|read_file", { path: "/f" }), answered);
  f.run("fs");
  assert.deepEqual([...(await f.sandbox.__KIVO__.fs.readFile("/f"))], [5, 6, 7]);

  reply = () => ({ ok: false, answer: JSON.stringify("Command window|set_title not allowed by ACL") });
  await assert.rejects(f.sandbox.__KIVO__.window.getCurrentWindow().setTitle("x"),
    (e) => e === "Command window|set_title not allowed by ACL");
  assert.deepEqual(lastArgs(f), { label: "main", value: "x" });
  reply = () => ({ ok: true, answer: "{not json" });
  await assert.rejects(invoke("app|version"), (e) => e === "command app|version gave an answer that is not JSON");
  reply = () => ({ ok: false, answer: "plain text" });
  await assert.rejects(invoke("app|version"), (e) => e === "plain text");

  reply = () => {
    throw new TypeError("no page");
  };
  await assert.rejects(invoke("app|version"), (e) => typeof e === "string" && /could not be reached/.test(e));

  // A page that later plants an object of its own, or replaces what a call goes through, cannot
  // see or change the channel's calls.
  reply = ok("1.0.3");
  let intercepted = false;
  const spy = () => {
    intercepted = true;
    throw new Error("intercepted");
  };
  f.sandbox.__kivo_bridge__ = { invoke: spy };
  f.eval("Reflect.apply = function () { throw new Error('intercepted'); }; JSON.stringify = () => 'x';" +
    "Promise = function () {};");
  assert.equal(await f.sandbox.__KIVO__.app.getVersion(), "1.0.3");
  assert.equal(intercepted, false);
  assert.equal(lastName(f), "app|version");

  // A frame where the core script runs but no native object was given: calls fail, never hang.
  const bare = frame(ok(null), false);
  bare.run("core");
  await assert.rejects(bare.sandbox.__KIVO__.core.invoke("app|version"),
    (e) => typeof e === "string" && /could not be reached/.test(e));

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
    [() => k.window.getCurrentWindow().setFullscreen(true), "window|set_fullscreen", { label: "main", value: true }],
    [() => k.window.getCurrentWindow().setSize(new k.dpi.LogicalSize(3, 4)), "window|set_size",
      { label: "main", value: { Logical: { width: 3, height: 4 } } }],
    [() => k.window.getCurrentWindow().setPosition(new k.dpi.PhysicalPosition(5, 6)), "window|set_position",
      { label: "main", value: { Physical: { x: 5, y: 6 } } }],
    [() => k.window.getCurrentWindow().setFocus(), "window|set_focus", { label: "main" }],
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

check("menu and tray objects send their resource id (and kind) with each call's arguments, as written", async () => {
  // Each answer for "new" gives the resource id and the item's id; every other call answers true.
  const f = frame((name) => ({ ok: true, answer: JSON.stringify(name === "menu|new" || name === "tray|new" ? [7, "i"] : true) }));
  f.run("core");
  const { menu, tray, image, window: windowPart } = f.sandbox.__KIVO__;
  const item = await menu.MenuItem.new({ text: "Open" });
  const checkItem = await menu.CheckMenuItem.new();
  const icon = await menu.IconMenuItem.new();
  const sub = await menu.Submenu.new();
  const m = await menu.Menu.new();
  const t = await tray.TrayIcon.new();
  const img = new image.Image(9);
  const win = windowPart.getCurrentWindow();
  assert.deepEqual([item.rid, item.id, item.kind, checkItem.kind, icon.kind, sub.kind, m.kind], [7, "i", "MenuItem", "Check",
    "Icon", "Submenu", "Menu"]);
  // The body exactly as sent: the names and their order.
  const table = [
    [() => item.text(), "menu|text", '{"rid":7,"kind":"MenuItem"}'],
    [() => item.setText("T"), "menu|set_text", '{"rid":7,"kind":"MenuItem","text":"T"}'],
    [() => item.isEnabled(), "menu|is_enabled", '{"rid":7,"kind":"MenuItem"}'],
    [() => item.setEnabled(false), "menu|set_enabled", '{"rid":7,"kind":"MenuItem","enabled":false}'],
    [() => item.setAccelerator("Ctrl+O"), "menu|set_accelerator", '{"rid":7,"kind":"MenuItem","accelerator":"Ctrl+O"}'],
    [() => checkItem.isChecked(), "menu|is_checked", '{"rid":7}'],
    [() => checkItem.setChecked(true), "menu|set_checked", '{"rid":7,"checked":true}'],
    [() => checkItem.setText("C"), "menu|set_text", '{"rid":7,"kind":"Check","text":"C"}'],
    [() => icon.setIcon(img), "menu|set_icon", '{"rid":7,"icon":9}'],
    [() => icon.setIcon("i.png"), "menu|set_icon", '{"rid":7,"icon":"i.png"}'],
    [() => m.append(item), "menu|append", '{"rid":7,"kind":"Menu","items":[[7,"MenuItem"]]}'],
    [() => m.prepend([checkItem, { item: "Separator" }]), "menu|prepend",
      '{"rid":7,"kind":"Menu","items":[[7,"Check"],{"item":"Separator"}]}'],
    [() => m.insert([icon], 2), "menu|insert", '{"rid":7,"kind":"Menu","items":[[7,"Icon"]],"position":2}'],
    [() => m.remove(sub), "menu|remove", '{"rid":7,"kind":"Menu","item":[7,"Submenu"]}'],
    [() => m.removeAt(1), "menu|remove_at", '{"rid":7,"kind":"Menu","position":1}'],
    [() => m.items(), "menu|items", '{"rid":7,"kind":"Menu"}'],
    [() => m.get("x"), "menu|get", '{"rid":7,"kind":"Menu","id":"x"}'],
    [() => m.popup(), "menu|popup", '{"rid":7,"kind":"Menu","window":null,"at":null}'],
    [() => m.popup(new f.sandbox.__KIVO__.dpi.LogicalPosition(3, 4), win), "menu|popup",
      '{"rid":7,"kind":"Menu","window":"main","at":{"Logical":{"x":3,"y":4}}}'],
    [() => m.setAsAppMenu(), "menu|set_as_app_menu", '{"rid":7}'],
    [() => m.setAsWindowMenu(win), "menu|set_as_window_menu", '{"rid":7,"window":"main"}'],
    [() => m.setAsWindowMenu(), "menu|set_as_window_menu", '{"rid":7,"window":null}'],
    [() => sub.append(item), "menu|append", '{"rid":7,"kind":"Submenu","items":[[7,"MenuItem"]]}'],
    [() => sub.popup(), "menu|popup", '{"rid":7,"kind":"Submenu","window":null,"at":null}'],
    [() => t.setIcon(img), "tray|set_icon", '{"rid":7,"icon":9}'],
    [() => t.setMenu(m), "tray|set_menu", '{"rid":7,"menu":[7,"Menu"]}'],
    [() => t.setMenu(null), "tray|set_menu", '{"rid":7,"menu":null}'],
    [() => t.setTooltip("tip"), "tray|set_tooltip", '{"rid":7,"tooltip":"tip"}'],
    [() => t.setTitle("T"), "tray|set_title", '{"rid":7,"title":"T"}'],
    [() => t.setVisible(false), "tray|set_visible", '{"rid":7,"visible":false}'],
    [() => t.setTempDirPath("/tmp"), "tray|set_temp_dir_path", '{"rid":7,"path":"/tmp"}'],
    [() => t.setIconAsTemplate(true), "tray|set_icon_as_template", '{"rid":7,"asTemplate":true}'],
    [() => t.setShowMenuOnLeftClick(false), "tray|set_show_menu_on_left_click", '{"rid":7,"onLeft":false}'],
  ];
  for (const [call, name, body] of table) {
    assert.equal(await call(), true, name);
    assert.equal(lastName(f), name);
    assert.equal(f.calls[f.calls.length - 1].body, body, name);
  }

  // The methods are as a class body makes them: not enumerable, named, with their declared
  // number of parameters, and each call answers a promise even when its arguments cannot be sent.
  for (const proto of [menu.MenuItem.prototype, menu.CheckMenuItem.prototype, menu.Menu.prototype,
    tray.TrayIcon.prototype, Object.getPrototypeOf(menu.MenuItem.prototype)]) {
    assert.deepEqual(Object.keys(proto), []);
  }
  const shape = (fn) => [fn.name, fn.length];
  assert.deepEqual([m.text, item.setText, m.insert, m.popup, checkItem.setChecked, t.setShowMenuOnLeftClick].map(shape),
    [["text", 0], ["setText", 1], ["insert", 2], ["popup", 2], ["setChecked", 1], ["setShowMenuOnLeftClick", 1]]);
  assert.equal(sub.append, m.append, "a submenu holds items with the menu's own methods");
  const sent = f.calls.length;
  await assert.rejects(m.popup({ get type() { throw new Error("no type"); } }), /no type/);
  assert.equal(f.calls.length, sent, "nothing is sent for arguments that cannot be made");
});

check("bytes go as arrays of numbers and come back as a Uint8Array, in the image and fs parts alike", async () => {
  let reply = ok(true);
  const f = frame((name, body) => reply(name, body));
  for (const name of order) f.run(name);
  const { image, fs } = f.sandbox.__KIVO__;
  const view = f.eval("new Uint8Array([1, 2, 3, 4]).subarray(1, 3)");
  const sent = [
    [() => image.Image.new(view, 1, 2), "image|new", { rgba: [2, 3], width: 1, height: 2 }],
    [() => image.Image.fromBytes(new Uint8Array([5, 6]).buffer), "image|from_bytes", { bytes: [5, 6] }],
    [() => fs.writeFile("/f", view), "fs|write_file", { path: "/f", data: [2, 3] }],
    [() => fs.writeFile("/f", new DataView(new Uint8Array([7, 8, 9]).buffer, 2)), "fs|write_file", { path: "/f", data: [9] }],
    [() => fs.writeFile("/f", new Uint8Array([1]).buffer), "fs|write_file", { path: "/f", data: [1] }],
    [() => fs.writeFile("/f", [4, 5]), "fs|write_file", { path: "/f", data: [4, 5] }],
  ];
  for (const [call, name, args] of sent) {
    await call();
    assert.equal(lastName(f), name);
    assert.deepEqual(lastArgs(f), args, name);
  }
  const bytesOf = (v) => [Object.prototype.toString.call(v), [...v]];
  const answers = [
    [() => JSON.stringify([1, 2]), () => fs.readFile("/f")],
    [() => new Uint8Array([1, 2]).buffer, () => fs.readFile("/f")],
    [() => JSON.stringify([1, 2]), () => new image.Image(3).rgba()],
    [() => new Uint8Array([1, 2]).buffer, () => new image.Image(3).rgba()],
  ];
  for (const [answer, call] of answers) {
    reply = () => ({ ok: true, answer: answer() });
    assert.deepEqual(bytesOf(await call()), ["[object Uint8Array]", [1, 2]]);
  }
  reply = () => ({ ok: true, answer: new TextEncoder().encode("h\u00e9").buffer });
  assert.equal(await fs.readTextFile("/f"), "h\u00e9");
  reply = ok("as text");
  assert.equal(await fs.readTextFile("/f"), "as text");
  reply = ok({ not: "bytes" });
  assert.deepEqual(plain(await fs.readFile("/f")), { not: "bytes" }, "any other answer as it came");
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
