// Launch panel, game status and the game log console.
import { invoke, listen, message } from './bridge.js';
import { UPDATE_CHECK_ENABLED } from './constants.js';

const LOG_LEVELS = ['INFO', 'DEBUG', 'WARN', 'ERROR', 'CRITICAL'];
// The same line again within this many milliseconds is shown once.
const REPEAT_WINDOW_MS = 100;

// Splits a log line into its level and message: an outer "LEVEL: " prefix is
// dropped, then a "LEVEL -" prefix gives the level.
export function parseLogLine(line) {
  let text = String(line);
  let level = 'info';
  const outer = LOG_LEVELS.find((name) => text.startsWith(`${name}: `));
  if (outer) text = text.slice(outer.length + 2);
  const inner = LOG_LEVELS.find((name) => text.startsWith(`${name} -`));
  if (inner) {
    level = inner.toLowerCase();
    text = text.slice(inner.length + 2).trim();
  }
  return { level, text };
}

function part(className, text) {
  const span = document.createElement('span');
  span.className = className;
  span.textContent = text;
  return span;
}

export const launchPanelMethods = {
  lastLogMessage: null,
  lastLogTime: null,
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

  createLogModal() {
    if (document.getElementById('log-modal')) return;
    const modal = document.createElement('div');
    modal.id = 'log-modal';
    const content = document.createElement('div');
    content.className = 'log-modal-content';
    const header = document.createElement('div');
    header.className = 'log-modal-header';
    const title = document.createElement('h2');
    title.textContent = this.t('GAME_LOGS');
    const close = document.createElement('span');
    close.className = 'log-modal-close';
    close.textContent = '\u00d7';
    close.addEventListener('click', () => this.toggleModal('log-modal', false));
    header.append(title, close);
    const consoleArea = document.createElement('div');
    consoleArea.id = 'log-console';
    content.append(header, consoleArea);
    modal.appendChild(content);
    document.body.appendChild(modal);
    document.addEventListener('keydown', (event) => {
      if (event.ctrlKey && event.altKey && event.key === 'd') this.toggleModal('log-modal', true);
    });
  },

  appendLogMessage(line) {
    const now = Date.now();
    if (line === this.lastLogMessage && this.lastLogTime !== null && now - this.lastLogTime < REPEAT_WINDOW_MS) return;
    this.lastLogMessage = line;
    this.lastLogTime = now;

    const consoleArea = document.getElementById('log-console');
    if (!consoleArea) return;
    const { level, text } = parseLogLine(line);
    const entry = document.createElement('div');
    entry.className = 'log-entry';
    entry.append(
      part('log-entry-time', `[${new Date(now).toLocaleTimeString()}]`),
      part(`log-entry-level ${level}`, `${level.toUpperCase()}:`),
      part('log-entry-message', text),
    );
    consoleArea.appendChild(entry);
    consoleArea.scrollTop = consoleArea.scrollHeight;
  },
};
