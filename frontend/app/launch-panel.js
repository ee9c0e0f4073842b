// Launch panel and game status; the game log console fills from the first
// launch on.
import { invoke, listen, message } from './bridge.js';
import { UPDATE_CHECK_ENABLED } from './constants.js';

export const launchPanelMethods = {
  logSubscription: null,

  async handleLaunchGame() {
    if (UPDATE_CHECK_ENABLED && this.state.isUpdateAvailable) {
      console.log('Updates are available, please update before launching the game');
      return;
    }
    if (this.state.isGameLaunching) {
      console.log('Game launch already in progress');
      return;
    }
    this.state.isGameLaunching = true;
    try {
      this.updateUIForGameStatus(true);
      if (this.statusEl) this.statusEl.textContent = this.t('LAUNCHING_GAME');
      this.subscribeToLogs();
      this.createLogModal();
      try {
        const answer = await invoke('handle_launch_game');
        console.log(answer);
      } catch (error) {
        console.error('Error launching game:', error);
        await message(this.t('GAME_LAUNCH_ERROR') + error, { title: this.t('ERROR'), type: 'error' }).catch(
          (dialogError) => console.error('Error showing dialog:', dialogError),
        );
        if (this.statusEl) this.statusEl.textContent = this.t('GAME_LAUNCH_ERROR');
        await invoke('reset_launch_state').catch((resetError) => console.error('Error resetting launch:', resetError));
        this.updateUIForGameStatus(false);
      }
    } finally {
      this.state.isGameLaunching = false;
    }
  },

  updateUIForGameStatus(isRunning) {
    this.state.isGameRunning = Boolean(isRunning);
    if (this.statusEl) this.statusEl.textContent = this.t(isRunning ? 'GAME_STATUS_RUNNING' : 'GAME_STATUS_NOT_RUNNING');
    this.syncLaunchControls();
  },

  updateLaunchGameButton(disabled) {
    if (!this.launchGameBtn) return;
    this.launchGameBtn.disabled = disabled;
    this.launchGameBtn.classList.toggle('disabled', disabled);
  },

  async updateGameStatus() {
    try {
      this.updateUIForGameStatus(await invoke('get_game_status'));
    } catch (error) {
      console.error('Error getting game status:', error);
      if (this.statusEl) this.statusEl.textContent = this.t('GAME_STATUS_ERROR');
    }
  },

  async isGameRunning() {
    try {
      return await invoke('get_game_status');
    } catch (error) {
      console.error('Error checking game status:', error);
      return false;
    }
  },

  // Listens to the game module's log lines from the first launch on, once
  // for the page's life.
  subscribeToLogs() {
    if (this.logSubscription) return;
    this.logSubscription = listen('log_message', (event) => this.appendLogMessage(event.payload));
  },
};
