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
  const isView = ArrayBuffer.isView;
  const objectToString = Object.prototype.toString;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const setTimeoutReal = window.setTimeout.bind(window);

  function isArrayBuffer(value) {
    // instanceof fails for a buffer made in another frame.
    return objectToString.call(value) === "[object ArrayBuffer]";
  }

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

  // In a frame with the page bridge, fetch() of a local file's asset URL or of one of the
  // application's own files, for GET with no header but one Range, is answered by the bridge:
  // the window decides the answer exactly as the schemes do, and the body is read from a file
  // descriptor straight into the page's memory instead of crossing the engine's loader 8 KiB at
  // a time. Every other request goes to the engine's own fetch, unchanged.
  const bridgeRead = bridge !== null && typeof bridge.read === "function" ? bridge.read : null;
  if (bridgeRead !== null) {
    const realFetch = window.fetch;
    const ResponseReal = Response;
    const HeadersReal = Headers;
    const URLReal = URL;
    const ReadableStreamReal = ReadableStream;
    const BlobReal = Blob;
    const TextDecoderReal = TextDecoder;
    const TypeErrorReal = TypeError;
    const DOMExceptionReal = DOMException;
    const getter = function (proto, name) {
      return Object.getOwnPropertyDescriptor(proto, name).get;
    };
    const responseArrayBuffer = Response.prototype.arrayBuffer;
    const responseBlob = Response.prototype.blob;
    const responseText = Response.prototype.text;
    const responseJson = Response.prototype.json;
    const responseClone = Response.prototype.clone;
    const responseBytes = Response.prototype.bytes;
    const promiseThen = Promise.prototype.then;
    const responseBody = getter(Response.prototype, "body");
    const responseBodyUsed = getter(Response.prototype, "bodyUsed");
    const responseHeaders = getter(Response.prototype, "headers");
    const headersGet = Headers.prototype.get;
    const headersForEach = Headers.prototype.forEach;
    const streamLocked = getter(ReadableStream.prototype, "locked");
    const streamCancel = ReadableStream.prototype.cancel;
    const signalAborted = getter(AbortSignal.prototype, "aborted");
    const listen = EventTarget.prototype.addEventListener;
    const baseURI = getter(Node.prototype, "baseURI");
    const urlHref = getter(URL.prototype, "href");
    const startsWith = String.prototype.startsWith;
    const indexOf = String.prototype.indexOf;
    const slice = String.prototype.slice;
    const toUpperCase = String.prototype.toUpperCase;
    const toLowerCase = String.prototype.toLowerCase;
    const theDocument = document;

    const arraySlice = Array.prototype.slice;
    function call(fn, self) {
      return apply(fn, self, apply(arraySlice, arguments, [2]));
    }

    // What the bridge needs of a request it answers, or null for one that is the engine's.
    function readPlan(input, init) {
      // A Request object carries more than the bridge reads (its body, its mode, its cache).
      if (typeof input === "object" && input !== null && call(objectToString, input) === "[object Request]") {
        return null;
      }
      let range = null;
      let signal = null;
      if (init !== undefined && init !== null) {
        if (typeof init !== "object") {
          return null;
        }
        if (init.method !== undefined && call(toUpperCase, stringOf(init.method)) !== "GET") {
          return null;
        }
        // A body, another mode, an integrity check or credentials for another origin: the
        // engine's rules for those are more than a plain GET's.
        if ((init.body !== undefined && init.body !== null) || (init.mode !== undefined && init.mode !== "cors") ||
            init.integrity || (init.window !== undefined && init.window !== null) || init.credentials === "include") {
          return null;
        }
        if (init.headers !== undefined) {
          let headers;
          try {
            headers = new HeadersReal(init.headers);
          } catch (error) {
            return null; // the engine's fetch rejects it as it should
          }
          // Any header but Range is left to the engine: its rules for request headers are more
          // than the bridge repeats.
          let other = false;
          call(headersForEach, headers, function (value, name) {
            if (name === "range") {
              range = value;
            } else {
              other = true;
            }
          });
          if (other) {
            return null;
          }
        }
        if (init.signal !== undefined && init.signal !== null) {
          signal = init.signal;
        }
      }
      let href;
      try {
        href = call(urlHref, new URLReal(stringOf(input), call(baseURI, theDocument)));
      } catch (error) {
        return null;
      }
      const local = call(startsWith, href, "asset://localhost/");
      if (!local && href !== "kivo://localhost" && !call(startsWith, href, "kivo://localhost/")) {
        return null;
      }
      const hash = call(indexOf, href, "#");
      return { url: hash < 0 ? href : call(slice, href, 0, hash), range: range, signal: signal, local: local };
    }

    function abortReason(signal) {
      const reason = signal.reason;
      return reason !== undefined ? reason : new DOMExceptionReal("Fetch is aborted", "AbortError");
    }

    // A Response over the bridge's answer. Its body is a stream the web process fills from the
    // answer's file a few MiB at a time, read ahead a little and only while somebody reads, so a
    // body of any size streams in bounded memory. arrayBuffer(), blob(), text(), json() and
    // bytes() of a body nobody has read yet take it in one array instead, filled in place, so
    // the bytes are not copied into the stream and out again. Answers { response, abort }:
    // abort(reason) is what an abort of the request does to the body once it has arrived.
    function makeResponse(plan, answer, native) {
      const status = answer.status;
      const nullBody = status === 204 || status === 205 || status === 304;
      // "open" while the stream may still be read; "claimed" while the body is read in one
      // piece; "done" once it ended, failed, was cancelled or aborted.
      let state = nullBody ? "done" : "open";
      let pulled = false;
      let streamController = null;
      let claimReject = null;
      if (nullBody) {
        native.cancel();
      }
      function stop() {
        state = "done";
        native.cancel();
      }
      const body = nullBody ? null : new ReadableStreamReal({
        start: function (controller) {
          streamController = controller;
        },
        pull: function (controller) {
          pulled = true;
          return new PromiseReal(function (resolve) {
            native.next(function (code, chunk, why) {
              resolve();
              if (state !== "open") {
                return;
              }
              if (code === 0) {
                controller.enqueue(chunk);
                return;
              }
              state = "done";
              if (code === 1) {
                controller.close();
              } else {
                // What the engine gives for a body it could not read to its end.
                controller.error(new TypeErrorReal(why));
              }
            });
          });
        },
        cancel: function () {
          if (state === "open") {
            stop();
          }
        },
      }, { highWaterMark: 0 });
      const response = new ResponseReal(body, { status: status, statusText: answer.text, headers: answer.headers });
      defineProperty(response, "url", { value: plan.url });
      defineProperty(response, "type", { value: plan.local ? "cors" : "basic" });

      // Whether this response's body can still be read in one piece; it then counts as read.
      function claim(self) {
        if (self !== response || state !== "open" || pulled || call(responseBodyUsed, self)) {
          return false;
        }
        const stream = call(responseBody, self);
        if (stream === null || call(streamLocked, stream)) {
          return false;
        }
        state = "claimed";
        call(streamCancel, stream); // marks the body used, as a read would
        return true;
      }
      // The whole body in one Uint8Array. A body larger than the engine can hold in one array
      // rejects with the engine's own error for it, as a browser's does.
      function whole() {
        return new PromiseReal(function (resolve, reject) {
          claimReject = reject;
          try {
            native.all(function (code, bytes, why) {
              claimReject = null;
              state = "done";
              if (code === 0) {
                resolve(bytes);
              } else {
                reject(new TypeErrorReal(why));
              }
            });
          } catch (error) {
            claimReject = null;
            stop();
            reject(error);
          }
        });
      }
      function then(promise, onValue) {
        return call(promiseThen, promise, onValue);
      }
      function contentType(self) {
        const type = call(headersGet, call(responseHeaders, self), "content-type");
        return type === null ? "" : call(toLowerCase, type);
      }
      function decodeText(b) {
        return new TextDecoderReal().decode(b);
      }
      const own = {
        arrayBuffer: function arrayBuffer() {
          return claim(this) ? then(whole(), function (b) { return b.buffer; }) : call(responseArrayBuffer, this);
        },
        blob: function blob() {
          const type = contentType(this);
          return claim(this) ? then(whole(), function (b) { return new BlobReal([b], { type: type }); })
            : call(responseBlob, this);
        },
        text: function text() {
          return claim(this) ? then(whole(), decodeText) : call(responseText, this);
        },
        json: function json() {
          return claim(this) ? then(whole(), function (b) { return jsonParse(decodeText(b)); })
            : call(responseJson, this);
        },
        bytes: function bytes() {
          return claim(this) ? whole() : call(responseBytes, this);
        },
        clone: function clone() {
          // The engine's own: it tees the body's stream.
          const copy = call(responseClone, this);
          if (this === response) {
            defineProperty(copy, "url", { value: plan.url });
            defineProperty(copy, "type", { value: plan.local ? "cors" : "basic" });
          }
          return copy;
        },
      };
      defineProperty(response, "arrayBuffer", { value: own.arrayBuffer, writable: true, configurable: true });
      defineProperty(response, "blob", { value: own.blob, writable: true, configurable: true });
      defineProperty(response, "text", { value: own.text, writable: true, configurable: true });
      defineProperty(response, "json", { value: own.json, writable: true, configurable: true });
      if (typeof responseBytes === "function") {
        defineProperty(response, "bytes", { value: own.bytes, writable: true, configurable: true });
      }
      defineProperty(response, "clone", { value: own.clone, writable: true, configurable: true });

      function abort(reason) {
        if (state === "open") {
          stop();
          try {
            streamController.error(reason);
          } catch (error) {
            // the stream had already ended
          }
        } else if (state === "claimed") {
          const reject = claimReject;
          claimReject = null;
          stop();
          if (reject !== null) {
            reject(reason);
          }
        }
      }
      return { response: response, abort: abort };
    }

    const fetch = function fetch(input, init) {
      const plan = readPlan(input, init);
      if (plan === null) {
        return apply(realFetch, window, arguments);
      }
      return new PromiseReal(function (resolve, reject) {
        const signal = plan.signal;
        if (signal !== null && call(signalAborted, signal)) {
          reject(abortReason(signal));
          return;
        }
        let settled = false;
        let abortBody = null;
        if (signal !== null) {
          call(listen, signal, "abort", function () {
            if (!settled) {
              settled = true;
              reject(abortReason(signal));
            } else if (abortBody !== null) {
              abortBody(abortReason(signal));
            }
          }, { once: true });
        }
        function done(status, text, type, headers, body) {
          const hasBody = typeof body === "object" && body !== null;
          if (settled) {
            if (hasBody) {
              body.cancel(); // aborted meanwhile: nobody reads it
            }
            return;
          }
          settled = true;
          try {
            // 0: the request failed (or CORS blocked it). A status below 200 or above 599
            // cannot make a Response; the engine treats such an answer as a network error.
            if (!hasBody || status < 200 || status > 599) {
              if (hasBody) {
                body.cancel();
              }
              reject(new TypeErrorReal("Load failed"));
              return;
            }
            const made = makeResponse(plan, { status: status, text: text, headers: jsonParse(headers) }, body);
            abortBody = made.abort;
            resolve(made.response);
          } catch (error) {
            if (hasBody) {
              body.cancel();
            }
            reject(new TypeErrorReal("Load failed"));
          }
        }
        try {
          apply(bridgeRead, bridge, [plan.url, plan.range, done]);
        } catch (error) {
          settled = true;
          reject(new TypeErrorReal(describe(error)));
        }
      });
    };
    defineProperty(fetch, "length", { value: 1 }); // as the engine's own
    defineProperty(window, "fetch", { value: fetch, writable: true, configurable: true, enumerable: true });
  }

  // A native object the page holds by resource id.
  class Resource {
    constructor(rid) {
      this.rid = rid;
    }
    async close() {
      return invoke("resources|close", { rid: this.rid });
    }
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

  function bytesToArray(bytes) {
    if (isArrayBuffer(bytes)) {
      return Array.from(new Uint8Array(bytes));
    }
    if (isView(bytes)) {
      return Array.from(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    }
    return bytes;
  }

  function toBytes(answer) {
    if (isArrayBuffer(answer)) {
      return new Uint8Array(answer);
    }
    if (Array.isArray(answer)) {
      return Uint8Array.from(answer);
    }
    return answer;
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
    async text() {
      return invoke("menu|text", { rid: this.rid, kind: this.kind });
    }
    async setText(text) {
      return invoke("menu|set_text", { rid: this.rid, kind: this.kind, text: text });
    }
    async isEnabled() {
      return invoke("menu|is_enabled", { rid: this.rid, kind: this.kind });
    }
    async setEnabled(enabled) {
      return invoke("menu|set_enabled", { rid: this.rid, kind: this.kind, enabled: enabled });
    }
  }

  function itemRefs(items) {
    const list = Array.isArray(items) ? items : [items];
    return list.map(function (item) {
      return item instanceof MenuItemBase ? [item.rid, item.kind] : item;
    });
  }

  class MenuItem extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(MenuItem, "MenuItem", options);
    }
    async setAccelerator(accelerator) {
      return invoke("menu|set_accelerator", { rid: this.rid, kind: this.kind, accelerator: accelerator });
    }
  }

  class CheckMenuItem extends MenuItem {
    static async new(options) {
      return MenuItemBase.create.call(CheckMenuItem, "Check", options);
    }
    async isChecked() {
      return invoke("menu|is_checked", { rid: this.rid });
    }
    async setChecked(checked) {
      return invoke("menu|set_checked", { rid: this.rid, checked: checked });
    }
  }

  class IconMenuItem extends MenuItem {
    static async new(options) {
      return MenuItemBase.create.call(IconMenuItem, "Icon", options);
    }
    async setIcon(icon) {
      return invoke("menu|set_icon", { rid: this.rid, icon: icon instanceof Image ? icon.rid : icon });
    }
  }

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
    async append(items) {
      return invoke("menu|append", { rid: this.rid, kind: this.kind, items: itemRefs(items) });
    }
    async prepend(items) {
      return invoke("menu|prepend", { rid: this.rid, kind: this.kind, items: itemRefs(items) });
    }
    async insert(items, position) {
      return invoke("menu|insert", { rid: this.rid, kind: this.kind, items: itemRefs(items), position: position });
    }
    async remove(item) {
      return invoke("menu|remove", { rid: this.rid, kind: this.kind, item: itemRefs(item)[0] });
    }
    async removeAt(position) {
      return invoke("menu|remove_at", { rid: this.rid, kind: this.kind, position: position });
    }
    async items() {
      return invoke("menu|items", { rid: this.rid, kind: this.kind });
    }
    async get(id) {
      return invoke("menu|get", { rid: this.rid, kind: this.kind, id: id });
    }
    async popup(at, window) {
      return invoke("menu|popup", {
        rid: this.rid,
        kind: this.kind,
        window: window && window.label !== undefined ? window.label : null,
        at: at === undefined ? null : dpiValue(at),
      });
    }
    async setAsAppMenu() {
      return invoke("menu|set_as_app_menu", { rid: this.rid });
    }
    async setAsWindowMenu(window) {
      return invoke("menu|set_as_window_menu", {
        rid: this.rid,
        window: window && window.label !== undefined ? window.label : null,
      });
    }
  }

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
    async setIcon(icon) {
      return invoke("tray|set_icon", { rid: this.rid, icon: icon instanceof Image ? icon.rid : icon });
    }
    async setMenu(menu) {
      return invoke("tray|set_menu", { rid: this.rid, menu: menu ? [menu.rid, menu.kind] : null });
    }
    async setTooltip(tooltip) {
      return invoke("tray|set_tooltip", { rid: this.rid, tooltip: tooltip });
    }
    async setTitle(title) {
      return invoke("tray|set_title", { rid: this.rid, title: title });
    }
    async setVisible(visible) {
      return invoke("tray|set_visible", { rid: this.rid, visible: visible });
    }
    async setTempDirPath(path) {
      return invoke("tray|set_temp_dir_path", { rid: this.rid, path: path });
    }
    async setIconAsTemplate(asTemplate) {
      return invoke("tray|set_icon_as_template", { rid: this.rid, asTemplate: asTemplate });
    }
    async setShowMenuOnLeftClick(onLeft) {
      return invoke("tray|set_show_menu_on_left_click", { rid: this.rid, onLeft: onLeft });
    }
  }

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
  for (const method of Object.keys(plainWindowCommands)) {
    const command = plainWindowCommands[method];
    Window.prototype[method] = function () {
      return this.call(command);
    };
  }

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
  for (const method of Object.keys(windowSetters)) {
    const command = windowSetters[method];
    Window.prototype[method] = function (value) {
      return this.call(command, { value: value });
    };
  }

  // Setters whose value is a size or position.
  const windowGeometrySetters = {
    setSize: "set_size",
    setMinSize: "set_min_size",
    setMaxSize: "set_max_size",
    setPosition: "set_position",
    setCursorPosition: "set_cursor_position",
  };
  for (const method of Object.keys(windowGeometrySetters)) {
    const command = windowGeometrySetters[method];
    Window.prototype[method] = function (value) {
      return this.call(command, { value: dpiValue(value) });
    };
  }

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
