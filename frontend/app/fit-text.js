// Texts of any length in boxes of the window's fixed size. A box shows its
// whole text when that fits the room its style gives it; otherwise as many
// lines as fit, the last ending in an ellipsis, and the whole text becomes
// the box's tooltip. The box's style makes it a line-clamping box
// (`display: -webkit-box`, vertical, `overflow: hidden`, border-box sizing)
// with a line height in pixels; its room is its height, bounded by its
// max-height or by the layout around it.
export function fitText(box) {
  if (!box) return;
  box.style.removeProperty('-webkit-line-clamp');
  box.style.removeProperty('max-height');
  box.removeAttribute('title');
  if (box.getClientRects().length === 0 || box.textContent.trim() === '') return;
  if (box.scrollHeight <= box.clientHeight + 1) return;
  const style = getComputedStyle(box);
  const px = (name) => parseFloat(style.getPropertyValue(name)) || 0;
  const lineHeight = px('line-height');
  const room = box.clientHeight - px('padding-top') - px('padding-bottom');
  const lines = Math.max(1, Math.floor((room + 1) / lineHeight));
  box.style.setProperty('-webkit-line-clamp', String(lines));
  // The engines still lay the lines after the ellipsis out below it; the box
  // ends where the last shown line does, so its clip leaves them out.
  const frame = px('padding-top') + px('padding-bottom') + px('border-top-width') + px('border-bottom-width');
  box.style.maxHeight = `${lines * lineHeight + frame}px`;
  box.title = box.textContent;
}

// Fits the boxes again, in their order, whenever one of the containers that
// give them their room changes size: the page's transition (a fixed layout
// inside a moving page has no height until it stands), a neighbour's new
// lines. The boxes' own sizes are no guide: a box clamped in a room too small
// keeps its size when the room grows.
export function keepFitted(boxes, containers) {
  const observer = new ResizeObserver(() => {
    for (const box of boxes) fitText(box);
  });
  for (const container of containers) observer.observe(container);
  return observer;
}
