// Sign-in page and the session kept in page storage.
import { invoke } from './bridge.js';
import { REQUIRED_PRIVILEGE_LEVEL } from './constants.js';
import { LoadStartPage } from './home.js';

// The six keys a sign-in writes and a sign-out removes; isFirstLaunch is
// not one of them and outlives a sign-out.
const SESSION_KEYS = ['authKey', 'userName', 'userNo', 'characterCount', 'permission', 'privilege'];

const HOME_PAGE_POLL_MS = 100;
// The router ignores a navigation while another transition runs, so the home
// page may never come; the wait gives up rather than poll forever.
const HOME_PAGE_WAIT_LIMIT_MS = 10000;

// A failure whose text the error line shows as it is.
class SignInFailure extends Error {}

// How the back end's login begins its rejection when this machine, not the
// account site, stops the sign-in: the user's key that seals the session
// cannot be used. Blaming the server would send the player waiting for a fix
// that never comes, so the line shows this text itself.
const SEALING_FAILURE_PREFIX = 'Failed to seal the session key: ';

const failureText = (error) => {
  if (error instanceof SignInFailure) return error.message;
  if (typeof error === 'string' && error.startsWith(SEALING_FAILURE_PREFIX)) return error;
  return null;
};

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const signInMethods = {
  // The page holds a session exactly when page storage has the key authKey,
  // whatever its value; the router's guard rests on this.
  checkAuthentication() {
    this.state.isAuthenticated = localStorage.getItem('authKey') !== null;
  },

  initLogin() {
    const button = document.getElementById('login-button');
    if (!button) {
      console.error('Login button not found');
      return;
    }
    // Enter in either field presses this button (the form's default
    // button); the page itself never submits, reloads or changes address.
    button.closest('form')?.addEventListener('submit', (event) => event.preventDefault());
    document.getElementById('username')?.focus();
    button.addEventListener('click', async (event) => {
      event.preventDefault();
      const username = document.getElementById('username')?.value ?? '';
      const password = document.getElementById('password')?.value ?? '';
      await this.login(username, password);
    });
  },

  async login(username, password) {
    if (this.state.isLoggingIn) {
      console.log('A login attempt is already in progress.');
      return;
    }
    this.state.isLoggingIn = true;
    const button = document.getElementById('login-button');
    const errorLine = document.getElementById('login-error-msg');
    if (button) {
      button.disabled = true;
      button.textContent = this.t('LOGIN_IN_PROGRESS');
    }
    // Hidden, the line's own style holds it 20 px up, where its fade starts.
    if (errorLine) Object.assign(errorLine.style, { display: 'none', opacity: '0', transform: '' });

    try {
      const answer = JSON.parse(await invoke('login', { username, password }));
      const ret = answer?.Return;
      if (!ret || answer.Msg !== 'ok') {
        throw new SignInFailure(answer?.Msg ? String(answer.Msg) : this.t('LOGIN_ERROR'));
      }
      this.storeAuthInfo({
        AuthKey: ret.AuthKey,
        UserName: username,
        UserNo: Number(ret.UserNo),
        CharacterCount: ret.CharacterCount,
        Permission: Number(ret.Permission),
        Privilege: 0,
      });
      if (!(await this.checkServerConnection())) throw new SignInFailure(this.t('SERVER_CONNECTION_ERROR'));
      await this.initializeAndCheckUpdates(true);
      await this.Router.navigate('home');
      LoadStartPage();
    } catch (error) {
      // Other texts of the back end go to the console only.
      const shown = failureText(error);
      console.error('Error during login:', shown ?? error);
      if (errorLine) {
        errorLine.textContent = shown ?? this.t('SERVER_CONNECTION_ERROR');
        Object.assign(errorLine.style, { display: 'flex', opacity: '1', transform: 'none' });
      }
    } finally {
      this.state.isLoggingIn = false;
      if (button) {
        button.disabled = false;
        button.textContent = this.t('LOGIN_BUTTON');
      }
    }
  },

  // Keeps the session in page storage (the key only as sealed by the back
  // end) and hands it to the back end without waiting for it.
  storeAuthInfo(record) {
    localStorage.setItem('authKey', record.AuthKey);
    localStorage.setItem('userName', record.UserName);
    localStorage.setItem('userNo', String(record.UserNo));
    localStorage.setItem('characterCount', record.CharacterCount);
    localStorage.setItem('permission', String(record.Permission));
    localStorage.setItem('privilege', String(record.Privilege));
    // A rejection (a user number beyond 32 bits) leaves the back end's record
    // as it was; nothing is shown for it.
    invoke('set_auth_info', {
      authKey: record.AuthKey,
      userName: record.UserName,
      userNo: Number.isNaN(record.UserNo) ? null : record.UserNo,
      characterCount: record.CharacterCount,
    }).catch((error) => console.error('Failed to hand the session to the back end:', error));
    this.checkAuthentication();
  },

  // At every start: the back end's record does not outlive its process.
  async sendStoredAuthInfoToBackend() {
    const authKey = localStorage.getItem('authKey');
    const userName = localStorage.getItem('userName');
    const characterCount = localStorage.getItem('characterCount');
    const userNo = parseInt(localStorage.getItem('userNo'), 10);
    if (!authKey || !userName || !characterCount || Number.isNaN(userNo) || userNo === 0) return;
    try {
      await invoke('set_auth_info', { authKey, userName, userNo, characterCount });
    } catch (error) {
      console.error('Failed to hand the stored session to the back end:', error);
    }
  },

  async logout() {
    if (this.state.isLoggingOut) {
      console.log('A logout is already in progress.');
      return;
    }
    this.state.isLoggingOut = true;
    try {
      await invoke('handle_logout');
      for (const key of SESSION_KEYS) localStorage.removeItem(key);
      this.state.updateCheckPerformed = false;
      this.state.updateCheckPerformedOnLogin = false;
      this.state.updateCheckPerformedOnRefresh = false;
      this.Router.navigate('login');
      this.resetState({ keepRun: this.isUpdateRunActive() });
      this.checkAuthentication();
    } catch (error) {
      console.error('Error during logout:', error);
    } finally {
      this.state.isLoggingOut = false;
    }
  },

  checkPrivilegeLevel() {
    const level = parseInt(localStorage.getItem('privilege'), 10);
    return !Number.isNaN(level) && level >= REQUIRED_PRIVILEGE_LEVEL;
  },

  // Used by the update flow: shows the home page and sets it up. False when
  // the home page never appeared.
  async initializeHomePage() {
    this.Router.navigate('home');
    if (!(await this.waitForHomePage())) {
      console.error('The home page did not appear');
      return false;
    }
    await this.initHome();
    return true;
  },

  // True once an element with the id home-page exists; false after the limit.
  async waitForHomePage() {
    for (let waited = 0; ; waited += HOME_PAGE_POLL_MS) {
      if (document.getElementById('home-page')) return true;
      if (waited >= HOME_PAGE_WAIT_LIMIT_MS) return false;
      await wait(HOME_PAGE_POLL_MS);
    }
  },
};
