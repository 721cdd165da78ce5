// The file-system part of kivo's host interface.
(function () {
  "use strict";

  const kivo = window.__KIVO__;
  if (kivo === null || typeof kivo !== "object" || Object.prototype.hasOwnProperty.call(kivo, "fs")) {
    return;
  }
  const invoke = kivo.core.invoke;
  const objectToString = Object.prototype.toString;

  function toBytes(answer) {
    if (objectToString.call(answer) === "[object ArrayBuffer]") {
      return new Uint8Array(answer);
    }
    if (Array.isArray(answer)) {
      return Uint8Array.from(answer);
    }
    return answer;
  }

  function toText(answer) {
    if (typeof answer === "string") {
      return answer;
    }
    const bytes = toBytes(answer);
    return bytes instanceof Uint8Array ? new TextDecoder().decode(bytes) : answer;
  }

  function bytesToArray(data) {
    if (objectToString.call(data) === "[object ArrayBuffer]") {
      return Array.from(new Uint8Array(data));
    }
    if (ArrayBuffer.isView(data)) {
      return Array.from(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
    }
    return data;
  }

  function withPath(command) {
    return function (path, options) {
      return invoke("fs|" + command, { path: String(path), options: options });
    };
  }

  const fs = Object.freeze({
    readFile: async function (path, options) {
      return toBytes(await invoke("fs|read_file", { path: String(path), options: options }));
    },
    readTextFile: async function (path, options) {
      return toText(await invoke("fs|read_text_file", { path: String(path), options: options }));
    },
    readDir: withPath("read_dir"),
    exists: withPath("exists"),
    mkdir: withPath("mkdir"),
    remove: withPath("remove"),
    stat: withPath("stat"),
    lstat: withPath("lstat"),
    rename: function (oldPath, newPath, options) {
      return invoke("fs|rename", { oldPath: String(oldPath), newPath: String(newPath), options: options });
    },
    copyFile: function (fromPath, toPath, options) {
      return invoke("fs|copy_file", { fromPath: String(fromPath), toPath: String(toPath), options: options });
    },
    writeFile: function (path, data, options) {
      return invoke("fs|write_file", { path: String(path), data: bytesToArray(data), options: options });
    },
    writeTextFile: function (path, data, options) {
      return invoke("fs|write_text_file", { path: String(path), data: String(data), options: options });
    },
  });

  Object.defineProperty(kivo, "fs", { value: fs, enumerable: true, writable: false, configurable: false });
})();
