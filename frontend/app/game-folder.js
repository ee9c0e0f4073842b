// Game-folder settings dialog and the first-launch welcome.
import { invoke, message } from './bridge.js';

const SETTINGS_FADE_MS = 500;
const WELCOME_FADE_MS = 300;

function settingsElements() {
  return {
    modal: document.getElementById('modal'),
    opener: document.getElementById('openModal'),
    close: document.getElementsByClassName('close')[0],
    field: document.getElementById('gameFolder'),
  };
}

function element(tag, props) {
  return Object.assign(document.createElement(tag), props);
}

export const gameFolderMethods = {
  // Anything but the stored text "false", and its absence, is a first launch.
  checkFirstLaunch() {
    this.state.isFirstLaunch = localStorage.getItem('isFirstLaunch') !== 'false';
  },

  async handleFirstLaunch() {
    console.log('First time launch detected');
    this.showFirstLaunchModal();
  },

  // Its texts are taken now, so they stay in the language they were made in.
  showFirstLaunchModal() {
    const modal = element('div', { id: 'first-launch-modal' });
    const box = element('div', { className: 'first-launch-content' });
    const button = element('button', { id: 'set-game-path-btn', className: 'action-button', textContent: this.t('SET_GAME_PATH') });
    box.append(
      element('h2', { textContent: this.t('WELCOME_TO_LAUNCHER') }),
      element('p', { textContent: this.t('FIRST_LAUNCH_MESSAGE') }),
      button,
    );
    modal.appendChild(box);
    document.body.appendChild(modal);
    anime({ targets: modal, opacity: [0, 1], scale: [0.9, 1], duration: WELCOME_FADE_MS, easing: 'easeOutQuad' });
    button.addEventListener('click', () => {
      this.closeFirstLaunchModal(modal);
      this.openGamePathSettings();
    });
  },

  closeFirstLaunchModal(modal = document.getElementById('first-launch-modal')) {
    if (!modal) return;
    anime({
      targets: modal,
      opacity: 0,
      scale: 0.9,
      duration: WELCOME_FADE_MS,
      easing: 'easeInQuad',
      complete: () => modal.remove(),
    });
  },

  openGamePathSettings() {
    document.getElementById('openModal')?.click();
  },

  openSettingsModal() {
    const modal = document.getElementById('modal');
    if (!modal) return;
    modal.style.display = 'flex';
    anime({ targets: modal, opacity: [0, 1], duration: SETTINGS_FADE_MS, easing: 'easeInOutCubic' });
  },

  async completeFirstLaunch() {
    localStorage.setItem('isFirstLaunch', 'false');
    this.state.isFirstLaunch = false;
    if (await this.checkServerConnection()) await this.initializeAndCheckUpdates(false);
  },

  // Each home page brings its own dialog; handlers are set as properties so
  // a second set-up of the same page replaces instead of adding.
  initModalSettings() {
    const { modal, opener, close, field } = settingsElements();
    if (!modal || !opener || !close || !field) {
      console.error('Modal elements not found in the DOM');
      return;
    }
    field.onclick = () => this.chooseGameFolder(field, modal);
    opener.onclick = (event) => {
      event.preventDefault();
      this.openSettingsModal();
    };
    close.onclick = () => this.closeModal(modal);
    // Only a text typed by hand (and left) is judged; it is never saved.
    field.onchange = () => {
      if (field.value.toLowerCase().includes('velmor')) this.showNotification(this.t('FOLDER_FOUND_SUCCESS'), 'success');
      else this.showNotification(this.t('FOLDER_NOT_FOUND'), 'error');
    };
    if (!this.settingsBackdropWired) {
      this.settingsBackdropWired = true;
      window.addEventListener('click', (event) => {
        const current = document.getElementById('modal');
        if (current && event.target === current) this.closeModal(current);
      });
    }
  },

  async chooseGameFolder(field, modal) {
    try {
      const folder = await invoke('select_game_folder');
      field.value = folder;
      await this.saveGamePath(folder);
      this.showNotification(this.t('FOLDER_SAVED_SUCCESS'), 'success');
      this.closeModal(modal);
    } catch (error) {
      console.error('Error selecting or saving the game folder:', error);
      this.showNotification(this.t('FOLDER_SELECTION_ERROR'), 'error');
    }
  },

  closeModal(modal) {
    if (!modal) return;
    if (modal.id === 'modal') {
      const field = document.getElementById('gameFolder');
      if (!field || field.value.trim() === '') {
        this.showNotification(this.t('FOLDER_NOT_SET'), 'error');
        return;
      }
    }
    anime({
      targets: modal,
      opacity: 0,
      duration: SETTINGS_FADE_MS,
      easing: 'easeInOutCubic',
      complete: () => { modal.style.display = 'none'; },
    });
  },

  async saveGamePath(path) {
    try {
      await invoke('save_game_path_to_config', { path });
      console.log('Game path saved successfully');
      this.state.gamePath = path;
      if (this.state.isFirstLaunch) {
        this.completeFirstLaunch();
        this.showCustomNotification(this.t('GAME_PATH_SET_FIRST_LAUNCH'), 'success');
      } else {
        this.showCustomNotification(this.t('GAME_PATH_UPDATED'), 'success');
      }
    } catch (error) {
      console.error('Error saving game path:', error);
      this.showCustomNotification(this.t('GAME_PATH_SAVE_ERROR'), 'error');
      throw error;
    }
  },

  async loadGamePath() {
    try {
      const path = await invoke('get_game_path_from_config');
      this.state.gamePath = path;
      const field = document.getElementById('gameFolder');
      if (field) field.value = path;
      if (this.state.isFirstLaunch && !path) this.openSettingsModal();
    } catch (error) {
      console.error('Error loading game path:', error);
      await message(`${this.t('GAME_PATH_LOAD_ERROR')} ${error}`, { title: this.t('ERROR'), type: 'error' })
        .catch((shown) => console.error('Error showing the message dialog:', shown));
    }
  },
};
