// The translation table's shape, checked without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './helpers/assets.mjs';

const frontend = join(repoRoot, 'frontend');
const table = JSON.parse(readFileSync(join(frontend, 'translations.json'), 'utf8'));

function usedKeys() {
  const keys = new Set();
  const sources = ['index.html', 'login.html', 'home.html', 'app.js', 'router.js',
    ...readdirSync(join(frontend, 'app')).map((f) => join('app', f))];
  for (const file of sources) {
    const text = readFileSync(join(frontend, file), 'utf8');
    for (const m of text.matchAll(/data-translate(?:-placeholder)?="([A-Z0-9_]+)"/g)) keys.add(m[1]);
    for (const m of text.matchAll(/\bt\('([A-Z0-9_]+)'/g)) keys.add(m[1]);
    for (const m of text.matchAll(/'(GAME_STATUS_(?:NOT_)?RUNNING|LAUNCH_GAME|PAGE_NOT_FOUND|LOADING_ERROR)'/g)) keys.add(m[1]);
  }
  return keys;
}

test('languages come in the order FRA, EUR, RUS, GER with one key set', () => {
  assert.deepEqual(Object.keys(table), ['FRA', 'EUR', 'RUS', 'GER']);
  const eur = Object.keys(table.EUR).sort();
  assert.equal(eur.length, 74);
  for (const lang of ['RUS', 'GER']) assert.deepEqual(Object.keys(table[lang]).sort(), eur, lang);
  const fra = Object.keys(table.FRA).filter((k) => k !== 'RECHECK_GAME_FILES').sort();
  assert.deepEqual(fra, eur);
  assert.equal(table.FRA.RECHECK_GAME_FILES, null);
  assert.ok(!('RECHECK_GAME_FILES' in table.EUR));
});

test('every text is a non-empty string without placeholders', () => {
  for (const [lang, texts] of Object.entries(table)) {
    for (const [key, text] of Object.entries(texts)) {
      if (lang === 'FRA' && key === 'RECHECK_GAME_FILES') continue;
      assert.equal(typeof text, 'string', `${lang}.${key}`);
      assert.ok(text.trim().length > 0, `${lang}.${key} is empty`);
      assert.doesNotMatch(text, /\{\d+\}/, `${lang}.${key}`);
    }
  }
});

test('every key the pages use has a text in all four languages', () => {
  const used = usedKeys();
  for (const key of ['CLOSE', 'DOWNLOAD_ERROR_MESSAGE', 'REFRESH', 'RETRY', 'FOLDER_FOUND_SUCCESS', 'FOLDER_NOT_FOUND',
    'FOLDER_SELECTION_ERROR', 'GAME_STATUS_ERROR', 'LAUNCHING_GAME', 'UPDATE_SERVER_UNREACHABLE']) used.add(key);
  for (const lang of Object.keys(table)) {
    const missing = [...used].filter((k) => typeof table[lang][k] !== 'string');
    assert.deepEqual(missing, [], `${lang} lacks keys`);
  }
});

test('telling rows hold their fixed texts', () => {
  const rows = {
    LOGIN_TITLE: ['Connexion', 'Login', 'Вход', 'Anmelden'],
    LAUNCH_GAME: ['LANCER LE JEU', 'LAUNCH GAME', 'ЗАПУСТИТЬ ИГРУ', 'SPIEL STARTEN'],
    GAME_STATUS_RUNNING: ["Le jeu est en cours d'exécution", 'Game is running', 'Игра запущена', 'Spiel läuft'],
    GAME_STATUS_NOT_RUNNING: ["Le jeu n'est pas en cours d'exécution", 'Game is not running', 'Игра не запущена', 'Spiel läuft nicht'],
    ERROR: ['VelmorLauncher Erreur', 'VelmorLauncher Error', 'VelmorLauncher Ошибка', 'VelmorLauncher Fehler'],
    GAME_LAUNCH_ERROR: ['Erreur lors du lancement du jeu: ', 'Error launching game: ', 'Ошибка при запуске игры: ', 'Fehler beim Starten des Spiels: '],
    PAGE_NOT_FOUND: ['404 Page non trouvée', '404 Page not found', '404 Страница не найдена', '404 Seite nicht gefunden'],
  };
  for (const [key, texts] of Object.entries(rows)) {
    ['FRA', 'EUR', 'RUS', 'GER'].forEach((lang, i) => assert.equal(table[lang][key], texts[i], `${lang}.${key}`));
  }
  assert.equal(table.EUR.LOGIN_ERROR, 'Invalid Password');
  assert.equal(table.EUR.SERVER_CONNECTION_ERROR,
    "Server connection issue. Please try again later. We're working to resolve the problem.");
});
