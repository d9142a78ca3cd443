// What jsdom lacks and components rely on in the web view.

// jsdom lays nothing out: an observed size never changes, so nothing is ever reported.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

// Nor does it scroll.
Element.prototype.scrollTo ??= function scrollTo() {};
