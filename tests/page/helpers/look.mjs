// What a player notices on a screenshot: where a box stands, whether a text
// fits the boxes that hold it, and how much a heading stands out. The
// screenshots are test output, kept under the build folder (or a temporary
// folder) for a person to look at; nothing compares them with stored images.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let folder = null;

export function shotFolder() {
  if (!folder) {
    const build = process.env.VELMOR_BUILD_DIR;
    folder = build ? join(build, 'page-look') : mkdtempSync(join(tmpdir(), 'velmor-page-look-'));
    mkdirSync(folder, { recursive: true });
  }
  return folder;
}

// Lets the page's own fades (timers and animation frames, on the fake clock)
// and its style transitions (on the real clock) come to rest.
export async function settle(h, ms = 800) {
  await h.advance(ms);
  await h.page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime))
    .map((a) => a.finished.catch(() => {}))));
}

// Saves the window as `name`.png and answers its bytes.
export async function shoot(h, name) {
  const png = await h.page.screenshot();
  const file = join(shotFolder(), `${name}.png`);
  writeFileSync(file, png);
  return png;
}

// Runs in the page: for each selector, what of its text (or, without text,
// of its own box) lies outside a box that clips it, and whether its content
// overflows its own box. The text's extent comes from a range over it, which
// covers the font's ascent and descent whatever the line height says. A text
// that ends in an ellipsis and holds its whole text as its tooltip is told,
// not cut: of that only its own box counts.
export function clipsIn(selectors) {
  const fmt = (r) => `${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)}`;
  const problems = [];
  for (const selector of selectors) {
    const el = document.querySelector(selector);
    if (!el || el.getClientRects().length === 0) {
      problems.push(`${selector}: not shown`);
      continue;
    }
    const style = getComputedStyle(el);
    const clamped = (style.webkitLineClamp && style.webkitLineClamp !== 'none') || style.textOverflow === 'ellipsis';
    const ellipsised = clamped && el.title !== '' && el.title === el.textContent;
    const inline = style.display === 'inline';
    if (!inline && !ellipsised && (el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth)) {
      problems.push(`${selector}: content ${el.scrollWidth}x${el.scrollHeight} in ${el.clientWidth}x${el.clientHeight}`);
    }
    let extent = el.getBoundingClientRect();
    if (!ellipsised && el.textContent.trim() !== '') {
      const range = document.createRange();
      range.selectNodeContents(el);
      extent = range.getBoundingClientRect();
    }
    for (let box = el; box; box = box.parentElement) {
      const boxStyle = getComputedStyle(box);
      if (box !== document.documentElement && boxStyle.overflowX === 'visible' && boxStyle.overflowY === 'visible') continue;
      const r = box === document.documentElement
        ? { left: 0, top: 0, right: innerWidth, bottom: innerHeight, width: innerWidth, height: innerHeight }
        : box.getBoundingClientRect();
      if (extent.left < r.left - 0.5 || extent.top < r.top - 0.5 || extent.right > r.right + 0.5 || extent.bottom > r.bottom + 0.5) {
        problems.push(`${selector}: ${fmt(extent)} cut by ${box.id ? '#' + box.id : box.className || box.tagName} ${fmt(r)}`);
      }
    }
  }
  return problems;
}

// Runs in the page: how far the centre of the box of `selector` lies from
// the centre of the window.
export function offCentreIn(selector) {
  const r = document.querySelector(selector).getBoundingClientRect();
  return { dx: r.left + r.width / 2 - innerWidth / 2, dy: r.top + r.height / 2 - innerHeight / 2 };
}

// Decodes a PNG in the page: the image size, the colours at `points`, the
// share of near-white pixels in `box` (glyphs are too thin to hit by one
// point) and the contrast ratio between the darkest and the brightest
// pixels there (2nd and 98th percentile of relative luminance).
export async function readPixels(page, png, points, box) {
  return page.evaluate(async ([b64, pts, b]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const data = ctx.getImageData(Math.round(b.x), Math.round(b.y), Math.round(b.width), Math.round(b.height)).data;
    const linear = (v) => { const c = v / 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    const lum = [];
    let white = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] > 225 && data[i + 1] > 225 && data[i + 2] > 225) white++;
      lum.push(0.2126 * linear(data[i]) + 0.7152 * linear(data[i + 1]) + 0.0722 * linear(data[i + 2]));
    }
    lum.sort((x, y) => x - y);
    const at = (q) => lum[Math.min(lum.length - 1, Math.floor(q * lum.length))];
    return {
      size: [img.width, img.height],
      samples: pts.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3))),
      white: white / (data.length / 4),
      contrast: (at(0.98) + 0.05) / (at(0.02) + 0.05),
    };
  }, [png.toString('base64'), points, box]);
}
