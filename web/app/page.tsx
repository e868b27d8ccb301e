export default function HomePage() {
  return <main className="h-screen w-screen">Pavix Music</main>;
}
