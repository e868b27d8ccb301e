// The benchmarks' command line: options given as `--name value`.

/** The value after `name` on the command line, or `fallback`. */
export function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

/** The number after `name` on the command line, or `fallback`. */
export const numberOption = (name, fallback) => Number(option(name, fallback));
