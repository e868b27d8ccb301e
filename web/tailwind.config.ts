import type { Config } from 'tailwindcss';

const config: Config = {
  // The theme provider puts "dark" on the root element; dark variants follow it.
  darkMode: 'class',
  content: ['./app/**/*.{ts,tsx}', './player/**/*.{ts,tsx}', './library/**/*.{ts,tsx}', './feeds/**/*.{ts,tsx}', './screens/**/*.{ts,tsx}'],
  theme: { extend: {} },
  plugins: [],
};

export default config;
