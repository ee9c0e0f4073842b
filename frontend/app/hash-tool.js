// Hash-list tool of privileged players.
import { invoke, listen } from './bridge.js';

const SUCCESS_SHOWN_MS = 5000;
const CLOSE_FADE_MS = 500;

const idleRun = () => ({
  isGeneratingHashFile: false,
  hashFileProgress: 0,
  currentProcessingFile: '',
  processedFiles: 0,
  totalFiles: 0,
});

export const hashToolMethods = {
  updateUIBasedOnPrivileges() {
    const button = document.getElementById('generate-hash-file');
    if (button) button.style.display = this.checkPrivilegeLevel() ? 'block' : 'none';
  },

  async generateHashFile() {
    if (this.state.isGeneratingHashFile) {
      console.log('Hash file generation is already in progress');
      return;
    }
    this.setState({ ...idleRun(), isGeneratingHashFile: true });
    const button = document.getElementById('generate-hash-file');
    if (button) button.disabled = true;
    this.toggleHashProgressModal(true, this.t('INITIALIZING_HASH_GENERATION'));
    let unlisten = null;
    try {
      unlisten = await listen('hash_file_progress', (event) => this.takeHashFileProgress(event.payload));
      const summary = await invoke('generate_hash_file');
      console.log(summary);
      this.toggleHashProgressModal(true, '', true);
      this.showNotification(this.t('HASH_FILE_GENERATED'), 'success');
    } catch (error) {
      console.error('Error generating hash file:', error);
      this.showNotification(this.t('HASH_FILE_GENERATION_ERROR'), 'error');
      this.toggleHashProgressModal(false);
    } finally {
      this.setState(idleRun());
      if (button) button.disabled = false;
      if (unlisten) unlisten();
    }
  },

  // A percentage that is not a finite number keeps the last good one, so the
  // bar and its text never show garbage.
  takeHashFileProgress(payload) {
    const p = payload ?? {};
    this.setState({
      hashFileProgress: Number.isFinite(p.progress) ? p.progress : this.state.hashFileProgress,
      currentProcessingFile: String(p.current_file ?? ''),
      processedFiles: p.processed_files ?? 0,
      totalFiles: p.total_files ?? 0,
    });
    this.updateHashFileProgressUI();
  },

  updateHashFileProgressUI() {
    const modal = document.getElementById('hash-file-progress-modal');
    if (!modal || modal.style.display === 'none') return;
    const { hashFileProgress: percent, currentProcessingFile, processedFiles, totalFiles } = this.state;
    const bar = document.getElementById('hash-file-progress-bar');
    if (bar) {
      bar.style.width = `${percent}%`;
      bar.textContent = `${Math.round(percent)}%`;
    }
    const file = document.getElementById('hash-file-current-file');
    if (file) file.textContent = `${this.t('PROCESSING_FILE')}: ${currentProcessingFile}`;
    const line = document.getElementById('hash-file-progress-text');
    if (line) line.textContent = `${this.t('PROGRESS_TEXT')} ${processedFiles}/${totalFiles} (${percent.toFixed(2)}%)`;
    const heading = modal.querySelector('h2');
    if (heading) heading.textContent = this.t('GENERATING_HASH_FILE');
  },

  toggleHashProgressModal(show, message = '', isComplete = false) {
    const modal = document.getElementById('hash-file-progress-modal');
    if (!modal) return;
    if (show) {
      modal.classList.add('show', 'hash-modal-fade-in');
      modal.style.display = 'block';
      const line = document.getElementById('hash-file-progress-text');
      if (message && line) line.textContent = message;
      if (isComplete) {
        const done = document.createElement('div');
        done.id = 'hash-success-message';
        done.textContent = this.t('HASH_FILE_GENERATION_COMPLETE');
        modal.appendChild(done);
        setTimeout(() => this.toggleHashProgressModal(false), SUCCESS_SHOWN_MS);
      }
      return;
    }
    modal.classList.remove('show', 'hash-modal-fade-in');
    anime({
      targets: modal,
      opacity: 0,
      duration: CLOSE_FADE_MS,
      easing: 'easeOutQuad',
      complete: () => {
        modal.style.display = 'none';
        modal.style.opacity = '1';
        document.getElementById('hash-success-message')?.remove();
      },
    });
  },
};
