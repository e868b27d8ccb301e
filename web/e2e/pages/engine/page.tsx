// Test page of the playback engine: a bare feed that the browser tests drive
// through window.__engine (slides, active slide, play intent) and read back
// (the engine's values on every render, the calls it made).
import { StrictMode, useCallback, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { Track } from '@/player/track';
import { usePlaybackEngine, UnmutePill, type PlaybackEngine } from '@/player/engine';
import { getCachedBlob, hasMemoryBlob, probeBlobDuration, putCachedBlob, setMemoryBudget } from '@/player/audio-cache';

interface Harness {
  setSlides(slides: Track[]): void;
  setActiveIndex(index: number): void;
  setIsPlaying(playing: boolean): void;
  setFadeInNext(): void;
  engine(): PlaybackEngine;
  state(): { activeIndex: number; isPlaying: boolean };
  progressLog: Array<number | null>;
  played: string[];
  advances: number;
  hasMemoryBlob(id: string): boolean;
  setMemoryBudget(bytes: number): void;
  cachedBlobSize(id: string): Promise<number>;
  /** Stores the file at `url` in the persistent layer only, as a browser upload would. */
  storeLocal(id: string, url: string): Promise<void>;
  probe(url: string): Promise<number>;
  probeText(): Promise<number>;
}

declare global {
  interface Window {
    __engine: Harness;
  }
}

const progressLog: Array<number | null> = [];
const played: string[] = [];

/**
 * Slides given in the address ("#slides=" + JSON) start without any script
 * call from the test, which would count as a user gesture.
 */
function slidesFromAddress(): Track[] {
  const match = /^#slides=(.*)$/.exec(window.location.hash);
  return match ? (JSON.parse(decodeURIComponent(match[1])) as Track[]) : [];
}

function App() {
  const [slides, setSlides] = useState<Track[]>(slidesFromAddress);
  const [activeIndex, setActiveIndex] = useState(0);
  const [isPlaying, setIsPlaying] = useState(true);
  const scrollerRef = useRef<HTMLDivElement | null>(null);
  const slidesRef = useRef(slides);
  slidesRef.current = slides;
  const advances = useRef(0);

  const advance = useCallback(() => {
    advances.current += 1;
    setIsPlaying(true);
    setActiveIndex((index) => (index + 1 >= slidesRef.current.length ? 0 : index + 1));
  }, []);

  const engine = usePlaybackEngine({
    slides,
    activeIndex,
    isPlaying,
    setIsPlaying,
    setActiveIndex,
    advance,
    isVietnamese: false,
    scrollerRef,
    trackPlayed: (id) => played.push(id),
  });

  const shown = engine.downloadProgress ?? null;
  if (progressLog[progressLog.length - 1] !== shown) progressLog.push(shown);

  const latest = useRef({ engine, activeIndex, isPlaying });
  latest.current = { engine, activeIndex, isPlaying };

  useEffect(() => {
    window.__engine = {
      setSlides,
      setActiveIndex,
      setIsPlaying,
      setFadeInNext: () => latest.current.engine.setFadeInNext(true),
      engine: () => latest.current.engine,
      state: () => ({ activeIndex: latest.current.activeIndex, isPlaying: latest.current.isPlaying }),
      progressLog,
      played,
      get advances() {
        return advances.current;
      },
      hasMemoryBlob,
      setMemoryBudget,
      cachedBlobSize: async (id) => (await getCachedBlob(id))?.size ?? -1,
      storeLocal: async (id, url) => putCachedBlob(id, await (await fetch(url)).blob()),
      probe: async (url) => probeBlobDuration(await (await fetch(url)).blob()),
      probeText: () => probeBlobDuration(new Blob(['not media at all'], { type: 'text/plain' })),
    };
    document.body.dataset.ready = 'true';
  }, []);

  return (
    <div>
      <button id="prime" type="button" onClick={engine.primeAudioElement}>
        prime
      </button>
      <div id="progress">{shown === null ? 'none' : String(shown)}</div>
      <div id="scroller" ref={scrollerRef}>
        {slides.map((slide, index) => (
          <div className="slide" key={`${slide.id}-${index}`}>
            {slide.title}
          </div>
        ))}
      </div>
      <video ref={engine.videoRef} playsInline style={{ width: 1, height: 1 }} />
      <UnmutePill visible={engine.autoplayBlocked} isVietnamese={false} onClick={engine.unmute} />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
