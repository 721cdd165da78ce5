export function ready() {
  return "hub";
}
