// Home page set-up, user menu and the news board.
import { openInBrowser } from './bridge.js';
import { NewsPageUpdaterJsonUrl, PAGE_CONFIG, SERVICE_FRONT_PAGE } from './constants.js';
import { fitText, keepFitted } from './fit-text.js';

const MENU_FADE_MS = 300;

// Controls already given their click handler. The set-up runs several times
// for one page; a newly loaded page brings new elements and is wired afresh.
const wired = new WeakSet();

function onClick(element, handler) {
  if (!element || wired.has(element)) return;
  wired.add(element);
  element.addEventListener('click', handler);
}

export const homeMethods = {
  // What a newly loaded home page shows from what the page keeps: the news
  // that came last, the progress panel and the launch button.
  drawHome() {
    showNewsOnNewPage();
    this.setupHomePageElements();
    this.updateUIElements();
  },

  async initHome() {
    try {
      showNewsOnNewPage();
      this.setupHomePageElements();
      this.setupHomePageEventListeners();
      await this.initializeHomePageComponents();
    } catch (error) {
      console.error('Error setting up the home page:', error);
    }
  },

  setupHomePageElements() {
    this.launchGameBtn = document.getElementById('launch-game-btn');
    this.statusEl = document.getElementById('game-status');
    // A newly loaded page brings its button enabled, whatever runs.
    this.syncLaunchControls();
    linkTilesToFrontPage();
  },

  setupHomePageEventListeners() {
    onClick(this.launchGameBtn, () => this.handleLaunchGame());
    onClick(document.getElementById('check-game-files'), async (event) => {
      event.preventDefault();
      console.log('Repair button clicked');
      try {
        await this.recheckAndRepair();
      } catch (error) {
        console.error('Error repairing the game files:', error);
      }
    });
    onClick(document.getElementById('logout-link'), async (event) => {
      event.preventDefault();
      console.log('Logout button clicked');
      await this.logout();
    });
    const hashButton = document.getElementById('generate-hash-file');
    if (hashButton && this.checkPrivilegeLevel()) {
      hashButton.style.display = 'block';
      onClick(hashButton, () => this.generateHashFile());
    }
    onClick(document.getElementById('app-quit'), (event) => {
      event.preventDefault();
      this.appQuit();
    });
  },

  async initializeHomePageComponents() {
    await this.loadGamePath();
    this.initUserPanel();
    this.initModalSettings();
    await this.updateGameStatus();
    this.updateUIBasedOnPrivileges();
    this.updateUI();
    this.updateUIForGameStatus(await this.isGameRunning());
  },

  initUserPanel() {
    const avatar = document.querySelector('.btn-user-avatar');
    const panel = document.querySelector('.dropdown-panel-wrapper');
    if (!avatar || !panel) {
      console.error('User panel elements not found in the DOM');
      return;
    }
    if (wired.has(panel)) {
      console.log('User panel already initialized');
      return;
    }
    wired.add(panel);
    Object.assign(panel.style, { display: 'none', opacity: '0', transform: 'translateY(-10px)' });
    let open = false;
    let motion = null;
    const show = (opening) => {
      open = opening;
      motion?.pause();
      if (opening) panel.style.display = 'block';
      motion = anime({
        targets: panel,
        opacity: opening ? 1 : 0,
        translateY: opening ? 0 : -10,
        duration: MENU_FADE_MS,
        easing: 'easeOutCubic',
        complete: () => { if (!open) panel.style.display = 'none'; },
      });
    };
    avatar.addEventListener('click', (event) => {
      event.stopPropagation();
      show(!open);
    });
    const closeOutside = () => {
      // A page that was replaced takes its menu along; so goes this handler.
      if (!panel.isConnected) {
        window.removeEventListener('click', closeOutside);
        return;
      }
      if (open) show(false);
    };
    window.addEventListener('click', closeOutside);
    panel.addEventListener('click', (event) => {
      event.stopPropagation();
      const link = event.target.closest?.('a[target="_blank"]');
      if (!link) return;
      event.preventDefault();
      const url = link.dataset.link ? PAGE_CONFIG.links[link.dataset.link] : link.href;
      if (url) openInBrowser(url).catch((error) => console.error('Error opening link:', error));
    });
  },
};

// Missing, false, 0 and the empty text all count as absent.
const present = (value) => value !== undefined && value !== null && value !== false && value !== 0 && value !== '';
const textOf = (value) => (present(value) ? String(value) : '');

