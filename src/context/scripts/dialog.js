// The dialog part of kivo's host interface: file choosers and message boxes.
(function () {
  "use strict";

  const kivo = window.__KIVO__;
  if (kivo === null || typeof kivo !== "object" || Object.prototype.hasOwnProperty.call(kivo, "dialog")) {
    return;
  }
  const invoke = kivo.core.invoke;

  // Options may be a title text or an object { title, kind, okLabel, cancelLabel }.
  function boxArgs(message, options) {
    const opts = typeof options === "string" ? { title: options } : options || {};
    return {
      message: String(message),
      title: opts.title,
      kind: opts.kind,
      okLabel: opts.okLabel,
      cancelLabel: opts.cancelLabel,
    };
  }

  const dialog = Object.freeze({
    open: function (options) {
      return invoke("dialog|open", { options: options === undefined ? {} : options });
    },
    save: function (options) {
      return invoke("dialog|save", { options: options === undefined ? {} : options });
    },
    message: function (message, options) {
      const args = boxArgs(message, options);
      delete args.cancelLabel;
      return invoke("dialog|message", args);
    },
    ask: async function (message, options) {
      return (await invoke("dialog|ask", boxArgs(message, options))) === true;
    },
    confirm: async function (message, options) {
      return (await invoke("dialog|confirm", boxArgs(message, options))) === true;
    },
  });

  Object.defineProperty(kivo, "dialog", { value: dialog, enumerable: true, writable: false, configurable: false });
})();
