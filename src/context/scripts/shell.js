// The shell part of kivo's host interface: opening web, mail and telephone addresses.
(function () {
  "use strict";

  const kivo = window.__KIVO__;
  if (kivo === null || typeof kivo !== "object" || Object.prototype.hasOwnProperty.call(kivo, "shell")) {
    return;
  }
  const invoke = kivo.core.invoke;

  const shell = Object.freeze({
    open: function (path, openWith) {
      return invoke("shell|open", { path: String(path), with: openWith });
    },
  });

  Object.defineProperty(kivo, "shell", { value: shell, enumerable: true, writable: false, configurable: false });
})();
