// The page's controller `App`: state and its once-per-frame render, start-up,
// the back end's event subscriptions, window behaviour, page transitions and
// the loading indicator. Each feature's methods live in a module under app/
// and are mixed in below, so `this` is always App.
import { listen, appWindow, openInBrowser } from './app/bridge.js';
import { PAGE_CONFIG, UPDATE_CHECK_ENABLED } from './app/constants.js';
import { translationMethods } from './app/translations.js';
import { signInMethods } from './app/sign-in.js';
import { connectionMethods } from './app/connection.js';
import { updateFlowMethods } from './app/update-flow.js';
import { launchPanelMethods } from './app/launch-panel.js';
import { gameConsoleMethods } from './app/game-console.js';
import { gameFolderMethods } from './app/game-folder.js';
import { homeMethods } from './app/home.js';
import { hashToolMethods } from './app/hash-tool.js';

// The progress of an update run. A run goes on whatever page is shown, and
// its events keep these up to date.
function runProgressState() {
  return {
    isUpdateAvailable: false,
    isDownloadComplete: false,
    lastProgressUpdate: null,
    lastDownloadedBytes: 0,
    currentUpdateMode: null,
    currentProgress: 0,
    currentFileName: '',
    currentFileIndex: 0,
    totalFiles: 0,
    downloadedSize: 0,
    totalSize: 0,
    currentSpeed: 0,
    timeRemaining: 0,
    isFileCheckComplete: false,
  };
}

// The sign-in, launch and hash-list flags.
function sessionState() {
  return {
    isLoggingIn: false,
    isLoggingOut: false,
    isGameRunning: false,
    updateCheckPerformed: false,
    isGeneratingHashFile: false,
    hashFileProgress: 0,
    currentProcessingFile: '',
    processedFiles: 0,
  };
}

// What a reset (sign-out, a new update check) puts back.
function resettableState() {
  return { ...runProgressState(), ...sessionState() };
}

function defaultState() {
  return {
    lastLogMessage: null,
    lastLogTime: 0,
    speedHistory: [],
    speedHistoryMaxLength: 10,
    userPanelInitialized: false,
    gameExecutionFailed: false,
    updatesEnabled: true,
    isCheckingForUpdates: false,
    isGameLaunching: false,
    isAuthenticated: false,
    isFirstLaunch: true,
    gamePath: '',
    ...resettableState(),
  };
}

