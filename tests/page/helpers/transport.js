// Page side of the test transport: stands where the shell's script message
// handler stands, so the real bridge script runs unchanged above it. Commands
// are answered from a table, every message is recorded, events are emitted
// on demand. Answers arrive on a later microtask, never synchronously, as
// with the shell. Runs before the bridge script, in the top frame only.
(({ deliverName, table }) => {
  if (window.top !== window) return;
  const calls = [];
  const held = new Map();  // command name -> [message ids]
  const answers = Object.assign({}, table);

  const deliver = (batch) => Promise.resolve().then(() => window[deliverName](batch));
  const answer = (id, spec) => {
    if (spec && typeof spec === 'object' && '__reject' in spec) {
      deliver([{ kind: 'answer', id, ok: false, error: spec.__reject }]);
    } else {
      deliver([{ kind: 'answer', id, ok: true, value: spec === undefined ? null : spec }]);
    }
  };

  const receive = (msg) => {
    calls.push(msg);
    if (msg.kind !== 'invoke') {
      answer(msg.id, null);
      return;
    }
    if (!(msg.cmd in answers)) {
      answer(msg.id, { __reject: `command ${msg.cmd} not found` });
      return;
    }
    let spec = answers[msg.cmd];
    if (Array.isArray(spec?.__sequence)) spec = spec.__sequence.length > 1 ? spec.__sequence.shift() : spec.__sequence[0];
    if (spec && typeof spec === 'object' && spec.__hold) {
      if (!held.has(msg.cmd)) held.set(msg.cmd, []);
      held.get(msg.cmd).push(msg.id);
      return;
    }
    answer(msg.id, spec);
  };

  window.webkit = { messageHandlers: { velmor: { postMessage: (json) => receive(JSON.parse(json)) } } };

  window.__velmorTest = {
    calls,
    invokes: () => calls.filter((m) => m.kind === 'invoke').map((m) => ({ cmd: m.cmd, args: m.args })),
    setAnswer: (cmd, spec) => { answers[cmd] = spec; },
    release: (cmd, spec) => {
      const ids = held.get(cmd) ?? [];
      held.delete(cmd);
      for (const id of ids) answer(id, spec);
      return ids.length;
    },
    emit: (event, payload) => deliver([{ kind: 'event', event, payload }]),
  };
})
