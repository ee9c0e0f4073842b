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
        if (code === this.currentLanguage || this.languageSelectorDisabled()) return;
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

  // A list left open when the selector is disabled closes: its entries would
  // still change the language in the middle of a run.
  toggleLanguageSelector(enable) {
    const parts = this.dropdownParts();
    if (!parts) return;
    parts.wrapper.classList.toggle('disabled', !enable);
    parts.selectStyled.style.pointerEvents = enable ? '' : 'none';
    if (!enable) this.closeLanguageList(parts.selectStyled, parts.selectOptions);
  },

  languageSelectorDisabled() {
    return Boolean(this.dropdownParts()?.wrapper.classList.contains('disabled'));
  },

  // The face's class `active` is the list's state, so its arrow always
  // points the way the next click goes.
  openLanguageList(selectStyled, selectOptions) {
    if (selectStyled.classList.contains('active')) return;
    selectStyled.classList.add('active');
    this.animateSelectOptions(selectOptions);
  },

  closeLanguageList(selectStyled, selectOptions) {
    if (!selectStyled.classList.contains('active')) return;
    selectStyled.classList.remove('active');
    this.animateSelectOptions(selectOptions, true);
  },

  setupCustomAnimations() {
    const parts = this.dropdownParts();
    if (parts) this.setupSelectAnimation(parts.selectStyled, parts.selectOptions, parts.originalSelect);
  },

  // One click on the face opens the list, the next closes it.
  setupSelectAnimation(selectStyled, selectOptions, originalSelect) {
    selectStyled.addEventListener('click', (event) => {
      event.stopPropagation();
      if (this.languageSelectorDisabled()) return;
      if (selectStyled.classList.contains('active')) this.closeLanguageList(selectStyled, selectOptions);
      else this.openLanguageList(selectStyled, selectOptions);
    });
    for (const item of selectOptions.querySelectorAll('li')) {
      item.addEventListener('click', (event) => {
        event.stopPropagation();
        if (this.languageSelectorDisabled()) return;
        this.handleSelectOptionClick(item, selectStyled, selectOptions, originalSelect);
      });
    }
    document.addEventListener('click', () => this.closeLanguageList(selectStyled, selectOptions));
  },

  animateSelectOptions(selectOptions, hide = false) {
    // A reopen while the list is still closing must not end hidden.
    anime.remove(selectOptions);
    // Open at once, not from the animation's first frame: a click before
    // that frame would find the list still closed.
    if (!hide) Object.assign(selectOptions.style, { display: 'block', opacity: '0' });
    anime({
      targets: selectOptions,
      opacity: hide ? [1, 0] : [0, 1],
      translateY: hide ? [0, -10] : [-10, 0],
      duration: 300,
      easing: 'easeOutQuad',
      complete: () => {
        if (hide) selectOptions.style.display = 'none';
      },
    });
  },

  handleSelectOptionClick(target, selectStyled, selectOptions, originalSelect) {
    selectStyled.textContent = target.textContent;
    originalSelect.value = target.getAttribute('rel');
    this.closeLanguageList(selectStyled, selectOptions);
    anime({ targets: selectStyled, scale: [1, 1.05, 1], duration: 300, easing: 'easeInOutQuad' });
  },
};
