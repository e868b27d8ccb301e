// Checks of the records the players read back from browser storage at
// start. Storage outlives versions of the program and can be edited by hand:
// a record is used only when each field it carries has its type. A list
// keeps its usable entries and drops the others, each with a console
// warning naming the storage key.

export type FieldType = 'text' | 'nonEmptyText' | 'number' | 'boolean' | 'textOrNull';

/** A record's fields: their type, and whether the record is unusable without them. */
export type Shape = Record<string, { type: FieldType; required?: boolean }>;

type Json = Record<string, unknown>;

/** Why a stored record cannot be used. */
export class Unusable {
  constructor(readonly problem: string) {}
}

function hasType(value: unknown, type: FieldType): boolean {
  switch (type) {
    case 'text':
      return typeof value === 'string';
    case 'nonEmptyText':
      return typeof value === 'string' && value !== '';
    case 'number':
      return typeof value === 'number' && Number.isFinite(value);
    case 'boolean':
      return typeof value === 'boolean';
    case 'textOrNull':
      return value === null || typeof value === 'string';
  }
}

const TYPE_NAMES: Record<FieldType, string> = {
  text: 'a text',
  nonEmptyText: 'a non-empty text',
  number: 'a number',
  boolean: 'true or false',
  textOrNull: 'a text or null',
};

export function isPlainObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The record's fields named by the shape (other fields are left out unless
 * `keepOthers`), or the reason it cannot be used: not an object, a required
 * field missing, or a field of another type. An absent optional field stays
 * absent; null counts as absent unless the type allows it.
 */
export function checkRecord(value: unknown, shape: Shape, keepOthers = false): Json | Unusable {
  if (!isPlainObject(value)) return new Unusable('not an object');
  const record: Json = keepOthers ? { ...value } : {};
  for (const [field, rule] of Object.entries(shape)) {
    const fieldValue = value[field];
    if (fieldValue === undefined || (fieldValue === null && rule.type !== 'textOrNull')) {
      if (rule.required) return new Unusable(`${field} is missing`);
      delete record[field];
      continue;
    }
    if (!hasType(fieldValue, rule.type)) return new Unusable(`${field} is not ${TYPE_NAMES[rule.type]}`);
    record[field] = fieldValue;
  }
  return record;
}

/** Reports a stored entry that was dropped. */
export function warnDropped(key: string, what: string, problem: string): void {
  console.warn(`[Storage] ${key}: ${what} dropped (${problem})`);
}

/**
 * A stored text read as JSON: undefined when absent, and when it is not JSON
 * (with a warning).
 */
export function parseStored(key: string, text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    warnDropped(key, 'the stored value', 'not JSON');
    return undefined;
  }
}

/**
 * The usable entries of a stored list, in order: `read` answers an entry or
 * the reason it cannot be used; unusable entries are dropped with a warning.
 * A value that is not a list gives none (with a warning).
 */
export function usableEntries<T>(key: string, value: unknown, read: (entry: unknown) => T | Unusable): T[] {
  if (!Array.isArray(value)) {
    warnDropped(key, 'the stored value', 'not a list');
    return [];
  }
  const kept: T[] = [];
  value.forEach((entry, index) => {
    const outcome = read(entry);
    if (outcome instanceof Unusable) warnDropped(key, `entry ${index}`, outcome.problem);
    else kept.push(outcome);
  });
  return kept;
}
