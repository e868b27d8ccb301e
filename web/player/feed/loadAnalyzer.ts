// The analyzer library is fetched on demand, as its own script file, the
// first time a spectrum view needs an analyzer.
import type { AudioMotionAnalyzer } from 'audiomotion-analyzer';

export type AnalyzerClass = typeof AudioMotionAnalyzer;

export async function loadAnalyzerClass(): Promise<AnalyzerClass> {
  const loaded = await import('audiomotion-analyzer');
  return loaded.default;
}
