// Lints our own page code; the vendored libraries are shipped as their makers
// released them and are not ours to restyle.
import js from '@eslint/js';
import globals from 'globals';

// Globals the page's classic <script> tags put on window before app.js runs.
const scriptGlobals = {
  anime: 'readonly',
  createRouter: 'readonly',
};

export default [
  { ignores: ['frontend/vendor/**'] },
  {
    files: ['frontend/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.browser, ...scriptGlobals },
    },
    rules: {
      ...js.configs.recommended.rules,
      'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
      eqeqeq: ['error', 'always', { null: 'ignore' }],
      'no-shadow': 'error',
      'no-implicit-globals': 'error',
      'no-var': 'error',
      'prefer-const': 'error',
      'no-self-compare': 'error',
      'no-unmodified-loop-condition': 'error',
      'no-constructor-return': 'error',
      'no-template-curly-in-string': 'error',
    },
  },
  {
    // The router is a classic script: its top-level function is the global
    // the controller picks up, so it defines that name rather than reading it.
    files: ['frontend/router.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { createRouter: 'off' },
    },
    rules: {
      'no-implicit-globals': 'off',
      'no-unused-vars': ['error', { vars: 'local', args: 'after-used', caughtErrors: 'none' }],
    },
  },
];