const App = {
  translations: {},
  currentLanguage: 'GER',
  languages: [
    { code: 'GER', label: 'GERMAN' },
    { code: 'EUR', label: 'ENGLISH' },
    { code: 'FRA', label: 'FRENCH' },
    { code: 'RUS', label: 'RUSSIAN' },
  ],
  launchGameBtn: null,
  statusEl: null,
  loadingModal: null,
  loadingMessage: null,
  loadingError: null,
  refreshButton: null,
  quitTheApp: null,
  deferredUpdate: null,
  pageConfig: PAGE_CONFIG,
  Router: null,
  state: defaultState(),

  setState(newState) {
    Object.assign(this.state, newState);
    this.updateUI();
  },

  // Progress events can come many times a second: renders collapse to one
  // per animation frame, which sees the state as it is then.
  updateUI() {
    if (this.deferredUpdate !== null) return;
    this.deferredUpdate = requestAnimationFrame(() => {
      try {
        this.updateUIElements();
      } finally {
        this.deferredUpdate = null;
      }
    });
  },

  // `keepRun`: a check or a download still runs and goes on reporting, so
  // its progress stays for the panel to draw whole on the next home page.
  resetState({ keepRun = false } = {}) {
    this.setState(keepRun ? sessionState() : resettableState());
  },

  async init() {
    try {
      this.disableContextMenu();
      await this.setupEventListeners();
      this.setupWindowControls();
      this.setupCustomAnimations();
      this.initializeLoadingModalElements();
      this.setupModalButtonEventHandlers();
      await this.updateLanguageSelector();
      this.Router.setupEventListeners();
      await this.Router.navigate();
      this.sendStoredAuthInfoToBackend();
      this.setupMutationObserver();
      this.checkAuthentication();

      // The home page's set-up has asked for the news already.
      if (!this.state.isAuthenticated || this.Router.currentRoute !== 'home') return;
      if (!UPDATE_CHECK_ENABLED) {
        console.log('Updates are disabled, skipping update check and server connection');
        this.setState({
          isUpdateAvailable: false,
          isFileCheckComplete: true,
          currentUpdateMode: 'complete',
          currentProgress: 100,
        });
        return;
      }
      if (await this.checkServerConnection()) {
        this.checkFirstLaunch();
        if (this.state.isFirstLaunch) await this.handleFirstLaunch();
        else await this.initializeAndCheckUpdates(false);
      } else {
        console.error('Failed to connect to server on refresh');
      }
    } catch (error) {
      console.error('Error during app initialization:', error);
    }
  },

  async setupEventListeners() {
    window.addEventListener('hashchange', () => this.handleRouteChange());
    await this.setupGameStatusListeners();
    await this.setupUpdateListeners();
    await this.setupErrorListener();
  },

  async setupGameStatusListeners() {
    await listen('game_status', (event) => {
      console.log('Game status update:', event.payload);
      this.updateUIForGameStatus(event.payload === 'GAME_STATUS_RUNNING');
    });
    await listen('game_status_changed', (event) => this.updateUIForGameStatus(event.payload));
    await listen('game_ended', () => {
      console.log('Game has ended');
      this.updateUIForGameStatus(false);
      this.toggleModal('log-modal', false);
    });
  },

  async setupUpdateListeners() {
    await listen('download_progress', (event) => this.handleDownloadProgress(event));
    await listen('file_check_progress', (event) => this.handleFileCheckProgress(event));
    await listen('file_check_completed', (event) => this.handleFileCheckCompleted(event));
    await listen('download_complete', () => {
      this.setState({ isDownloadComplete: true, currentProgress: 100, currentUpdateMode: 'complete' });
    });
  },

  async setupErrorListener() {
    await listen('error', (event) => this.showErrorMessage(event.payload));
  },

  disableContextMenu() {
    document.addEventListener('contextmenu', (event) => event.preventDefault());
    document.addEventListener('selectstart', (event) => event.preventDefault());
  },

  setupWindowControls() {
    document.getElementById('app-minimize')?.addEventListener('click', () => appWindow.minimize());
    document.getElementById('app-close')?.addEventListener('click', () => this.appQuit());
    // The header's service links open in the system browser.
    for (const button of document.querySelectorAll('.top-button-frame [data-link]')) {
      button.addEventListener('click', () => {
        const url = PAGE_CONFIG.links[button.dataset.link];
        if (url) openInBrowser(url).catch((error) => console.error('Error opening link:', error));
      });
    }
  },

  appQuit() {
    appWindow.close();
  },

  handleRouteChange() {
    console.log('Route change detected');
    this.Router.navigate();
  },

  async loadAsyncContent(file) {
    console.log('Loading file:', file);
    const response = await fetch(file);
    if (!response.ok) throw new Error(`HTTP error! status: ${response.status}`);
    const text = await response.text();
    console.log('File loaded successfully');
    return text;
  },

  // `placed` runs as soon as the new page is in the document.
  async smoothPageTransition(app, newPage, placed = () => {}) {
    const currentPage = app.querySelector('.page');
    Object.assign(newPage.style, {
      position: 'absolute',
      top: '0',
      left: '0',
      width: '100%',
      opacity: '0',
      transform: 'translateX(20px)',
    });
    // Ahead of the page it replaces, so that while both stand, lookups by id
    // find the new page's elements: a home page loaded over a home page is
    // drawn, not the one fading out.
    app.insertBefore(newPage, app.firstChild);
    placed();
    if (currentPage) {
      anime({
        targets: currentPage,
        opacity: [1, 0],
        translateX: [0, -20],
        easing: 'easeInOutQuad',
        duration: 300,
      }).finished.then(() => currentPage.remove());
    }
    await anime({
      targets: newPage,
      opacity: [0, 1],
      translateX: [20, 0],
      easing: 'easeOutQuad',
      duration: 300,
    }).finished;
    for (const property of ['position', 'top', 'left', 'width', 'transform']) newPage.style.removeProperty(property);
  },

  showLoadingIndicator() {
    let indicator = document.getElementById('loading-indicator');
    if (!indicator) {
      indicator = document.createElement('div');
      indicator.id = 'loading-indicator';
      const spinner = document.createElement('div');
      spinner.className = 'spinner';
      indicator.appendChild(spinner);
      document.body.appendChild(indicator);
    }
    indicator.style.display = 'flex';
  },

  hideLoadingIndicator() {
    const indicator = document.getElementById('loading-indicator');
    if (indicator) indicator.style.display = 'none';
  },

  setupMutationObserver() {
    const target = document.getElementById('dl-status-string');
    if (!target) return;
    this.observer = new MutationObserver((mutations) => {
      for (const mutation of mutations) {
        console.log(mutation);
        console.log('Mutation detected in dl-status-string');
        this.updateUI();
      }
    });
    this.observer.observe(target, { childList: true, subtree: true });
  },
};

Object.assign(
  App,
  translationMethods,
  signInMethods,
  connectionMethods,
  updateFlowMethods,
  launchPanelMethods,
  gameConsoleMethods,
  gameFolderMethods,
  homeMethods,
  hashToolMethods,
);

App.Router = createRouter(App);
window.App = App;
window.addEventListener('DOMContentLoaded', () => App.init());

export default App;
