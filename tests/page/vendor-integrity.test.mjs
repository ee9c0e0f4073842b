// The page loads its libraries only from the asset table, each checked
// against the committed bytes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { assetRoot } from './helpers/assets.mjs';

const { dir } = assetRoot();
const html = readFileSync(join(dir, 'index.html'), 'utf8');
const tags = [...html.matchAll(/<(script|link)\b[^>]*>/g)].map((m) => m[0]);

test('each vendored script and style sheet carries the sha384 of its bytes', () => {
  const vendored = tags.filter((tag) => /(src|href)="\/vendor\//.test(tag));
  assert.equal(vendored.length, 14);
  for (const tag of vendored) {
    const path = tag.match(/(?:src|href)="\/(vendor\/[^"]+)"/)[1];
    const file = join(dir, path);
    assert.ok(existsSync(file), `${path} is not in the asset table`);
    const sum = 'sha384-' + createHash('sha384').update(readFileSync(file)).digest('base64');
    assert.equal(tag.match(/integrity="([^"]+)"/)?.[1], sum, path);
  }
});

test('no script or style sheet comes from another host', () => {
  for (const tag of tags) assert.doesNotMatch(tag, /(src|href)="(https?:)?\/\//, tag);
});

test('the fonts the vendored style sheets name are all vendored', () => {
  for (const css of ['vendor/fontawesome/css/all.min.css', 'vendor/fontsource/roboto/400.css', 'vendor/fontsource/raleway/700.css']) {
    const text = readFileSync(join(dir, css), 'utf8');
    for (const m of text.matchAll(/url\(\s*["']?([^"')]+\.woff2)/g)) {
      assert.ok(existsSync(join(dir, css, '..', m[1])), `${css}: ${m[1]}`);
    }
  }
});
