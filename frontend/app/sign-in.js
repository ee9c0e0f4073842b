// Sign-in page and the session kept in page storage.

export const signInMethods = {
  // The page holds a session exactly when page storage has the key authKey,
  // whatever its value; the router's guard rests on this.
  checkAuthentication() {
    this.state.isAuthenticated = localStorage.getItem('authKey') !== null;
  },

  initLogin() {
    // Do nothing yet: wiring the LOGIN button is built by the sign-in feature.
  },

  sendStoredAuthInfoToBackend() {
    // Do nothing yet: handing the stored session to the back end is built by the sign-in feature.
  },
};
