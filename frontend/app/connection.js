// Connection overlay, notifications and toasts.

export const connectionMethods = {
  initializeLoadingModalElements() {
    // Do nothing yet: built by the connection overlay feature.
  },

  setupModalButtonEventHandlers() {
    // Do nothing yet: built by the connection overlay feature.
  },

  async checkServerConnection() {
    // Do nothing yet: the connection check is built by the connection overlay
    // feature. Answers no result, so the start goes no further.
    return undefined;
  },

  toggleModal() {
    // Do nothing yet: built by the connection overlay feature.
  },

  showErrorMessage() {
    // Do nothing yet: built by the connection overlay feature.
  },
};
