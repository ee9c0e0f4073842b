// Launch panel, game status and the game log console.

export const launchPanelMethods = {
  updateUIForGameStatus() {
    // Do nothing yet: built by the launch panel feature.
  },
};
