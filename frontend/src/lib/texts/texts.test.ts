import { describe, expect, it as test } from 'vitest';
import { en } from './en';
import { formatDateIn, formatRelativeIn, isDay } from './format';
import { it } from './it';
import { chooseLanguage } from './language';
import { localizedIn } from './localized';

type Tree = { [key: string]: unknown };

function shape(node: unknown, path: string, out: Map<string, string>): void {
	if (node && typeof node === 'object' && !Array.isArray(node)) {
		for (const [key, value] of Object.entries(node as Tree))
			shape(value, path ? `${path}.${key}` : key, out);
		return;
	}
	const kind = Array.isArray(node)
		? `list:${node.length}`
		: typeof node === 'function'
			? `fn:${(node as () => unknown).length}`
			: typeof node;
	out.set(path, kind);
}

describe('dictionaries', () => {
	test('Italian and English have the same paths and the same kind of entry at each', () => {
		const a = new Map<string, string>();
		const b = new Map<string, string>();
		shape(it, '', a);
		shape(en, '', b);
		expect([...b.keys()].filter((k) => !a.has(k))).toEqual([]);
		expect([...a.keys()].filter((k) => !b.has(k))).toEqual([]);
		for (const [path, kind] of a) expect({ path, kind: b.get(path) }).toEqual({ path, kind });
	});

	test('no entry is empty', () => {
		const a = new Map<string, string>();
		shape(it, '', a);
		for (const dict of [it, en]) {
			for (const path of a.keys()) {
				const value = path.split('.').reduce<unknown>((n, k) => (n as Tree)[k], dict);
				if (typeof value === 'string') expect(value.length, path).toBeGreaterThan(0);
			}
		}
	});

	test.each([
		[9, 'Mario', 'Buongiorno, Mario!', 'Good morning, Mario!'],
		[12, '', 'Buongiorno!', 'Good afternoon!'],
		[17, null, 'Buon pomeriggio!', 'Good afternoon!'],
		[18, 'Ada', 'Buonasera, Ada!', 'Good evening, Ada!']
	])('greeting at %i with name %s', (hour, name, itText, enText) => {
		expect(it.app.greeting(hour, name)).toBe(itText);
		expect(en.app.greeting(hour, name)).toBe(enText);
	});

	test('download progress keeps one decimal with a point in both languages', () => {
		expect(it.startup.downloaded(1.25, 10)).toBe('1.3 di 10.0 MB');
		expect(en.startup.downloaded(0, 3.04)).toBe('0.0 of 3.0 MB');
	});
});

describe('chooseLanguage', () => {
	test.each([
		['stored it wins', 'it', ['en-US'], 'it'],
		['stored en on an Italian system', 'en', ['it-IT'], 'en'],
		['stored value of another language is ignored', 'de', ['it-IT'], 'it'],
		['German then Swiss Italian', null, ['de-DE', 'it-CH'], 'it'],
		['German then French', null, ['de-DE', 'fr-FR'], 'en'],
		['upper-case tag', undefined, ['IT'], 'it'],
		['nothing known', null, [], 'en']
	] as const)('%s', (_name, stored, preferred, want) => {
		expect(chooseLanguage(stored, preferred)).toBe(want);
	});
});

describe('localized', () => {
	test.each([
		['en', { it: 'Ciao', en: 'Hello' }, 'Hello'],
		['it', { it: 'Ciao', en: 'Hello' }, 'Ciao'],
		['en', { it: 'Solo italiano' }, 'Solo italiano'],
		['en', {}, ''],
		['it', null, '']
	] as const)('%s of %j', (locale, text, want) => {
		expect(localizedIn(locale, text)).toBe(want);
	});
});

describe('formatDate', () => {
	test('a day text shows that same day in any time zone', () => {
		// The test runs in the process's zone; the day is read at local noon, so it cannot shift.
		expect(formatDateIn('it', '2026-11-25')).toBe('25 nov 2026');
		expect(formatDateIn('en', '2026-01-01')).toBe('1 Jan 2026');
	});

	test('seconds since 1970, with and without the time', () => {
		const moment = new Date(2026, 10, 25, 9, 5).getTime() / 1000;
		expect(formatDateIn('en', moment)).toBe('25 Nov 2026');
		expect(formatDateIn('en', moment, true)).toMatch(/^25 Nov 2026,? (at )?09:05$/);
		expect(formatDateIn('it', moment, true)).toMatch(/^25 nov 2026,? 09:05$/);
	});

	test('unreadable values give empty text', () => {
		expect(formatDateIn('it', '25/11/2026')).toBe('');
		expect(formatDateIn('it', Number.NaN)).toBe('');
	});
});

describe('isDay', () => {
	test.each([
		['2026-12-17', true],
		['2024-02-29', true],
		['2026-02-29', false],
		['2026-02-30', false],
		['2026-13-01', false],
		['2026-00-10', false],
		['2026-1-5', false],
		['2026-12-17T10:00', false],
		['', false]
	])('%s: %s', (value, expected) => expect(isDay(value)).toBe(expected));
});

describe('formatRelative', () => {
	const now = 1_800_000_000;
	test.each([
		['en', -30, 'this minute'],
		['it', -30, 'questo minuto'],
		['en', 45, 'this minute'],
		['en', -90, '1 minute ago'],
		['it', -90, '1 minuto fa'],
		['en', -3 * 3600, '3 hours ago'],
		['en', -86_400, 'yesterday'],
		['it', -86_400, 'ieri'],
		['en', 86_400, 'tomorrow'],
		['it', 86_400, 'domani'],
		['en', 36 * 3600, 'in 2 days'],
		['it', 36 * 3600, 'dopodomani'],
		['en', -100 * 86_400, '14 weeks ago'],
		['it', -100 * 86_400, '14 settimane fa']
	] as const)('%s %i s', (locale, delta, want) => {
		expect(formatRelativeIn(locale, now + delta, now)).toBe(want);
	});
});

describe('screen families', () => {
	const families = import.meta.glob<Record<string, object>>('./families/*.ts', { eager: true });

	test('no two families define the same key in one group (the later one would hide the other)', () => {
		for (const lang of ['it', 'en']) {
			const owner = new Map<string, string>();
			for (const [file, exports] of Object.entries(families)) {
				if (!file.endsWith(`.${lang}.ts`)) continue;
				for (const groups of Object.values(exports)) {
					for (const [group, keys] of Object.entries(groups)) {
						for (const key of Object.keys(keys)) {
							const name = `${group}.${key}`;
							expect(owner.get(name), `${name} in ${file}`).toBeUndefined();
							owner.set(name, file);
						}
					}
				}
			}
		}
	});
});
