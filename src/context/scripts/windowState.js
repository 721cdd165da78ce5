// The window-state part of kivo's host interface: saving and restoring the window's geometry.
(function () {
  "use strict";

  const kivo = window.__KIVO__;
  if (kivo === null || typeof kivo !== "object" || Object.prototype.hasOwnProperty.call(kivo, "windowState")) {
    return;
  }
  const invoke = kivo.core.invoke;

  const StateFlags = Object.freeze({
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63,
  });

  function flagsOrAll(flags) {
    return flags === undefined ? StateFlags.ALL : flags;
  }

  const windowState = Object.freeze({
    StateFlags: StateFlags,
    saveWindowState: function (flags) {
      return invoke("window-state|save_window_state", { flags: flagsOrAll(flags) });
    },
    restoreState: function (label, flags) {
      return invoke("window-state|restore_state", { label: String(label), flags: flagsOrAll(flags) });
    },
    restoreStateCurrent: function (flags) {
      return invoke("window-state|restore_state", {
        label: kivo.window.getCurrentWindow().label,
        flags: flagsOrAll(flags),
      });
    },
    filename: function () {
      return invoke("window-state|filename");
    },
  });

  Object.defineProperty(kivo, "windowState", {
    value: windowState,
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
