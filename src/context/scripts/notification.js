// The notification part of kivo's host interface: desktop notifications.
(function () {
  "use strict";

  const kivo = window.__KIVO__;
  if (kivo === null || typeof kivo !== "object" || Object.prototype.hasOwnProperty.call(kivo, "notification")) {
    return;
  }
  const invoke = kivo.core.invoke;

  const notification = Object.freeze({
    isPermissionGranted: function () {
      return invoke("notification|is_permission_granted");
    },
    requestPermission: function () {
      return invoke("notification|request_permission");
    },
    // A title text, or an object { title, body, ... }.
    sendNotification: function (options) {
      let sent;
      if (typeof options === "string") {
        sent = { title: options };
      } else {
        sent = {};
        for (const key of Object.keys(options || {})) {
          sent[key] = options[key];
        }
      }
      return invoke("notification|notify", { options: sent });
    },
  });

  Object.defineProperty(kivo, "notification", {
    value: notification,
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
