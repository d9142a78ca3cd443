// The first screen goes first. Work that it does not show (finding the TeX engines, which runs
// programs on the native side's one serial command thread) waits until the first screen has its
// content on screen, so that it never holds the first screen back. The moment is also marked in
// the page's performance timeline ("first-screen"), where the start-up benchmark reads it.

let shown = false;
const waiting: Array<() => void> = [];

/** Runs `job` once the first screen is up (at once when it is). */
export function afterFirstScreen(job: () => void): void {
  if (shown) job();
  else waiting.push(job);
}

/** Called by the first screen once its content has been drawn and the page can take input. */
export function firstScreenShown(): void {
  if (shown) return;
  shown = true;
  performance.mark?.("first-screen");
  for (const job of waiting.splice(0)) job();
}

/** Calls `then` after the next frame has been drawn. */
export function afterNextPaint(then: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(then, 0);
    return;
  }
  requestAnimationFrame(() => setTimeout(then, 0));
}
