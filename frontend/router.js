// The page router: which of the two pages stands in #app, behind the session
// guard. A classic script, so `createRouter` is a global the controller picks up.
'use strict';

function createRouter(App) {
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  const router = {
    routes: {
      home: { title: 'Home', file: 'home.html', protected: true, init: 'initHome', draw: 'drawHome' },
      login: { title: 'Login', file: 'login.html', public: true, init: 'initLogin' },
    },
    currentRoute: null,
    isTransitioning: false,

    async navigate(route = null) {
      // Taken before the first await: the second of two listeners firing for
      // one fragment change must find it set.
      if (this.isTransitioning) {
        console.log('Transition already in progress, ignoring');
        return;
      }
      this.isTransitioning = true;
      try {
        const target = this.resolveRoute(route);
        if (target === null) return;
        if (!Object.prototype.hasOwnProperty.call(this.routes, target)) {
          console.log('Route not found:', target);
          this.showFailurePage('PAGE_NOT_FOUND');
          return;
        }
        await this.transitionTo(target);
      } catch (error) {
        console.error('Error during routing:', error);
        this.showFailurePage('LOADING_ERROR');
        App.hideLoadingIndicator();
      } finally {
        this.isTransitioning = false;
      }
    },

    resolveRoute(route) {
      const requested = route || window.location.hash.slice(1) || 'home';
      console.log('Requested route:', requested);
      App.checkAuthentication();
      const known = Object.prototype.hasOwnProperty.call(this.routes, requested);
      if (known && this.routes[requested].protected && !App.state.isAuthenticated) {
        console.log('Route is protected and user is not authenticated, redirecting to login');
        return 'login';
      }
      if (requested === 'login' && App.state.isAuthenticated) {
        console.log('User is already authenticated, redirecting to home');
        return 'home';
      }
      if (requested === this.currentRoute) {
        console.log('Already on this route, ignoring');
        return null;
      }
      return requested;
    },

    async transitionTo(route) {
      const app = document.getElementById('app');
      const entry = this.routes[route];
      document.title = entry.title;
      App.showLoadingIndicator();

      console.log('Loading content for route:', route);
      const content = await App.loadAsyncContent(entry.file);
      console.log('Content loaded:', content.substring(0, 100) + '...');
      await wait(500);

      const newPage = document.createElement('div');
      newPage.className = 'page';
      newPage.innerHTML = content;
      App.hideLoadingIndicator();
      // In the task that puts the page in, so its first frame already shows
      // what the page keeps, in the language chosen; the set-up comes later.
      await App.smoothPageTransition(app, newPage, () => {
        App.updateAllTranslations();
        if (entry.draw) App[entry.draw]();
      });

      if (App.state.isAuthenticated) this.fillInPlayer(newPage);

      this.currentRoute = route;
      if (window.location.hash !== '#' + route) window.location.hash = route;

      if (entry.init) {
        console.log('Initializing route:', route);
        await App[entry.init]();
      }
      await App.updateAllTranslations();
    },

    fillInPlayer(page) {
      const name = page.querySelector('#userName');
      if (name) {
        // The menu's line ends a long name in an ellipsis; the tooltip holds it whole.
        name.textContent = localStorage.getItem('userName') ?? '';
        name.title = name.textContent;
      }
      const icon = page.querySelector('#user-icon');
      if (!icon) return;
      icon.onerror = () => {
        console.warn('Failed to load user avatar, using default');
        icon.onerror = null;
        icon.src = 'assets/avatar.png';
        icon.style.borderRadius = '50%';
      };
      const userNo = String(localStorage.getItem('userNo'));
      const base = App.pageConfig.avatarBase.replace(/\/+$/, '');
      icon.src = `${base}/${encodeURIComponent(userNo)}.jpg`;
      icon.style.borderRadius = '50%';
    },

    // Shown at once and fully visible; the heading is text, never markup.
    // Its button is the player's way out: back to the sign-in page (or, when
    // signed in, on to the home page the sign-in page redirects to).
    showFailurePage(key) {
      const app = document.getElementById('app');
      const page = document.createElement('div');
      page.className = 'page failure-page';
      page.style.opacity = '1';
      const heading = document.createElement('h1');
      heading.textContent = App.t(key);
      const back = document.createElement('button');
      back.className = 'action-button';
      back.dataset.translate = 'RETURN_BUTTON';
      back.textContent = App.t('RETURN_BUTTON');
      back.addEventListener('click', () => this.leaveFailurePage());
      page.append(heading, back);
      app.replaceChildren(page);
    },

    // The failure page stands where the current route's page stood, so that
    // route counts as gone: without this the sign-in page would be "already
    // on screen" and never loaded again.
    leaveFailurePage() {
      if (this.isTransitioning) return;
      this.currentRoute = null;
      return this.navigate('login');
    },

    setupEventListeners() {
      window.addEventListener('hashchange', () => this.navigate());
    },
  };
  return router;
}
