import { describe, expect, it as test, vi } from 'vitest';
import { join } from 'node:path';
import { baseDictionary, dictionaryLayout } from './split-plugin';
import type { TextSource } from './chunks';
import { Texts } from './texts.svelte';

type Groups = Record<string, object>;

/** A chunked source whose fetches settle when the test says so. */
function chunkedSource() {
	const waiting: Array<{ key: string; settle: (fail?: boolean) => void }> = [];
	const chunk = (key: string, groups: Groups) => () =>
		new Promise<Groups>((resolve, reject) =>
			waiting.push({
				key,
				settle: (fail) => (fail ? reject(new Error('offline')) : resolve(groups))
			})
		);
	const source: TextSource = {
		groups: { base: ['common'], ui: ['failures'], app: ['app', 'shared'], calls: ['shared'] },
		loaders: {
			it: {
				base: chunk('it/base', { common: { retry: 'Riprova' } }),
				ui: chunk('it/ui', { failures: { unexpected: 'Qualcosa non va.' } }),
				app: chunk('it/app', { app: { title: (n: number) => `App ${n}` }, shared: { a: 'A' } }),
				calls: chunk('it/calls', { shared: { b: 'B' } })
			},
			en: {
				base: chunk('en/base', { common: { retry: 'Try again' } }),
				ui: chunk('en/ui', { failures: { unexpected: 'Something failed.' } }),
				app: chunk('en/app', {
					app: { title: (n: number) => `App ${n} (en)` },
					shared: { a: 'A en' }
				}),
				calls: chunk('en/calls', { shared: { b: 'B en' } })
			}
		}
	};
	/** Settles every fetch asked for so far, answering `fail` for those named. */
	const settle = async (...failing: string[]) => {
		await Promise.resolve();
		for (const fetch of waiting.splice(0)) fetch.settle(failing.includes(fetch.key));
		await vi.waitFor(() => expect(waiting.length).toBe(0));
		await new Promise((r) => setTimeout(r, 0));
	};
	const asked = () => waiting.map((w) => w.key);
	return { source, settle, asked };
}

const loose = (texts: Texts) => texts.t as unknown as Record<string, Record<string, unknown>>;

