'use client';

// The spinning record of an audio card, with the cover as its face. The
// touch-device player draws a fixed 176 px record with five grooves.
export interface VinylDiscProps {
  isSpinning: boolean;
  accent: string;
  thumbnailUrl?: string | null;
  variant?: 'desktop' | 'touch';
}

const SIZES = {
  desktop: {
    disc: 'h-[174px] w-[174px] md:h-[208px] md:w-[208px]',
    grooves: [60, 80, 100, 120, 140, 160, 180],
    hole: 'h-[10px] w-[10px] md:h-5 md:w-5',
    label: 'h-10 w-10 md:h-20 md:w-20',
    inner: 'h-6 w-6 md:h-12 md:w-12',
    dot: 'h-1 w-1 md:h-1.5 md:w-1.5',
  },
  touch: {
    disc: 'h-[176px] w-[176px]',
    grooves: [60, 80, 100, 120, 140],
    hole: 'h-3 w-3',
    label: 'h-12 w-12',
    inner: 'h-8 w-8',
    dot: 'h-1 w-1',
  },
} as const;

export function VinylDisc({ isSpinning, accent, thumbnailUrl, variant = 'desktop' }: VinylDiscProps) {
  const cover = typeof thumbnailUrl === 'string' && thumbnailUrl !== '';
  const size = SIZES[variant];
  return (
    <div
      className={`relative flex items-center justify-center overflow-hidden rounded-full ${size.disc}`}
      data-vinyl={isSpinning ? 'spinning' : 'still'}
      style={{
        boxShadow: '0 0 80px rgba(0,0,0,0.8)',
        border: '3px solid rgba(255,255,255,0.08)',
        background: cover ? `url(${JSON.stringify(thumbnailUrl)}) center/cover no-repeat` : 'radial-gradient(circle at 35% 35%, #2d2d2d, #111)',
        animation: isSpinning ? 'vinylSpin 10s linear infinite' : 'none',
      }}
    >
      {size.grooves.map((groove) => (
        <span
          key={groove}
          className="pointer-events-none absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 rounded-full"
          style={{ width: groove, height: groove, border: '1px solid rgba(255,255,255,0.06)' }}
        />
      ))}
      {cover ? (
        <span className={`relative rounded-full bg-black/80 ${size.hole}`} />
      ) : (
        <span
          className={`relative flex items-center justify-center rounded-full ${size.label}`}
          style={{ background: 'radial-gradient(circle, #1a1a1a, #0a0a0a)', border: '2px solid rgba(255,255,255,0.1)' }}
        >
          <span
            className={`flex items-center justify-center rounded-full ${size.inner}`}
            style={{
              background: `radial-gradient(circle at 40% 40%, ${accent}40, ${accent}15)`,
              border: `1.5px solid ${accent}50`,
            }}
          >
            <span className={`rounded-full bg-white ${size.dot}`} />
          </span>
        </span>
      )}
    </div>
  );
}
