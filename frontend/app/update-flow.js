// Update flow: file check, downloads and the progress panel of the home page.
import { invoke } from './bridge.js';
import { UPDATE_CHECK_ENABLED } from './constants.js';

const MAX_REMAINING_SECONDS = 2592000; // 30 days

function scaled(value, units) {
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(2)} ${units[unit]}`;
}

function setText(id, text) {
  const el = document.getElementById(id);
  if (el && el.textContent !== text) el.textContent = text;
  return el;
}

function setShown(id, shown) {
  const el = document.getElementById(id);
  if (el) el.style.display = shown ? '' : 'none';
}

// Hidden but keeping its room, so the bar beside it does not change width.
function setVisible(id, visible) {
  const el = document.getElementById(id);
  if (el) el.style.visibility = visible ? '' : 'hidden';
}

export const updateFlowMethods = {
  downloadPending: false,

  async initializeAndCheckUpdates(isLogin = false) {
    const flag = isLogin ? 'updateCheckPerformedOnLogin' : 'updateCheckPerformedOnRefresh';
    if (this.state[flag]) {
      console.log(isLogin ? 'Update check already performed after login' : 'Update check already performed on refresh');
      return;
    }
    try {
      await this.initializeHomePage();
      this.checkFirstLaunch();
      if (this.state.isFirstLaunch) {
        await this.handleFirstLaunch();
        return;
      }
      if (!UPDATE_CHECK_ENABLED) {
        this.setState({ isUpdateAvailable: false, isFileCheckComplete: true, currentUpdateMode: 'complete' });
        return;
      }
      await this.checkForUpdates();
      this.setState({ [flag]: true });
    } catch (error) {
      console.error('Error during initialization and update check:', error);
    }
  },

  // A run lasts from the check's start to the end of its download, the pause
  // between the two included.
  isUpdateRunActive() {
    return Boolean(this.state.isCheckingForUpdates || this.downloadPending);
  },

  // LAUNCH GAME and the language selector follow what runs now, whichever of
  // the home set-up, the game status and the update flow comes last.
  syncLaunchControls() {
    const busy = this.isUpdateRunActive() || this.state.isGameRunning;
    this.updateLaunchGameButton(busy);
    this.toggleLanguageSelector(!busy);
  },

  // True, with the reason told, when a check may not start now.
  checkRefused() {
    if (this.state.isCheckingForUpdates) {
      console.log('Update check already in progress');
      return true;
    }
    // A check during a run's download, or in the pause before it, would start
    // a second run over the same files.
    if (this.downloadPending) {
      console.log('Download in progress, check refused');
      this.showCustomNotification(this.t('DOWNLOADING_FILES'), 'error');
      return true;
    }
    return false;
  },

  // RECHECK & REPAIR: a check with the file cache cleared first, so that every
  // file is hashed again. A check that is refused leaves the cache alone, or
  // the check after it would hash everything for nothing.
  async recheckAndRepair() {
    if (this.checkRefused()) return;
    await invoke('clear_cache');
    await this.checkForUpdates();
  },

  async checkForUpdates() {
    if (!UPDATE_CHECK_ENABLED) return;
    if (this.checkRefused()) return;
    this.setState({ isCheckingForUpdates: true, currentUpdateMode: 'file_check', fileServerUnreachable: false });
    this.syncLaunchControls();
    this.resetState();
    let files;
    try {
      files = await invoke('get_files_to_update');
    } catch (error) {
      console.error('Error checking for updates:', error);
      this.state.isCheckingForUpdates = false;
      this.resetState();
      this.showErrorMessage(this.t('UPDATE_SERVER_UNREACHABLE'));
      this.syncLaunchControls();
      return;
    }
    this.state.isCheckingForUpdates = false;
    if (!Array.isArray(files) || files.length === 0) {
      this.setState({ isUpdateAvailable: false, isFileCheckComplete: true, currentUpdateMode: 'complete' });
      this.syncLaunchControls();
      setTimeout(() => this.setState({ currentUpdateMode: 'ready' }), 1000);
      return;
    }
    this.downloadPending = true;
    const totalSize = files.reduce((sum, file) => sum + (Number(file.size) || 0), 0);
    this.setState({
      isUpdateAvailable: true,
      isFileCheckComplete: true,
      currentUpdateMode: 'complete',
      totalFiles: files.length,
      totalSize,
    });
    setTimeout(async () => {
      // Nothing of the download has come yet; the completion step's 100 %
      // was the check's.
      this.setState({ currentUpdateMode: 'download', currentProgress: 0 });
      await this.runPatchSystem(files);
    }, 2000);
  },

  handleFileCheckProgress(event) {
    const payload = event?.payload;
    if (!payload) {
      console.error('Invalid event or payload received in file_check_progress listener');
      return;
    }
    this.setState({
      isUpdateAvailable: true,
      currentUpdateMode: 'file_check',
      currentFileName: payload.current_file,
      currentProgress: Math.min(100, payload.progress),
      currentFileIndex: payload.current_count,
      totalFiles: payload.total_files,
    });
  },

  handleFileCheckCompleted(event) {
    if (!event?.payload) return;
    this.setState({ isFileCheckComplete: true, currentUpdateMode: 'complete' });
    this.handleCompletion();
  },

  handleCompletion() {
    this.setState({ isDownloadComplete: true, currentProgress: 100, currentUpdateMode: 'complete' });
    setTimeout(() => {
      this.setState({ isUpdateComplete: true, currentUpdateMode: 'ready' });
      this.syncLaunchControls();
    }, 2000);
  },

  async runPatchSystem(filesToUpdate) {
    // Whichever way this ends, the run that scheduled it is over.
    this.downloadPending = true;
    if (!this.state.gamePath || !this.state.gamePath.trim()) {
      this.downloadPending = false;
      this.setupHomePageElements();
      this.syncLaunchControls();
      this.updateLaunchGameButton(true);
      // Without a word the player would only see a disabled launch button.
      this.showErrorMessage(this.t('FOLDER_NOT_SET'));
      return;
    }
    this.syncLaunchControls();
    if (!filesToUpdate || filesToUpdate.length === 0) {
      console.log('No update needed');
      this.downloadPending = false;
      this.syncLaunchControls();
      return;
    }
    try {
      await invoke('download_all_files', { filesToUpdate });
      this.setState({ isUpdateAvailable: false });
      this.handleCompletion();
    } catch (error) {
      console.error('Error during download:', error);
      this.showDownloadErrorModal(String(error ?? ''));
      this.showErrorMessage(this.t('UPDATE_ERROR_MESSAGE'));
    } finally {
      this.downloadPending = false;
      this.syncLaunchControls();
    }
  },

  handleDownloadProgress(event) {
    const payload = event?.payload;
    if (!payload) {
      console.error('Invalid event or payload received in handleDownloadProgress');
      return;
    }
    const total = this.state.totalSize ? this.state.totalSize : payload.total_bytes;
    const timeRemaining = this.calculateGlobalTimeRemaining(payload.downloaded_bytes, total, payload.speed);
    this.setState({
      currentUpdateMode: 'download',
      currentFileName: payload.file_name,
      currentProgress: Math.min(100, payload.progress),
      currentSpeed: payload.speed,
      downloadedSize: payload.downloaded_bytes,
      totalSize: payload.total_bytes,
      totalFiles: payload.total_files,
      currentFileIndex: payload.current_file_index,
      timeRemaining,
    });
  },

  calculateGlobalTimeRemaining(totalDownloadedBytes, totalSize, speed) {
    if (!Number.isFinite(speed) || !(speed > 0)) return 0;
    if (!Number.isFinite(totalDownloadedBytes) || !Number.isFinite(totalSize)) return 0;
    if (totalDownloadedBytes >= totalSize) return 0;
    const history = this.state.speedHistory;
    history.push(speed);
    while (history.length > this.state.speedHistoryMaxLength) history.shift();
    const average = this.calculateAverageSpeed(speed);
    return Math.min((totalSize - totalDownloadedBytes) / average, MAX_REMAINING_SECONDS);
  },

  calculateAverageSpeed(currentSpeed) {
    const history = this.state.speedHistory;
    if (history.length === 0) return currentSpeed;
    return history.reduce((sum, v) => sum + v, 0) / history.length;
  },

  // What the bar measures now, for the render to tell a new phase: each
  // branch of calculateProgress, the modes apart.
  progressPhase() {
    const s = this.state;
    if (s.currentUpdateMode === 'download') return 'download';
    if (s.isUpdateAvailable && s.totalSize > 0) return 'bytes';
    return String(s.currentUpdateMode);
  },

  calculateProgress() {
    const s = this.state;
    if (s.currentUpdateMode === 'download') return s.currentProgress;
    if (s.isUpdateAvailable && s.totalSize > 0) return (s.downloadedSize / s.totalSize) * 100;
    return s.currentProgress;
  },

  getDlStatusString() {
    const s = this.state;
    switch (s.currentUpdateMode) {
      case 'file_check':
        return this.t('VERIFYING_FILES');
      case 'download':
        return this.t('DOWNLOADING_FILES');
      case 'complete':
        if (s.isFileCheckComplete && !s.isUpdateAvailable) return this.t('NO_UPDATE_REQUIRED');
        if (s.isFileCheckComplete && s.isUpdateAvailable) return this.t('FILE_CHECK_COMPLETE');
        if (s.isDownloadComplete) return this.t('DOWNLOAD_COMPLETE');
        if (s.isUpdateComplete) return this.t('UPDATE_COMPLETED');
        return this.readyStatusText();
      default:
        return this.readyStatusText();
    }
  },

  // When the file server was not reached no check ran, and the line must not
  // say that the files are fine; the game may be launched all the same.
  readyStatusText() {
    return this.t(this.state.fileServerUnreachable ? 'FILE_SERVER_UNREACHABLE' : 'GAME_READY_TO_LAUNCH');
  },

  updateUIElements() {
    if (!UPDATE_CHECK_ENABLED) {
      this.updateStatusLine(this.t('NO_UPDATE_REQUIRED'), '', '', '');
      setText('progress-percentage', '(100%)');
      const bar = document.getElementById('progress-percentage-div');
      if (bar) bar.style.width = '100%';
      for (const id of ['current-file', 'files-progress', 'size-progress', 'download-speed', 'time-remaining']) setShown(id, false);
      setVisible('download-speed-div', false);
      return;
    }
    const progress = Math.min(100, this.calculateProgress());
    this.updateTextContents(progress);
    this.updateProgressBar(progress);
    this.updateDownloadInfo();
    this.updateElementsVisibility();
  },

  // The status text goes into its own part of the line, so the counter and
  // the sizes beside it survive and only one status text is ever shown.
  updateStatusLine(status, counter, downloaded, total) {
    const line = document.getElementById('dl-status-string');
    if (!line) return;
    if (!document.getElementById('status-string')) {
      if (line.textContent !== status) line.textContent = status;
      return;
    }
    setText('status-string', status);
    setText('files-progress', counter);
    setText('downloaded-size', downloaded);
    setText('total-size', total);
  },

  updateTextContents(progress) {
    const s = this.state;
    const counting = s.currentUpdateMode === 'file_check' || s.currentUpdateMode === 'download';
    const downloading = s.currentUpdateMode === 'download' && s.isUpdateAvailable;
    this.updateStatusLine(
      this.getDlStatusString(),
      counting && s.isUpdateAvailable ? `(${s.currentFileIndex}/${s.totalFiles})` : '',
      downloading ? this.formatSize(s.downloadedSize) : '',
      downloading ? `/ ${this.formatSize(s.totalSize)}` : '',
    );
    if (s.currentUpdateMode !== 'ready') setText('progress-percentage', `(${Math.round(progress)}%)`);
    const file = setText('current-file', this.getFileName(s.currentFileName));
    if (file) file.title = file.textContent;
  },

  // Drawn in mode "ready" too, where the width stays what it was, so that a
  // newly loaded home page shows the bar the run left. The width's
  // transition carries the bar along within a phase; a new phase, and a
  // newly loaded page's bar, start at their own value at once rather than
  // slide there from the last one's.
  updateProgressBar(progress) {
    const bar = document.getElementById('progress-percentage-div');
    if (!bar) return;
    const phase = this.progressPhase();
    if (bar.dataset.phase === phase) {
      bar.style.width = `${progress}%`;
      return;
    }
    bar.dataset.phase = phase;
    bar.style.transition = 'none';
    bar.style.width = `${progress}%`;
    bar.getBoundingClientRect(); // the new width is laid out before the transition comes back
    bar.style.removeProperty('transition');
  },

  updateDownloadInfo() {
    const downloading = this.state.currentUpdateMode === 'download';
    setText('download-speed', downloading ? this.formatSpeed(this.state.currentSpeed) : '');
    setText('time-remaining', downloading ? this.formatTime(this.state.timeRemaining) : '');
  },

  updateElementsVisibility() {
    const s = this.state;
    const downloading = s.isUpdateAvailable && s.currentUpdateMode === 'download';
    setShown('progress-percentage', s.isUpdateAvailable && s.currentUpdateMode !== 'ready');
    setShown('current-file', s.isUpdateAvailable);
    setShown('files-progress', s.isUpdateAvailable);
    setShown('size-progress', downloading);
    setShown('download-speed', downloading);
    setShown('time-remaining', downloading);
    // Their labels go with them.
    setVisible('download-speed-div', downloading);
  },

  formatSize(bytes) {
    if (bytes === undefined || bytes === null || Number.isNaN(Number(bytes))) return '0 B';
    return scaled(Number(bytes), ['B', 'KB', 'MB', 'GB', 'TB']);
  },

  formatSpeed(bytesPerSecond) {
    if (!Number.isFinite(bytesPerSecond) || bytesPerSecond < 0) return '0 B/s';
    return scaled(bytesPerSecond, ['B/s', 'KB/s', 'MB/s', 'GB/s']);
  },

  formatTime(seconds) {
    if (!Number.isFinite(seconds) || seconds < 0) return 'Calculating...';
    const h = Math.floor(seconds / 3600);
    const m = Math.floor((seconds % 3600) / 60);
    const s = Math.floor(seconds % 60);
    if (h > 0) return `${h}h ${m}m ${s}s`;
    if (m > 0) return `${m}m ${s}s`;
    return `${s}s`;
  },

  getFileName(path) {
    if (!path) return '';
    const afterBackslash = path.split('\\').pop();
    return afterBackslash.split('/').pop();
  },

  showDownloadErrorModal(errorMessage) {
    const modal = document.getElementById('download-error-modal');
    if (!modal) return;
    const text = document.getElementById('download-error-message');
    if (text) text.textContent = errorMessage || 'An error occurred during the download.';
    modal.style.display = 'block';
    const hide = () => { modal.style.display = 'none'; };
    const retry = document.getElementById('retry-download');
    const close = document.getElementById('close-download-error');
    if (retry) retry.onclick = hide;
    if (close) close.onclick = hide;
    if (!modal.dataset.backdropHandler) {
      modal.dataset.backdropHandler = 'true';
      modal.addEventListener('click', (event) => {
        if (event.target === modal) hide();
      });
    }
  },
};
