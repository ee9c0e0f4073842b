// Hash-list tool of privileged players.

export const hashToolMethods = {
  // Built by the hash-list tool feature; nothing of the start-up calls it yet.
};
