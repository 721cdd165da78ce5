// kivo's host interface: creates window.__KIVO__ in every frame at document start. The other
// scripts each add one part to it.
(function () {
  "use strict";

  // The page bridge's native object for this frame, when the frame is of the application
  // origin: taken into this closure and removed from the global object before any page script
  // runs, so no page script can reach it, replace it or see it.
  const bridge = (function () {
    const own = Object.getOwnPropertyDescriptor(window, "__kivo_bridge__");
    if (own === undefined) {
      return null;
    }
    delete window.__kivo_bridge__;
    return own.value;
  })();

  if (Object.prototype.hasOwnProperty.call(window, "__KIVO__")) {
    return; // already set up in this frame
  }

  // Taken now, before any page script runs, so a page that later replaces these cannot see or
  // change what goes over the command channel.
  const bridgeInvoke = bridge !== null ? bridge.invoke : null;
  const apply = Reflect.apply;
  const PromiseReal = Promise;
  const Uint8ArrayReal = Uint8Array;
  const jsonParse = JSON.parse;
  const jsonStringify = JSON.stringify;
  const stringOf = String;
  const isWellFormed = String.prototype.isWellFormed;
  const encode = encodeURIComponent;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const setTimeoutReal = window.setTimeout.bind(window);

  // #include "include/bytes.js"

  function describe(error) {
    return stringOf(error && error.message ? error.message : error);
  }

  function parseAnswer(text) {
    if (text === "") {
      return null;
    }
    return jsonParse(text);
  }

  function invoke(name, args) {
    return new PromiseReal(function (resolve, reject) {
      if (args === undefined) {
        args = {};
      }
      const command = stringOf(name);
      if (!apply(isWellFormed, command, [])) {
        // A lone surrogate has no UTF-8 form: the name would not reach the window as written.
        reject("the command name is not valid");
        return;
      }
      let body;
      if (isArrayBuffer(args)) {
        body = args;
      } else if (isView(args)) {
        // Any view (a DataView too) crosses as the bytes it shows.
        body = new Uint8ArrayReal(args.buffer, args.byteOffset, args.byteLength);
      } else {
        try {
          body = jsonStringify(args);
        } catch (error) {
          reject("invalid arguments for command " + command + ": " + describe(error));
          return;
        }
        if (body === undefined) {
          body = "null"; // a function or symbol has no JSON form
        }
      }
      if (bridgeInvoke === null) {
        reject("the command channel could not be reached: this frame has no page bridge");
        return;
      }
      // One answer per call: JSON text, or an ArrayBuffer for a command that answers bytes.
      function done(ok, answer) {
        if (typeof answer !== "string") {
          (ok ? resolve : reject)(answer);
          return;
        }
        let value;
        try {
          value = parseAnswer(answer);
        } catch (error) {
          reject(ok ? "command " + command + " gave an answer that is not JSON" : answer);
          return;
        }
        (ok ? resolve : reject)(value);
      }
      try {
        apply(bridgeInvoke, bridge, [command, body, done]);
      } catch (error) {
        reject("the command channel could not be reached: " + describe(error));
      }
    });
  }

  function convertFileSrc(path, protocol) {
    if (protocol === undefined) {
      protocol = "asset";
    }
    return protocol + "://localhost/" + encode(path);
  }

  // ---- bulk reads ----

  // The bridged fetch lives in include/bulk_reads.js and is put here when the program is built.
  // The host interface is the core script and one script per extension, so the fetch is no
  // script of its own; put into this closure it shares the page bridge's native object with
  // invoke, and nothing is ever handed from one script to another where a page could see it.
  // #include "include/bulk_reads.js"

  // A native object the page holds by resource id.
  class Resource {
    constructor(rid) {
      this.rid = rid;
    }
    async close() {
      return invoke("resources|close", { rid: this.rid });
    }
  }

  // The methods of a resource class that each send one command, from a table rather than one
  // method written out per command. An entry is method: [command] for a method that sends the
  // object's ids alone, [command, name] for one whose one argument goes under that name, or
  // [command, make] for one whose arguments make(...) turns into the ones sent. `ids(object)`
  // gives what every call sends first ({ rid } or { rid, kind }). The methods are what a class
  // body makes: async, named, with their number of parameters, not enumerable.
  function defineCommands(cls, module, ids, table) {
    for (const name of Object.keys(table)) {
      const command = module + "|" + table[name][0];
      const given = table[name][1];
      const make = typeof given === "string" ? function (value) {
        const one = {};
        one[given] = value;
        return one;
      } : given;
      const method = {
        async [name](...values) {
          const args = ids(this);
          if (make !== undefined) {
            const more = apply(make, undefined, values);
            const keys = Object.keys(more);
            for (let i = 0; i < keys.length; i++) {
              args[keys[i]] = more[keys[i]];
            }
          }
          return invoke(command, args);
        },
      }[name];
      defineProperty(method, "length", { value: make === undefined ? 0 : make.length });
      defineProperty(cls.prototype, name, { value: method, writable: true, configurable: true });
    }
  }

  function ridOf(resource) {
    return { rid: resource.rid };
  }

  const core = freeze({ invoke: invoke, convertFileSrc: convertFileSrc, Resource: Resource });

  // ---- events ----

  const listeners = new Map(); // handler id -> { event, handler, once }
  let nextHandlerId = 1;

  function forget(event, id) {
    if (!listeners.delete(id)) {
      return Promise.resolve();
    }
    return invoke("event|unlisten", { event: event, eventId: id });
  }

  async function register(event, handler, once) {
    if (typeof handler !== "function") {
      throw "the handler of event " + String(event) + " is not a function";
    }
    const id = nextHandlerId++;
    listeners.set(id, { event: event, handler: handler, once: once });
    try {
      await invoke("event|listen", { event: event, handler: id });
    } catch (error) {
      listeners.delete(id);
      throw error;
    }
    return async function unlisten() {
      return forget(event, id);
    };
  }

  function listen(event, handler) {
    return register(event, handler, false);
  }

  function once(event, handler) {
    return register(event, handler, true);
  }

  function emit(event, payload) {
    return invoke("event|emit", { event: event, payload: payload });
  }

  function emitTo(target, event, payload) {
    return invoke("event|emit_to", { target: target, event: event, payload: payload });
  }

  // Called by the native side with { event, payload }.
  function deliver(message) {
    if (message === null || typeof message !== "object") {
      return;
    }
    const matching = [];
    for (const [id, entry] of listeners) {
      if (entry.event === message.event) {
        matching.push([id, entry]);
      }
    }
    for (const [id, entry] of matching) {
      if (entry.once) {
        forget(entry.event, id).catch(function () {});
      }
      try {
        entry.handler({ event: message.event, id: id, payload: message.payload });
      } catch (error) {
        // One failing handler must not keep the event from the others; report it on its own.
        setTimeoutReal(function () {
          throw error;
        }, 0);
      }
    }
  }

  const event = freeze({
    listen: listen,
    once: once,
    emit: emit,
    emitTo: emitTo,
    __deliver: deliver,
  });

  // ---- app ----

  const app = freeze({
    getVersion: function () { return invoke("app|version"); },
    getName: function () { return invoke("app|name"); },
    getIdentifier: function () { return invoke("app|identifier"); },
    getFrameworkVersion: function () { return invoke("app|framework_version"); },
    getBundleType: function () { return invoke("app|bundle_type"); },
    show: function () { return invoke("app|app_show"); },
    hide: function () { return invoke("app|app_hide"); },
    setTheme: function (theme) { return invoke("app|set_app_theme", { theme: theme }); },
    defaultWindowIcon: async function () {
      const rid = await invoke("app|default_window_icon");
      return rid === null ? null : new Image(rid);
    },
  });

  // ---- dpi ----

  // Sizes and positions in logical pixels (independent of the screen's density) or physical
  // ones: four classes of one shape. Each instance holds its kind and two coordinates, and
  // converts to its counterpart in the other unit by a window's scale factor.
  function dpiClasses(quantity, first, second) {
    function make(type) {
      const made = class {
        constructor(a, b) {
          this.type = type;
          this[first] = a;
          this[second] = b;
        }
      };
      defineProperty(made, "name", { value: type + quantity });
      return made;
    }
    const Logical = make("Logical");
    const Physical = make("Physical");
    const conversions = {
      toPhysical(scaleFactor) {
        return new Physical(this[first] * scaleFactor, this[second] * scaleFactor);
      },
      toLogical(scaleFactor) {
        return new Logical(this[first] / scaleFactor, this[second] / scaleFactor);
      },
    };
    // As a class body would define them: writable, configurable, not enumerable.
    const asMethod = (value) => ({ value: value, writable: true, configurable: true });
    defineProperty(Logical.prototype, "toPhysical", asMethod(conversions.toPhysical));
    defineProperty(Physical.prototype, "toLogical", asMethod(conversions.toLogical));
    return [Logical, Physical];
  }

  const [LogicalSize, PhysicalSize] = dpiClasses("Size", "width", "height");
  const [LogicalPosition, PhysicalPosition] = dpiClasses("Position", "x", "y");

  const dpi = freeze({
    LogicalSize: LogicalSize,
    PhysicalSize: PhysicalSize,
    LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition,
  });

  // A size or position as the channel carries it: { Logical: {...} } or { Physical: {...} }.
  function dpiValue(value) {
    if (value === null || typeof value !== "object") {
      return value;
    }
    const inner = "width" in value ? { width: value.width, height: value.height } : { x: value.x, y: value.y };
    const wrapped = {};
    wrapped[value.type === "Physical" ? "Physical" : "Logical"] = inner;
    return wrapped;
  }

  function toPhysicalSize(answer) {
    return answer && typeof answer === "object" ? new PhysicalSize(answer.width, answer.height) : answer;
  }

  function toPhysicalPosition(answer) {
    return answer && typeof answer === "object" ? new PhysicalPosition(answer.x, answer.y) : answer;
  }

  // ---- image ----

  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke("image|new", { rgba: bytesToArray(rgba), width: width, height: height }));
    }
    static async fromBytes(bytes) {
      return new Image(await invoke("image|from_bytes", { bytes: bytesToArray(bytes) }));
    }
    static async fromPath(path) {
      return new Image(await invoke("image|from_path", { path: path }));
    }
    async rgba() {
      return toBytes(await invoke("image|rgba", { rid: this.rid }));
    }
    async size() {
      return invoke("image|size", { rid: this.rid });
    }
  }

  const image = freeze({ Image: Image });

  // ---- menu ----

  class MenuItemBase extends Resource {
    constructor(rid, id, kind) {
      super(rid);
      this.id = id;
      this.kind = kind;
    }
    static async create(kind, options) {
      const answer = await invoke("menu|new", { kind: kind, options: options === undefined ? null : options });
      const rid = Array.isArray(answer) ? answer[0] : answer;
      const id = Array.isArray(answer) ? answer[1] : undefined;
      return new this(rid, id, kind);
    }
  }

  function ridAndKindOf(item) {
    return { rid: item.rid, kind: item.kind };
  }

  function itemRefs(items) {
    const list = Array.isArray(items) ? items : [items];
    return list.map(function (item) {
      return item instanceof MenuItemBase ? [item.rid, item.kind] : item;
    });
  }

  function iconArgument(icon) {
    return { icon: icon instanceof Image ? icon.rid : icon };
  }

  function windowLabel(window) {
    return window && window.label !== undefined ? window.label : null;
  }

  defineCommands(MenuItemBase, "menu", ridAndKindOf, {
    text: ["text"],
    setText: ["set_text", "text"],
    isEnabled: ["is_enabled"],
    setEnabled: ["set_enabled", "enabled"],
  });

  class MenuItem extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(MenuItem, "MenuItem", options);
    }
  }
  defineCommands(MenuItem, "menu", ridAndKindOf, { setAccelerator: ["set_accelerator", "accelerator"] });

  class CheckMenuItem extends MenuItem {
    static async new(options) {
      return MenuItemBase.create.call(CheckMenuItem, "Check", options);
    }
  }
  defineCommands(CheckMenuItem, "menu", ridOf, {
    isChecked: ["is_checked"],
    setChecked: ["set_checked", "checked"],
  });

  class IconMenuItem extends MenuItem {
    static async new(options) {
      return MenuItemBase.create.call(IconMenuItem, "Icon", options);
    }
  }
  defineCommands(IconMenuItem, "menu", ridOf, { setIcon: ["set_icon", iconArgument] });

  class PredefinedMenuItem extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(PredefinedMenuItem, "Predefined", options);
    }
  }

  class Submenu extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(Submenu, "Submenu", options);
    }
  }

  class Menu extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(Menu, "Menu", options);
    }
    static async default() {
      const answer = await invoke("menu|create_default");
      return new Menu(Array.isArray(answer) ? answer[0] : answer, Array.isArray(answer) ? answer[1] : undefined, "Menu");
    }
  }
  defineCommands(Menu, "menu", ridAndKindOf, {
    append: ["append", (items) => ({ items: itemRefs(items) })],
    prepend: ["prepend", (items) => ({ items: itemRefs(items) })],
    insert: ["insert", (items, position) => ({ items: itemRefs(items), position: position })],
    remove: ["remove", (item) => ({ item: itemRefs(item)[0] })],
    removeAt: ["remove_at", "position"],
    items: ["items"],
    get: ["get", "id"],
    popup: ["popup", (at, window) => ({ window: windowLabel(window), at: at === undefined ? null : dpiValue(at) })],
  });
  defineCommands(Menu, "menu", ridOf, {
    setAsAppMenu: ["set_as_app_menu"],
    setAsWindowMenu: ["set_as_window_menu", (window) => ({ window: windowLabel(window) })],
  });

  // Submenus hold items like menus do.
  for (const name of ["append", "prepend", "insert", "remove", "removeAt", "items", "get", "popup"]) {
    Submenu.prototype[name] = Menu.prototype[name];
  }

  const menu = freeze({
    Menu: Menu,
    Submenu: Submenu,
    MenuItem: MenuItem,
    CheckMenuItem: CheckMenuItem,
    IconMenuItem: IconMenuItem,
    PredefinedMenuItem: PredefinedMenuItem,
  });

  // ---- path ----

  function directory(name) {
    return function () {
      return invoke("path|resolve_directory", { directory: name });
    };
  }

  const path = freeze({
    sep: "/",
    delimiter: ":",
    join: function (...paths) { return invoke("path|join", { paths: paths }); },
    normalize: function (path) { return invoke("path|normalize", { path: path }); },
    dirname: function (path) { return invoke("path|dirname", { path: path }); },
    basename: function (path, ext) { return invoke("path|basename", { path: path, ext: ext }); },
    extname: function (path) { return invoke("path|extname", { path: path }); },
    isAbsolute: function (path) { return invoke("path|is_absolute", { path: path }); },
    resolve: function (...paths) { return invoke("path|resolve", { paths: paths }); },
    appDataDir: directory("AppData"),
    appConfigDir: directory("AppConfig"),
    appLocalDataDir: directory("AppLocalData"),
    appCacheDir: directory("AppCache"),
    appLogDir: directory("AppLog"),
    homeDir: directory("Home"),
    desktopDir: directory("Desktop"),
    documentDir: directory("Document"),
    downloadDir: directory("Download"),
    pictureDir: directory("Picture"),
    videoDir: directory("Video"),
    audioDir: directory("Audio"),
    tempDir: directory("Temp"),
  });

  // ---- tray ----

  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      this.id = id;
    }
    static async new(options) {
      const answer = await invoke("tray|new", { options: options === undefined ? {} : options });
      return new TrayIcon(Array.isArray(answer) ? answer[0] : answer, Array.isArray(answer) ? answer[1] : undefined);
    }
    static async getById(id) {
      const rid = await invoke("tray|get_by_id", { id: id });
      return rid === null ? null : new TrayIcon(rid, id);
    }
    static async removeById(id) {
      return invoke("tray|remove_by_id", { id: id });
    }
  }
  defineCommands(TrayIcon, "tray", ridOf, {
    setIcon: ["set_icon", iconArgument],
    setMenu: ["set_menu", (menu) => ({ menu: menu ? [menu.rid, menu.kind] : null })],
    setTooltip: ["set_tooltip", "tooltip"],
    setTitle: ["set_title", "title"],
    setVisible: ["set_visible", "visible"],
    setTempDirPath: ["set_temp_dir_path", "path"],
    setIconAsTemplate: ["set_icon_as_template", "asTemplate"],
    setShowMenuOnLeftClick: ["set_show_menu_on_left_click", "onLeft"],
  });

  const tray = freeze({ TrayIcon: TrayIcon });

  // ---- window ----

  const currentLabel = "main"; // the application's one window and its web view

  // A window and a web view hear and send the application's events as the page does: the event
  // part's functions, as methods of the class (not enumerable, like the class's own).
  const eventMethods = {
    listen(name, handler) {
      return listen(name, handler);
    },
    once(name, handler) {
      return once(name, handler);
    },
    emit(name, payload) {
      return emit(name, payload);
    },
    emitTo(target, name, payload) {
      return emitTo(target, name, payload);
    },
  };
  function addEventMethods(cls) {
    for (const method of Object.keys(eventMethods)) {
      defineProperty(cls.prototype, method, { value: eventMethods[method], writable: true, configurable: true });
    }
  }

  class Window {
    constructor(label) {
      this.label = label;
    }
    innerSize() {
      return this.call("inner_size").then(toPhysicalSize);
    }
    outerSize() {
      return this.call("outer_size").then(toPhysicalSize);
    }
    innerPosition() {
      return this.call("inner_position").then(toPhysicalPosition);
    }
    outerPosition() {
      return this.call("outer_position").then(toPhysicalPosition);
    }
    toggleMaximize() {
      return this.call("internal_toggle_maximize");
    }
    call(command, extra) {
      const args = { label: this.label };
      if (extra !== undefined) {
        for (const key of Object.keys(extra)) {
          args[key] = extra[key];
        }
      }
      return invoke("window|" + command, args);
    }
  }

  addEventMethods(Window);

  // For each method: command of the table, a method that sends the command with the window's
  // label and, where `value` is given, its one argument as { value: value(argument) }.
  function windowCommands(table, value) {
    for (const method of Object.keys(table)) {
      const command = table[method];
      Window.prototype[method] = value === undefined ? function () {
        return this.call(command);
      } : function (argument) {
        return this.call(command, { value: value(argument) });
      };
    }
  }

  // Queries and actions that take nothing but the window's label.
  const plainWindowCommands = {
    title: "title",
    isMaximized: "is_maximized",
    isMinimized: "is_minimized",
    isFullscreen: "is_fullscreen",
    isFocused: "is_focused",
    isDecorated: "is_decorated",
    isResizable: "is_resizable",
    isMaximizable: "is_maximizable",
    isMinimizable: "is_minimizable",
    isClosable: "is_closable",
    isVisible: "is_visible",
    isEnabled: "is_enabled",
    isAlwaysOnTop: "is_always_on_top",
    scaleFactor: "scale_factor",
    theme: "theme",
    currentMonitor: "current_monitor",
    primaryMonitor: "primary_monitor",
    availableMonitors: "available_monitors",
    cursorPosition: "cursor_position",
    center: "center",
    close: "close",
    destroy: "destroy",
    hide: "hide",
    show: "show",
    maximize: "maximize",
    unmaximize: "unmaximize",
    minimize: "minimize",
    unminimize: "unminimize",
    startDragging: "start_dragging",
  };
  windowCommands(plainWindowCommands);

  // Setters that take one value.
  const windowSetters = {
    setTitle: "set_title",
    setResizable: "set_resizable",
    setMaximizable: "set_maximizable",
    setMinimizable: "set_minimizable",
    setClosable: "set_closable",
    setDecorations: "set_decorations",
    setShadow: "set_shadow",
    setAlwaysOnTop: "set_always_on_top",
    setAlwaysOnBottom: "set_always_on_bottom",
    setContentProtected: "set_content_protected",
    setFullscreen: "set_fullscreen",
    setSkipTaskbar: "set_skip_taskbar",
    setCursorGrab: "set_cursor_grab",
    setCursorVisible: "set_cursor_visible",
    setCursorIcon: "set_cursor_icon",
    setIgnoreCursorEvents: "set_ignore_cursor_events",
    setEnabled: "set_enabled",
    setTheme: "set_theme",
    setVisibleOnAllWorkspaces: "set_visible_on_all_workspaces",
    setProgressBar: "set_progress_bar",
    setBackgroundColor: "set_background_color",
    requestUserAttention: "request_user_attention",
  };
  windowCommands(windowSetters, (value) => value);

  // Setters whose value is a size or position.
  const windowGeometrySetters = {
    setSize: "set_size",
    setMinSize: "set_min_size",
    setMaxSize: "set_max_size",
    setPosition: "set_position",
    setCursorPosition: "set_cursor_position",
  };
  windowCommands(windowGeometrySetters, dpiValue);

  Window.prototype.setFocus = function () {
    return this.call("set_focus");
  };
  Window.prototype.setIcon = function (icon) {
    return this.call("set_icon", { value: icon instanceof Image ? icon.rid : bytesToArray(icon) });
  };

  function getCurrentWindow() {
    return new Window(currentLabel);
  }

  async function getAllWindows() {
    const labels = await invoke("window|get_all_windows");
    return Array.isArray(labels) ? labels.map(function (label) { return new Window(label); }) : [];
  }

  const windowPart = freeze({ Window: Window, getCurrentWindow: getCurrentWindow, getAllWindows: getAllWindows });

  // ---- webview ----

  const webviewMethods = {
    size: function () {
      return invoke("webview|webview_size", { label: this.label }).then(toPhysicalSize);
    },
    position: function () {
      return invoke("webview|webview_position", { label: this.label }).then(toPhysicalPosition);
    },
    setSize: function (size) {
      return invoke("webview|set_webview_size", { label: this.label, value: dpiValue(size) });
    },
    setPosition: function (position) {
      return invoke("webview|set_webview_position", { label: this.label, value: dpiValue(position) });
    },
    setFocus: function () {
      return invoke("webview|set_webview_focus", { label: this.label });
    },
    setZoom: function (scaleFactor) {
      return invoke("webview|set_webview_zoom", { label: this.label, value: scaleFactor });
    },
    hide: function () {
      return invoke("webview|webview_hide", { label: this.label });
    },
    show: function () {
      return invoke("webview|webview_show", { label: this.label });
    },
    close: function () {
      return invoke("webview|webview_close", { label: this.label });
    },
    toggleDevtools: function () {
      return invoke("webview|internal_toggle_devtools", { label: this.label });
    },
    print: function () {
      return invoke("webview|print", { label: this.label });
    },
    clearAllBrowsingData: function () {
      return invoke("webview|clear_all_browsing_data", { label: this.label });
    },
  };

  class Webview {
    constructor(window, label) {
      this.window = window;
      this.label = label;
    }
  }
  addEventMethods(Webview);
  for (const method of Object.keys(webviewMethods)) {
    Webview.prototype[method] = webviewMethods[method];
  }

  function getCurrentWebview() {
    return new Webview(getCurrentWindow(), currentLabel);
  }

  async function getAllWebviews() {
    const answer = await invoke("webview|get_all_webviews");
    if (!Array.isArray(answer)) {
      return [];
    }
    return answer.map(function (entry) {
      if (entry !== null && typeof entry === "object") {
        return new Webview(new Window(entry.windowLabel), entry.label);
      }
      return new Webview(getCurrentWindow(), entry);
    });
  }

  const webview = freeze({ Webview: Webview, getCurrentWebview: getCurrentWebview, getAllWebviews: getAllWebviews });

  // ---- webviewWindow: a window and its one web view under one label ----

  class WebviewWindow extends Window {
    constructor(label) {
      super(label);
      this.window = this;
    }
  }
  // The web view's own size and position queries, where a window has none of the same name.
  for (const method of Object.keys(webviewMethods)) {
    if (!(method in WebviewWindow.prototype)) {
      WebviewWindow.prototype[method] = webviewMethods[method];
    }
  }

  function getCurrentWebviewWindow() {
    return new WebviewWindow(currentLabel);
  }

  async function getAllWebviewWindows() {
    const windows = await getAllWindows();
    return windows.map(function (w) { return new WebviewWindow(w.label); });
  }

  const webviewWindow = freeze({
    WebviewWindow: WebviewWindow,
    getCurrentWebviewWindow: getCurrentWebviewWindow,
    getAllWebviewWindows: getAllWebviewWindows,
  });

  // ---- the host object ----

  const kivo = {};
  const parts = {
    app: app,
    core: core,
    dpi: dpi,
    event: event,
    image: image,
    menu: menu,
    mocks: {}, // reserved for tests
    path: path,
    tray: tray,
    webview: webview,
    webviewWindow: webviewWindow,
    window: windowPart,
  };
  for (const name of Object.keys(parts)) {
    defineProperty(kivo, name, { value: parts[name], enumerable: true, writable: false, configurable: false });
  }
  // Stays extensible: each extension script adds its own part.
  defineProperty(window, "__KIVO__", { value: kivo, enumerable: false, writable: false, configurable: false });
})();
