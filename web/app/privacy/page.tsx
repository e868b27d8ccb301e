export default function PrivacyPage() {
  return <main>Privacy</main>;
}
