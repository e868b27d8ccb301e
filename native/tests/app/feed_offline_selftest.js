// Second run of the offline window test: every track of the restored list
// CONTEXT lives on a host (HOST) that drops every connection unanswered. The
// feed goes round the list once and rests; the host's request count is read
// from its /__requests address 30 s after the page began and again 10 s
// later, and the card is read for motion.
const requests = async () => {
  try {
    return (await (await fetch(`${HOST}/__requests`, { cache: 'no-store' })).json()).total;
  } catch {
    return null;
  }
};
// Every slide of the feed, near ones and far ones alike.
const slideCount = () => document.querySelectorAll('[data-slide-index]').length;
const result = {};
result.slides = (await waitFor(() => slideCount(), 8000)) ?? 0;
const samples = [];
while (performance.now() - began < 30000) {
  samples.push({ at: now().ms, total: await requests() });
  await wait(2000);
}
result.samples = samples;
result.at30 = await requests();
await wait(10000);
result.at40 = await requests();
result.activeIndex = activeIndex();
result.slidesAfter = slideCount();
const active = document.querySelector('[data-slide-index][data-active="true"]');
result.card = active
  ? {
      bars: active.querySelector('[data-sound-bars]')?.getAttribute('data-sound-bars') ?? null,
      vinyl: active.querySelector('[data-vinyl]')?.getAttribute('data-vinyl') ?? null,
      moving: [...active.querySelectorAll('[data-vinyl], [data-ambient-ring], [data-sound-bars] > span')].filter(
        (element) => getComputedStyle(element).animationName !== 'none',
      ).length,
      title: active.querySelector('[data-track-title]')?.textContent ?? null,
    }
  : null;
result.session = navigator.mediaSession?.playbackState ?? null;
return result;
