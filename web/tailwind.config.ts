import type { Config } from 'tailwindcss';

const config: Config = {
  content: ['./app/**/*.{ts,tsx}', './player/**/*.{ts,tsx}', './library/**/*.{ts,tsx}', './feeds/**/*.{ts,tsx}'],
  theme: { extend: {} },
  plugins: [],
};

export default config;
