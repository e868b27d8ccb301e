'use client';

// The spinning record of an audio card, with the cover as its face.
export interface VinylDiscProps {
  isSpinning: boolean;
  accent: string;
  thumbnailUrl?: string | null;
}

const GROOVES = [60, 80, 100, 120, 140, 160, 180];

export function VinylDisc({ isSpinning, accent, thumbnailUrl }: VinylDiscProps) {
  const cover = typeof thumbnailUrl === 'string' && thumbnailUrl !== '';
  return (
    <div
      className="relative flex h-[174px] w-[174px] items-center justify-center overflow-hidden rounded-full md:h-[208px] md:w-[208px]"
      data-vinyl={isSpinning ? 'spinning' : 'still'}
      style={{
        boxShadow: '0 0 80px rgba(0,0,0,0.8)',
        border: '3px solid rgba(255,255,255,0.08)',
        background: cover ? `url(${JSON.stringify(thumbnailUrl)}) center/cover no-repeat` : 'radial-gradient(circle at 35% 35%, #2d2d2d, #111)',
        animation: isSpinning ? 'vinylSpin 10s linear infinite' : 'none',
      }}
    >
      {GROOVES.map((size) => (
        <span
          key={size}
          className="pointer-events-none absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 rounded-full"
          style={{ width: size, height: size, border: '1px solid rgba(255,255,255,0.06)' }}
        />
      ))}
      {cover ? (
        <span className="relative h-[10px] w-[10px] rounded-full bg-black/80 md:h-5 md:w-5" />
      ) : (
        <span
          className="relative flex h-10 w-10 items-center justify-center rounded-full md:h-20 md:w-20"
          style={{ background: 'radial-gradient(circle, #1a1a1a, #0a0a0a)', border: '2px solid rgba(255,255,255,0.1)' }}
        >
          <span
            className="flex h-6 w-6 items-center justify-center rounded-full md:h-12 md:w-12"
            style={{
              background: `radial-gradient(circle at 40% 40%, ${accent}40, ${accent}15)`,
              border: `1.5px solid ${accent}50`,
            }}
          >
            <span className="h-1 w-1 rounded-full bg-white md:h-1.5 md:w-1.5" />
          </span>
        </span>
      )}
    </div>
  );
}
