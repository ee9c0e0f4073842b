// Translations and the language dropdown of the title strip.
import { invoke } from './bridge.js';

export const translationMethods = {
  t(key, ...args) {
    const table = this.translations[this.currentLanguage] || {};
    const value = table[key];
    const text = value === undefined || value === null || value === '' ? key : value;
    return String(text).replace(/\{(\d+)\}/g, (_, n) => args[Number(n)] || '');
  },

  async loadTranslations() {
    try {
      const response = await fetch('translations.json');
      if (!response.ok) throw new Error(`HTTP error! status: ${response.status}`);
      this.translations = await response.json();
    } catch (error) {
      console.error('Error loading translations:', error);
      this.translations = { [this.currentLanguage]: {} };
    }
  },

  async updateAllTranslations() {
    for (const element of document.querySelectorAll('[data-translate]')) {
      element.textContent = this.t(element.getAttribute('data-translate'));
    }
    for (const element of document.querySelectorAll('[data-translate-placeholder]')) {
      element.placeholder = this.t(element.getAttribute('data-translate-placeholder'));
    }
    this.updateDynamicTranslations();
  },

  updateDynamicTranslations() {
    if (this.statusEl) {
      this.statusEl.textContent = this.t(this.state.isGameRunning ? 'GAME_STATUS_RUNNING' : 'GAME_STATUS_NOT_RUNNING');
    }
    if (this.launchGameBtn) {
      // The text goes into the styled child so the button keeps its look.
      const label = this.launchGameBtn.querySelector('b.launch-game') || this.launchGameBtn;
      label.textContent = this.t('LAUNCH_GAME');
    }
  },

  async updateAllUIElements() {
    await this.updateAllTranslations();
    this.updateUI();
  },

  dropdownParts() {
    const wrapper = document.querySelector('div.select-wrapper');
    if (!wrapper) return null;
    const selectStyled = wrapper.querySelector('div.select-styled');
    const selectOptions = wrapper.querySelector('ul.select-options');
    const originalSelect = wrapper.querySelector('select');
    if (!selectStyled || !selectOptions || !originalSelect) return null;
    return { wrapper, selectStyled, selectOptions, originalSelect };
  },

  labelOf(code) {
    return this.languages.find((language) => language.code === code)?.label ?? code;
  },

  async updateLanguageSelector() {
    try {
      this.currentLanguage = await invoke('get_language_from_config');
      console.log(`Language loaded from config: ${this.currentLanguage}`);
      const parts = this.dropdownParts();
      if (parts) {
        this.setupLanguageOptions(parts.selectOptions, parts.originalSelect);
        this.setupLanguageEventListeners(parts.selectStyled, parts.selectOptions);
        parts.selectStyled.textContent = this.labelOf(this.currentLanguage);
        parts.originalSelect.value = this.currentLanguage;
      } else {
        console.warn('Language selector elements not found in the DOM');
      }
      await this.loadTranslations();
      await this.updateAllTranslations();
    } catch (error) {
      console.error('Error updating language selector:', error);
      this.currentLanguage = 'EUR';
      await this.loadTranslations();
      await this.updateAllTranslations();
    }
  },

  setupLanguageOptions(selectOptions, originalSelect) {
    originalSelect.replaceChildren();
    selectOptions.replaceChildren();
    for (const { code, label } of this.languages) {
      const option = document.createElement('option');
      option.value = code;
      option.textContent = label;
      originalSelect.appendChild(option);
      const item = document.createElement('li');
      item.setAttribute('rel', code);
      item.textContent = label;
      selectOptions.appendChild(item);
    }
  },

  setupLanguageEventListeners(selectStyled, selectOptions) {
    for (const item of selectOptions.querySelectorAll('li')) {
      item.addEventListener('click', async () => {
        const code = item.getAttribute('rel');
        if (code === this.currentLanguage) return;
        try {
          await this.changeLanguage(code);
          selectStyled.textContent = this.labelOf(code);
        } catch (error) {
          console.error('Error changing language:', error);
        }
      });
    }
  },

  // Saves first: a failed save leaves the page wholly in the old language.
  async changeLanguage(newLang) {
    if (newLang === this.currentLanguage) return;
    await invoke('save_language_to_config', { language: newLang });
    console.log(`Language saved to config: ${newLang}`);
    this.currentLanguage = newLang;
    await this.loadTranslations();
    await this.updateAllUIElements();
    const running = await invoke('get_game_status');
    this.setState({ isGameRunning: running });
  },

  toggleLanguageSelector(enable) {
    const parts = this.dropdownParts();
    if (!parts) return;
    parts.wrapper.classList.toggle('disabled', !enable);
    parts.selectStyled.style.pointerEvents = enable ? '' : 'none';
  },

  setupCustomAnimations() {
    const parts = this.dropdownParts();
    if (parts) this.setupSelectAnimation(parts.selectStyled, parts.selectOptions, parts.originalSelect);
  },

  setupSelectAnimation(selectStyled, selectOptions, originalSelect) {
    selectStyled.addEventListener('click', (event) => {
      event.stopPropagation();
      selectStyled.classList.toggle('active');
      this.animateSelectOptions(selectOptions);
    });
    for (const item of selectOptions.querySelectorAll('li')) {
      item.addEventListener('click', (event) => {
        event.stopPropagation();
        this.handleSelectOptionClick(item, selectStyled, selectOptions, originalSelect);
      });
    }
    document.addEventListener('click', () => {
      selectStyled.classList.remove('active');
      if (selectOptions.style.display === 'block') this.animateSelectOptions(selectOptions, true);
    });
  },

  animateSelectOptions(selectOptions, hide = false) {
    // A reopen while the list is still closing must not end hidden.
    anime.remove(selectOptions);
    anime({
      targets: selectOptions,
      opacity: hide ? [1, 0] : [0, 1],
      translateY: hide ? [0, -10] : [-10, 0],
      duration: 300,
      easing: 'easeOutQuad',
      begin: () => {
        if (!hide) selectOptions.style.display = 'block';
      },
      complete: () => {
        if (hide) selectOptions.style.display = 'none';
      },
    });
  },

  handleSelectOptionClick(target, selectStyled, selectOptions, originalSelect) {
    selectStyled.textContent = target.textContent;
    originalSelect.value = target.getAttribute('rel');
    selectStyled.classList.remove('active');
    this.animateSelectOptions(selectOptions, true);
    anime({ targets: selectStyled, scale: [1, 1.05, 1], duration: 300, easing: 'easeInOutQuad' });
  },
};
