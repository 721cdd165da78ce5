// The log part of kivo's host interface: messages for the application's log.
(function () {
  "use strict";

  const kivo = window.__KIVO__;
  if (kivo === null || typeof kivo !== "object" || Object.prototype.hasOwnProperty.call(kivo, "log")) {
    return;
  }
  const invoke = kivo.core.invoke;

  function at(level) {
    return function (message) {
      return invoke("log|log", { level: level, message: String(message) });
    };
  }

  const log = Object.freeze({
    trace: at(1),
    debug: at(2),
    info: at(3),
    warn: at(4),
    error: at(5),
  });

  Object.defineProperty(kivo, "log", { value: log, enumerable: true, writable: false, configurable: false });
})();
