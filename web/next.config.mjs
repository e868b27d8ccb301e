/** @type {import('next').NextConfig} */
const nextConfig = {
  output: 'export',
  // A fixed build id keeps two builds of the same sources identical.
  generateBuildId: async () => 'PavixMusicBuild000040',
  images: { unoptimized: true },
  reactStrictMode: true,
  poweredByHeader: false,
};

export default nextConfig;
