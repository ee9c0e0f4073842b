// Home page set-up, user menu and the news board.

export const homeMethods = {
  async initHome() {
    // Do nothing yet: the home page's set-up is built by the home page feature.
  },
};

export function LoadStartPage() {
  // Do nothing yet: the news board is built by the home page feature.
}
