'use client';

// Bars under the record (thirteen on the desktop card, the first eleven on
// touch devices); they move while the card plays.
const HEIGHTS = [4, 7, 10, 6, 9, 5, 8, 4, 6, 7, 5, 8, 4];

export function SoundBars({ playing, bars = HEIGHTS.length }: { playing: boolean; bars?: number }) {
  return (
    <div className="flex h-8 items-end justify-center" style={{ gap: 3 }} data-sound-bars={playing ? 'playing' : 'still'}>
      {HEIGHTS.slice(0, bars).map((height, i) => (
        <span
          key={i}
          className="block rounded-full bg-white/70"
          style={{
            width: 3,
            height: playing ? height * 2.5 : 4,
            transition: 'height 0.2s ease',
            transformOrigin: 'bottom',
            animation: playing ? `soundBar 0.6s ease-in-out ${(0.06 * i).toFixed(2)}s infinite alternate` : 'none',
          }}
        />
      ))}
    </div>
  );
}
