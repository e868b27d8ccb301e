'use client';

// The markup both players' slides share, in its two variants: the desktop
// card (`TrackCard`, 9:16 in the middle of a wide window) and the touch
// slide (`TouchSlide`, the whole phone screen). They differ in sizes and
// places only; each part draws the same elements in both.
import { Menu, Music2 } from 'lucide-react';
import { loadFailedLabel } from './queue';

export type CardVariant = 'desktop' | 'touch';

const LOOK = {
  desktop: { ringStep: 90, ringLift: 65, chipTop: 'top-[88px]', menu: 'z-20 lg:hidden' },
  touch: { ringStep: 80, ringLift: 70, chipTop: 'top-[72px]', menu: 'z-30' },
} as const;

/**
 * The three rings round the record of the active slide, pulsing while it
 * plays. Centred by margins, not by a transform: the pulse's scale replaces
 * any transform the rings have. They sit as far above the slide's middle as
 * the record does.
 */
export function AmbientRings({ variant, accent, isPlaying }: { variant: CardVariant; accent: string; isPlaying: boolean }) {
  const { ringStep, ringLift } = LOOK[variant];
  return (
    <>
      {[1, 2, 3].map((n) => {
        const size = 220 + ringStep * n;
        return (
          <span
            key={n}
            className="pointer-events-none absolute left-1/2 top-1/2 rounded-full"
            style={{
              width: size,
              height: size,
              marginLeft: -size / 2,
              marginTop: -size / 2 - ringLift,
              border: `1px solid ${accent}${['25', '15', '08'][n - 1]}`,
              animation: isPlaying ? `ambientPulse ${2 + 0.4 * n}s ease-in-out ${0.3 * n}s infinite` : 'none',
            }}
            data-ambient-ring={n}
          />
        );
      })}
    </>
  );
}

/** The round button at the top left that opens the library (on the desktop only in narrow windows). */
export function MenuButton({ variant, onClick }: { variant: CardVariant; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label="Menu"
      onClick={(event) => {
        // The desktop card's clicks stay inside it.
        if (variant === 'desktop') event.stopPropagation();
        onClick();
      }}
      className={`absolute left-4 top-4 ${LOOK[variant].menu} flex h-10 w-10 items-center justify-center rounded-full bg-black/30 text-white`}
      data-touch-menu={variant === 'touch' ? '' : undefined}
    >
      <Menu className="h-5 w-5" />
    </button>
  );
}

/** The channel's chip at the top: its label, or the list's name on a list's slide. */
export function ChannelChip({ variant, accent, text }: { variant: CardVariant; accent: string; text: string }) {
  return (
    <div className={`absolute left-1/2 ${LOOK[variant].chipTop} z-10 -translate-x-1/2`}>
      <div
        className="flex items-center gap-1.5 whitespace-nowrap rounded-full px-3 py-1"
        style={{ background: `${accent}20`, border: `1px solid ${accent}35`, color: accent }}
        data-channel-chip=""
      >
        <Music2 style={{ width: 12, height: 12 }} />
        <span className="text-[12px] font-medium">{text}</span>
      </div>
    </div>
  );
}

/**
 * Said in place of the progress line when the slide's track failed (its
 * download stalled or its file could not be played) until it is tried again.
 */
export function LoadFailedNote({ variant, isVietnamese }: { variant: CardVariant; isVietnamese: boolean }) {
  return (
    <div
      className={`min-w-0 flex-1 truncate ${variant === 'touch' ? 'text-[12px]' : 'text-[11px]'} text-red-300`}
      role="status"
      data-load-failed=""
    >
      {loadFailedLabel(isVietnamese)}
    </div>
  );
}

/** The dark shade under the title block. */
export function BottomShade() {
  return (
    <div
      className="pointer-events-none absolute inset-x-0 bottom-0 h-[40%]"
      style={{ background: 'linear-gradient(to top, rgba(0,0,0,0.92) 0%, rgba(0,0,0,0.6) 50%, transparent 100%)' }}
    />
  );
}
