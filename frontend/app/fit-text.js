// Texts of any length in boxes of the window's fixed size. A box shows its
// whole text when that fits the room its style gives it; otherwise as many
// lines as fit, the last ending in an ellipsis, and the whole text becomes
// the box's tooltip. The box's style makes it a line-clamping box
// (`display: -webkit-box`, vertical, `overflow: hidden`) with a line height
// in pixels; its room is its height, bounded by its max-height or by the
// layout around it.
export function fitText(box) {
  if (!box) return;
  box.style.removeProperty('-webkit-line-clamp');
  box.removeAttribute('title');
  if (box.getClientRects().length === 0 || box.textContent.trim() === '') return;
  if (box.scrollHeight <= box.clientHeight + 1) return;
  const style = getComputedStyle(box);
  const room = box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  const lines = Math.max(1, Math.floor((room + 1) / parseFloat(style.lineHeight)));
  box.style.setProperty('-webkit-line-clamp', String(lines));
  box.title = box.textContent;
}
