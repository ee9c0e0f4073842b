// The shell's script interface, taken once. Every feature module calls the
// back end through these.
const bridge = window.velmor;

export const invoke = (cmd, args = {}) => bridge.invoke(cmd, args);
export const listen = (eventName, handler) => bridge.listen(eventName, handler);
export const appWindow = bridge.appWindow;
export const message = (text, options) => bridge.message(text, options);
export const openInBrowser = (url) => bridge.open(url);
