import { defineConfig } from 'vitest/config';
import path from 'node:path';

export default defineConfig({
  resolve: { alias: { '@': path.resolve(__dirname) } },
  // Components use the automatic JSX runtime, as in the Next build.
  esbuild: { jsx: 'automatic' },
  test: {
    include: ['tests/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['tests/setup.ts'],
    // A busy two-core machine was seen to take 49 s over one test of a few
    // renders; the bound only decides how long a hang takes to show.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
