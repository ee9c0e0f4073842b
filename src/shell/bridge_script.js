// The page's `window.velmor` bridge, injected by the shell at document start
// into the top frame. The shell fills in the per-run token and the name of
// the delivery function (the two @-marked placeholders); both are
// hexadecimal, so they need no quoting inside the string literals.
(() => {
  if (window.top !== window || location.protocol !== "velmor:") return;
  const channel = window.webkit.messageHandlers.velmor;
  const post = (msg) => channel.postMessage(JSON.stringify(msg));
  const token = "@TOKEN@";
  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();

  const request = (kind, fields) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    post(Object.assign({}, fields, { token, kind, id }));
  });

  Object.defineProperty(window, "@DELIVER@", {
    value: (batch) => {
      for (const m of batch) {
        if (m.kind === "answer") {
          const p = pending.get(m.id);
          if (!p) continue;
          pending.delete(m.id);
          if (m.ok) p.resolve(m.value === undefined ? null : m.value);
          else p.reject(m.error);
        } else if (m.kind === "event") {
          const handlers = listeners.get(m.event);
          if (!handlers) continue;  // nobody listens: the event is lost
          for (const h of Array.from(handlers.values())) {
            try { h({ event: m.event, payload: m.payload }); } catch (e) { console.error(e); }
          }
        }
      }
    },
  });

  const openUrl = (url) => request("open", { url: String(url) });
  let nextListener = 1;
  const appWindow = Object.freeze({
    minimize: () => request("minimize", {}),
    close: () => request("close", {}),
    startDragging: () => request("startDragging", {}),
    toggleMaximize: () => request("toggleMaximize", {}),
  });

  window.velmor = Object.freeze({
    invoke: (cmd, args = {}) => request("invoke", { cmd: String(cmd), args }),
    listen: (event, handler) => {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Map());
      const key = nextListener++;
      listeners.get(name).set(key, handler);
      return Promise.resolve(() => {
        const handlers = listeners.get(name);
        if (handlers) handlers.delete(key);
      });
    },
    appWindow,
    message: (text, options = {}) => request("message", {
      text: String(text),
      title: options.title === undefined ? "" : String(options.title),
      type: options.type === undefined ? "info" : String(options.type),
    }),
    open: openUrl,
  });

  // The view never opens a second window. A new window that our own page
  // asks for (a link with a target, window.open) goes to the system browser
  // the way the user menu's links do, through the shell's scope check; the
  // shell ignores every other new-window request, the registration frame's
  // among them, since no other page runs this script.
  const opensNewWindow = (link) => {
    const target = (link.getAttribute("target") || "").toLowerCase();
    return target !== "" && target !== "_self" && target !== "_parent" && target !== "_top";
  };
  const openElsewhere = (url) => openUrl(url).catch((e) => console.error("Error opening link:", e));
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || !(e.target instanceof Element)) return;
    const link = e.target.closest("a[href], area[href]");
    if (!link || !opensNewWindow(link)) return;
    e.preventDefault();
    openElsewhere(link.href);
  });
  window.open = (url) => {
    if (url !== undefined && String(url) !== "") openElsewhere(new URL(String(url), document.baseURI).href);
    return null;
  };

  // The drag region: a press on the marked element itself (not on what it
  // holds) moves the window once the mouse moves; a double click there
  // toggles maximized.
  const isDragRegion = (e) => e.target instanceof Element && e.target.hasAttribute("data-velmor-drag-region");
  let armed = false;
  document.addEventListener("mousedown", (e) => { armed = e.button === 0 && e.detail === 1 && isDragRegion(e); }, true);
  document.addEventListener("mouseup", () => { armed = false; }, true);
  document.addEventListener("mousemove", (e) => {
    if (!armed) return;
    armed = false;
    if (e.buttons & 1) appWindow.startDragging();
  }, true);
  document.addEventListener("dblclick", (e) => {
    if (e.button === 0 && isDragRegion(e)) appWindow.toggleMaximize();
  }, true);
})();
