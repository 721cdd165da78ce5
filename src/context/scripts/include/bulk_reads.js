  // The bridged fetch, with its Response and the body's stream: part of the core script, put in
  // at its include line (see core.js). It uses the core script's bridge and describe, and the
  // originals taken before any page script runs (apply, defineProperty, jsonParse,
  // objectToString, PromiseReal, stringOf).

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
