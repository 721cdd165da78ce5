  // Bytes as the command channel carries them, for the core script and the extension scripts
  // alike. Put into each script that uses them at its include line: a script has no way to
  // hand functions to another that a page could not also reach.
  const objectToString = Object.prototype.toString;
  const isView = ArrayBuffer.isView;

  function isArrayBuffer(value) {
    // instanceof fails for a buffer made in another frame.
    return objectToString.call(value) === "[object ArrayBuffer]";
  }

  // Bytes given to a command (an ArrayBuffer or any view) as the array of numbers that its JSON
  // arguments carry; anything else as it is.
  function bytesToArray(bytes) {
    if (isArrayBuffer(bytes)) {
      return Array.from(new Uint8Array(bytes));
    }
    if (isView(bytes)) {
      return Array.from(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    }
    return bytes;
  }

  // A command's answer of bytes (an ArrayBuffer, or an array of numbers) as a Uint8Array;
  // anything else as it is.
  function toBytes(answer) {
    if (isArrayBuffer(answer)) {
      return new Uint8Array(answer);
    }
    if (Array.isArray(answer)) {
      return Uint8Array.from(answer);
    }
    return answer;
  }
