// Connection overlay, notifications and toasts.
import { invoke } from './bridge.js';

const TOAST_LIFETIME_MS = 5000;
const ERROR_LINE_MS = 5000;

function toastStack() {
  let stack = document.getElementById('toast-stack');
  if (!stack) {
    stack = document.createElement('div');
    stack.id = 'toast-stack';
    document.body.appendChild(stack);
  }
  return stack;
}

export const connectionMethods = {
  initializeLoadingModalElements() {
    this.loadingModal = document.getElementById('loading-modal');
    this.loadingMessage = document.getElementById('loading-message');
    this.loadingError = document.getElementById('loading-error');
    this.refreshButton = document.getElementById('refresh-button');
    this.quitTheApp = document.getElementById('quit-button');
    if (!this.loadingModal || !this.loadingMessage || !this.loadingError || !this.refreshButton || !this.quitTheApp) {
      console.error('Loading modal elements not found in the DOM');
    }
  },

  setupModalButtonEventHandlers() {
    this.refreshButton?.addEventListener('click', async () => {
      const connected = await this.checkServerConnection();
      if (connected && this.state.isAuthenticated) await this.initializeAndCheckUpdates();
    });
    this.quitTheApp?.addEventListener('click', () => this.appQuit());
  },

  async checkServerConnection() {
    console.log('Checking server connection');
    this.showLoadingModal(this.t('CHECKING_SERVER_CONNECTION'));
    try {
      const connected = await invoke('check_server_connection');
      this.hideLoadingModal();
      this.setState({ fileServerUnreachable: !connected });
      return connected;
    } catch (error) {
      console.error('Server connection check failed:', error);
      this.showLoadingError(this.t('SERVER_CONNECTION_ERROR'));
      this.setState({ fileServerUnreachable: true });
      return false;
    }
  },

  showLoadingModal(message) {
    this.toggleModal('loading-modal', true, message);
    if (this.loadingError) {
      this.loadingError.textContent = '';
      this.loadingError.style.display = 'none';
    }
    if (this.refreshButton) this.refreshButton.style.display = 'none';
    if (this.quitTheApp) this.quitTheApp.style.display = 'none';
  },

  hideLoadingModal() {
    this.toggleModal('loading-modal', false);
  },

  showLoadingError(errorMessage) {
    if (this.loadingError) {
      this.loadingError.textContent = errorMessage;
      this.loadingError.style.display = 'block';
    }
    if (this.refreshButton) this.refreshButton.style.display = 'inline-block';
    if (this.quitTheApp) this.quitTheApp.style.display = 'inline-block';
  },

  toggleModal(modalId, show, message = '') {
    const modal = document.getElementById(modalId);
    if (!modal) {
      console.error('Modal with id ' + modalId + ' not found');
      return;
    }
    modal.classList.toggle('show', show);
    modal.style.display = show ? 'block' : 'none';
    if (modalId === 'loading-modal' && message) {
      const line = modal.querySelector('#loading-message');
      if (line) line.textContent = message;
    }
  },

  // The line inside the game-folder dialog; seen only while it is open.
  showNotification(message, type) {
    const notification = document.getElementById('notification');
    if (!notification) return;
    notification.textContent = message;
    notification.className = `notification ${type}`;
    notification.style.display = 'block';
    anime({ targets: notification, opacity: [0, 1], translateY: [-20, 0], duration: 500, easing: 'easeOutCubic' });
    setTimeout(() => {
      anime({
        targets: notification,
        opacity: 0,
        translateY: -20,
        duration: 500,
        easing: 'easeInCubic',
        complete: () => { notification.style.display = 'none'; },
      });
    }, 5000);
  },

  // Toasts that show at once stack, the newest on top, each in its own room.
  showCustomNotification(message, type) {
    const toast = document.createElement('div');
    toast.className = `custom-notification ${type}`;
    toast.textContent = message;
    toastStack().prepend(toast);
    anime({ targets: toast, opacity: [0, 1], translateY: [-20, 0], duration: 300, easing: 'easeOutQuad' });
    setTimeout(() => {
      anime({
        targets: toast,
        opacity: 0,
        translateY: -20,
        duration: 300,
        easing: 'easeInQuad',
        complete: () => toast.remove(),
      });
    }, TOAST_LIFETIME_MS);
  },

  // No page holds an error line of its own, so the message goes out as an
  // error toast unless a page provides `error-container`.
  showErrorMessage(message) {
    const line = document.getElementById('error-container');
    if (!line) {
      this.showCustomNotification(String(message ?? ''), 'error');
      return;
    }
    line.textContent = String(message ?? '');
    line.style.display = 'block';
    setTimeout(() => { line.style.display = 'none'; }, ERROR_LINE_MS);
  },
};