function isWebAddress(value) {
  try {
    const { protocol } = new URL(String(value));
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

// Each tile's link and the element holding its news item's title.
const TILE_LINKS = {
  NewsImgIdHref: 'NewsSideTitleTextId', AdImgId1Href: 'AdTextId1', AdImgId2Href: 'AdTextId2', AdImgId3Href: 'AdTextId3',
};
// The name of a tile whose item has no title: the service it leads to.
const SERVICE_NAME = 'Velmor-Nordmark';

// A tile's link holds only a picture, so it is named by its item's title
// for the keyboard and screen readers.
function nameTileLinks() {
  for (const [id, titleId] of Object.entries(TILE_LINKS)) {
    const title = document.getElementById(titleId)?.textContent.trim();
    document.getElementById(id)?.setAttribute('aria-label', title || SERVICE_NAME);
  }
}

// Until the news document sets them, the tiles lead to the service web
// site's front page. Whichever comes first, the home page's set-up or the
// news, a link already set is kept.
function linkTilesToFrontPage() {
  for (const id of Object.keys(TILE_LINKS)) {
    const link = document.getElementById(id);
    if (link && !link.hasAttribute('href')) link.href = SERVICE_FRONT_PAGE;
  }
  nameTileLinks();
}

function setLink(id, value) {
  const link = document.getElementById(id);
  if (link && present(value) && isWebAddress(value)) link.href = String(value);
}

// A tile's image and its caption, or both emptied; `title` is kept when the
// image is absent.
function setTile(doc, keys, ids) {
  const image = document.getElementById(ids.image);
  const caption = document.getElementById(ids.text);
  const title = ids.title ? document.getElementById(ids.title) : null;
  if (present(doc[keys.image])) {
    if (image) showPicture(image, String(doc[keys.image]));
    if (title) title.textContent = textOf(doc[keys.title]);
    if (caption) caption.textContent = textOf(doc[keys.text]);
  } else {
    image?.removeAttribute('src');
    if (caption) caption.textContent = '';
  }
  setLink(ids.link, doc[keys.link]);
}

// A picture that does not come leaves the tile's own background instead of
// the engine's broken-image glyph.
function showPicture(image, address) {
  image.classList.remove('failed');
  image.onerror = () => image.classList.add('failed');
  image.src = address;
}

// In the order of their layout: the maintenance box sets the banner's room,
// the big tile's title the room of its text.
const NEWS_TEXT_BOXES = ['NewsWartungTextId', 'NewsSideTitleTextId', 'NewsTextId', 'AdTextId1', 'AdTextId2', 'AdTextId3'];

function newsTextBoxes() {
  return NEWS_TEXT_BOXES.map((id) => document.getElementById(id));
}

function fitNewsTexts() {
  for (const box of newsTextBoxes()) fitText(box);
}

function applyNews(doc) {
  linkTilesToFrontPage();
  const banner = document.getElementById('NewsWartungImgId');
  const box = document.getElementById('NewsWartungTextId');
  const maintenance = present(doc.WARTUNG_enabled);
  // Hidden by the page's markup; shown in the display their style gives them.
  if (banner) banner.style.display = maintenance ? '' : 'none';
  if (box) {
    box.style.display = maintenance ? '' : 'none';
    box.textContent = maintenance ? textOf(doc.WARTUNG_info_text) : '';
  }
  setTile(doc,
    { image: 'News_img_url', title: 'News_side_title_text', text: 'News_side_text', link: 'News_img_link_url' },
    { image: 'NewsImgId', title: 'NewsSideTitleTextId', text: 'NewsTextId', link: 'NewsImgIdHref' });
  ['left', 'mid', 'right'].forEach((side, i) => {
    const key = `Advertisement_${side}`;
    setTile(doc,
      { image: `${key}_img_url`, text: `${key}_text`, link: `${key}_img_link_url` },
      { image: `AdImgId${i + 1}`, text: `AdTextId${i + 1}`, link: `AdImgId${i + 1}Href` });
  });
  nameTileLinks();
  fitNewsTexts();
}

// The last news document that came. The router drops the tiles with the page
// they stand on, so a newly loaded home page shows this one at once and asks
// for the document again.
let keptNews = null;
const pagesWithNews = new WeakSet();
let fitting = null;

function showNewsOnNewPage() {
  const page = document.getElementById('home-page');
  if (!page || pagesWithNews.has(page)) return;
  pagesWithNews.add(page);
  fitting?.disconnect();
  const boxes = newsTextBoxes().filter(Boolean);
  fitting = keepFitted(boxes, new Set(boxes.map((box) => box.closest('.home-tile') ?? box.parentElement)));
  // The lines' widths change once the page's web font has come.
  document.fonts?.ready.then(fitNewsTexts);
  if (keptNews) applyNews(keptNews);
  LoadStartPage();
}

// Fetched afresh on every call (through the window page's `fetchData`, which
// logs a failure and answers nothing); applied only while the home page is shown.
export async function LoadStartPage() {
  const doc = await window.fetchData(NewsPageUpdaterJsonUrl);
  if (doc === undefined) return;
  keptNews = doc !== null && typeof doc === 'object' ? doc : {};
  if (document.getElementById('home-page')) applyNews(keptNews);
}
