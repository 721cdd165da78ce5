// The file-system part of kivo's host interface.
(function () {
  "use strict";

  const kivo = window.__KIVO__;
  if (kivo === null || typeof kivo !== "object" || Object.prototype.hasOwnProperty.call(kivo, "fs")) {
    return;
  }
  const invoke = kivo.core.invoke;

  // #include "include/bytes.js"

  function toText(answer) {
    if (typeof answer === "string") {
      return answer;
    }
    const bytes = toBytes(answer);
    return bytes instanceof Uint8Array ? new TextDecoder().decode(bytes) : answer;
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
