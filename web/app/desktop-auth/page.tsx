export default function DesktopAuthPage() {
  return <main>Pavix Music</main>;
}
