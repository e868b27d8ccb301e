// The TikTok Music panel: the built-in channel files' videos from the content
// host, the active one playing.
const open = await waitFor(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'TikTok Music'), 20000);
if (!open) return { error: 'no TikTok Music button' };
open.click();
const slides = await waitFor(() => {
  const found = document.querySelectorAll('[data-tiktok-slide]');
  return found.length > 0 ? found.length : null;
}, 20000);
const video = await waitFor(
  () => [...document.querySelectorAll('[data-tiktok-feed] video, video')].find((v) => !v.paused && v.currentTime > 0.5 && v.videoWidth > 0),
  30000,
);
return {
  slides,
  caption: text(document, '[data-tiktok-slide][data-active="true"] [data-tiktok-caption]') ?? text(document, '[data-tiktok-caption]'),
  video: video ? { src: video.currentSrc.replace(/^https?:\/\/[^/]+/, ''), time: video.currentTime, width: video.videoWidth } : null,
  error: slides && video ? undefined : 'no video plays',
};