describe('texts in chunks', () => {
	test('the start families arrive in the current language only', async () => {
		const { source, settle, asked } = chunkedSource();
		const texts = new Texts(source, 'it');
		const ready = texts.ready();
		expect(asked()).toEqual(['it/base', 'it/ui']);
		expect(texts.pending).toBe(2);
		await settle();
		await ready;
		expect(texts.pending).toBe(0);
		expect(texts.t.common.retry).toBe('Riprova');
	});

	test('a group read before its family arrives is empty text, then the family is fetched', async () => {
		const { source, settle, asked } = chunkedSource();
		const texts = new Texts(source, 'it');
		const pending = loose(texts).app!;
		// Whatever a screen does with it draws nothing and throws nothing.
		expect(String(pending.title)).toBe('');
		expect((pending.title as (n: number) => string)(3)).toBe('');
		expect(`${(pending.list as unknown[]).length}`).toBe('0');
		expect(Object.keys(pending)).toEqual([]);
		await Promise.resolve();
		expect(asked()).toEqual(['it/app']);
		await settle();
		expect((loose(texts).app!.title as (n: number) => string)(3)).toBe('App 3');
	});

	test('a group two families add waits for both and holds the keys of both', async () => {
		const { source, settle, asked } = chunkedSource();
		const texts = new Texts(source, 'it');
		void loose(texts).shared;
		await Promise.resolve();
		expect(asked().sort()).toEqual(['it/app', 'it/calls']);
		await settle();
		expect(loose(texts).shared).toEqual({ a: 'A', b: 'B' });
	});

	test('a switch fetches the shown families in the new language before it redraws', async () => {
		const { source, settle, asked } = chunkedSource();
		const texts = new Texts(source, 'it');
		await Promise.all([texts.ready(), texts.load(['app']), settle()]);
		texts.set('en');
		// Until the English groups are there the page keeps its Italian texts.
		expect(texts.locale).toBe('it');
		expect(asked().sort()).toEqual(['en/app', 'en/base', 'en/ui']);
		expect(texts.pending).toBe(3);
		await settle();
		expect(texts.locale).toBe('en');
		expect(texts.t.common.retry).toBe('Try again');
		expect(localStorage.getItem('quilo.locale')).toBe('en');
		// Back to Italian: everything is there, so the switch is at once.
		texts.set('it');
		expect(texts.locale).toBe('it');
	});

	test('a fetch that fails is reported once; "Try again" fetches it and finishes the switch', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { source, settle, asked } = chunkedSource();
		const texts = new Texts(source, 'it');
		await Promise.all([texts.ready(), settle()]);
		texts.set('en');
		await settle('en/ui');
		expect(texts.failed).toBe(true);
		expect(texts.locale).toBe('it');
		expect(error).toHaveBeenCalledWith('Texts could not be loaded: en/ui', expect.any(Error));
		texts.retry();
		expect(texts.failed).toBe(false);
		expect(asked()).toEqual(['en/ui']);
		await settle();
		expect(texts.locale).toBe('en');
		expect(texts.t.failures.unexpected).toBe('Something failed.');
		error.mockRestore();
	});

	test('every family ahead of need: one that fails is fetched again, and reported, when read', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { source, settle, asked } = chunkedSource();
		const texts = new Texts(source, 'it');
		const all = texts.loadAll();
		expect(asked().sort()).toEqual(['it/app', 'it/base', 'it/calls', 'it/ui']);
		await settle('it/calls');
		await all;
		expect(texts.failed).toBe(false);
		expect(texts.t.common.retry).toBe('Riprova');
		void loose(texts).shared;
		await Promise.resolve();
		expect(asked()).toEqual(['it/calls']);
		await settle('it/calls');
		expect(texts.failed).toBe(true);
		error.mockRestore();
	});

	test('whole dictionaries are there at once', () => {
		const texts = new Texts(
			{
				eager: { it: { common: { retry: 'Riprova' } }, en: { common: { retry: 'Retry' } } } as never
			},
			'it'
		);
		expect(texts.t.common.retry).toBe('Riprova');
		texts.set('en');
		expect(texts.t.common.retry).toBe('Retry');
		expect(texts.pending).toBe(0);
	});
});

describe('the build split of the dictionaries', () => {
	const layout = dictionaryLayout();

	test('every group of the Italian dictionary belongs to the base or to a family', async () => {
		const { it } = await import('./it');
		const split = new Set(Object.values(layout.groups).flat());
		expect(Object.keys(it).filter((group) => !split.has(group))).toEqual([]);
		expect([...split].filter((group) => !(group in it))).toEqual([]);
	});

	test('both languages merge the same families', () => {
		expect(layout.families.en!.map((f) => f.family)).toEqual(
			layout.families.it!.map((f) => f.family)
		);
		expect(layout.families.it!.map((f) => f.family)).toContain('ui');
	});

	test('the base chunk keeps the dictionary its own groups without the families', () => {
		const text = [
			"import { SUPPORT_EMAIL } from './support';",
			"import { mergeGroups } from './families/merge';",
			"import { appIt } from './families/app.it';",
			'export const it = {',
			'\tcommon: { mail: SUPPORT_EMAIL },',
			'\t...mergeGroups(appIt)',
			'};'
		].join('\n');
		const base = baseDictionary(join('x', 'it.ts'), text);
		expect(base).toContain("import { SUPPORT_EMAIL } from './support';");
		expect(base).toContain('common: { mail: SUPPORT_EMAIL },');
		expect(base).not.toContain('families/');
		expect(base).not.toContain('mergeGroups');
	});

	test('a dictionary without the merge of its families is refused', () => {
		expect(() => baseDictionary('it.ts', 'export const it = { common: {} };')).toThrow(/no spread/);
	});
});
