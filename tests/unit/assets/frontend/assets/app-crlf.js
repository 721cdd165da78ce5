import { ready } from "/hub/bridge.js";
console.log(ready());
