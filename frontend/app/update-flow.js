// Update flow: file check, downloads and the progress panel of the home page.

export const updateFlowMethods = {
  updateUIElements() {
    // Do nothing yet: the progress panel's render is built by the update flow feature.
  },

  handleDownloadProgress() {
    // Do nothing yet: built by the update flow feature.
  },

  handleFileCheckProgress() {
    // Do nothing yet: built by the update flow feature.
  },

  handleFileCheckCompleted() {
    // Do nothing yet: built by the update flow feature.
  },

  async initializeAndCheckUpdates() {
    // Do nothing yet: built by the update flow feature.
  },
};
