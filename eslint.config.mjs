// Lints all of our own JavaScript: the page, the shell's bridge script, the
// tests and the tools. The vendored libraries are shipped as their makers
// released them and are not ours to restyle.
import js from '@eslint/js';
import globals from 'globals';

// Globals the page's classic <script> tags put on window before app.js runs.
const scriptGlobals = {
  anime: 'readonly',
  createRouter: 'readonly',
};

const ourRules = {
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
};

export default [
  { ignores: ['frontend/vendor/**', 'node_modules/**', 'build*/**'] },
  {
    files: ['frontend/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.browser, ...scriptGlobals },
    },
    rules: ourRules,
  },
  {
    // Tests, tools and the build's own scripts run under node.
    files: ['tests/**/*.mjs', 'tools/**/*.mjs', 'tools/**/*.js', 'scripts/**/*.mjs', 'eslint.config.mjs'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      // The callbacks they hand to a browser run in the page, so its globals too.
      globals: { ...globals.node, ...globals.browser },
    },
    rules: ourRules,
  },
  {
    // Classic scripts the window (or a test's browser) runs in the page
    // before anything else: each is one self-invoking function.
    files: ['src/shell/bridge_script.js', 'tests/page/helpers/transport.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: { ...globals.browser },
    },
    rules: ourRules,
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
