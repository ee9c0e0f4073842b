// Game-folder settings dialog and the first-launch welcome.

export const gameFolderMethods = {
  checkFirstLaunch() {
    // Do nothing yet: built by the game-folder feature.
  },

  async handleFirstLaunch() {
    // Do nothing yet: built by the game-folder feature.
  },
};
