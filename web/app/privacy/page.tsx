import type { Metadata } from 'next';
import { settings } from '@/settings';
import { englishSections, vietnameseSections, type PolicySection } from './policyText';

export const metadata: Metadata = {
  title: 'Privacy Policy | Pavix Music',
  description: 'Privacy Policy for Pavix Music in Vietnamese and English.',
};

function PolicyColumn({ label, labelClass, sections }: { label: string; labelClass: string; sections: PolicySection[] }) {
  return (
    <section className="space-y-4">
      <h2 className={`text-sm font-bold uppercase tracking-[0.2em] ${labelClass}`}>{label}</h2>
      {sections.map((section) => (
        <article
          key={section.heading}
          className="rounded-2xl border border-white/10 bg-white/5 p-6 backdrop-blur"
        >
          <h3 className="text-lg font-semibold">{section.heading}</h3>
          <div className="mt-3 space-y-3 text-sm leading-relaxed text-white/75">
            {section.paragraphs.map((paragraph) => (
              <p key={paragraph}>{paragraph}</p>
            ))}
          </div>
        </article>
      ))}
    </section>
  );
}

export default function PrivacyPage() {
  const email = settings.contactEmail;
  return (
    // The document itself never scrolls, so the page scrolls inside this area.
    <div className="h-full overflow-y-auto" data-privacy-scroll="">
      <main className="min-h-screen bg-[radial-gradient(circle_at_top,rgba(251,191,36,0.14),transparent_28%),linear-gradient(180deg,#04030a_0%,#0b0714_44%,#0a0b14_100%)] text-white">
        <div className="mx-auto max-w-6xl px-6 py-16">
          <header className="rounded-[32px] border border-white/10 bg-black/30 p-8 shadow-2xl shadow-black/40 backdrop-blur">
            <span className="inline-block rounded-full border border-amber-400/30 bg-amber-400/10 px-3 py-1 text-xs font-bold uppercase tracking-[0.25em] text-amber-300">
              Privacy Policy
            </span>
            <h1 className="mt-4 text-4xl font-bold">Pavix Music</h1>
            <p className="mt-4 text-white/75">
              Chính sách quyền riêng tư song ngữ cho ứng dụng Pavix Music, dùng cho public website, app store
              submission và yêu cầu pháp lý khi phân phối sản phẩm.
            </p>
            <p className="mt-2 text-white/75">
              This bilingual privacy policy is designed for public hosting, store submission, and distribution
              compliance.
            </p>
            <p className="mt-4 text-sm text-white/50">Effective date: April 26, 2026</p>
          </header>
          <div className="mt-10 grid grid-cols-1 gap-8 lg:grid-cols-2" data-privacy-columns="">
            <PolicyColumn label="Tiếng Việt" labelClass="text-amber-300" sections={vietnameseSections(email)} />
            <PolicyColumn label="English" labelClass="text-orange-300" sections={englishSections(email)} />
          </div>
        </div>
      </main>
    </div>
  );
}
