import { beforeAll, describe, expect, test } from 'vitest';
import overlay from 'virtual:quilo-review-overlay';
import { readNote } from './board';
import { T } from './texts';

describe('the overlay', () => {
	const sent: Record<string, unknown>[] = [];
	beforeAll(() => {
		const w = window as unknown as Record<string, unknown>;
		// A page element named "__quilo" does not switch the overlay off.
		const named = document.createElement('div');
		named.id = '__quilo';
		document.body.append(named);
		w.__quiloReview = (payload: string) => sent.push(JSON.parse(payload));
		w.__QUILO_REVIEW__ = {
			lang: 'en',
			accent: 'red;}body{display:none',
			ink: '#fff',
			admin: false
		};
		new Function(overlay)();
	});

	test('the texts have the same keys in both languages', () => {
		expect(Object.keys(T.en).sort()).toEqual(Object.keys(T.it).sort());
	});

	test('is one text that starts once per document and says ready', () => {
		expect(typeof overlay).toBe('string');
		new Function(overlay)();
		expect(sent.filter((m) => m.kind === 'ready')).toEqual([
			{ kind: 'ready', url: location.href, title: document.title }
		]);
		expect(document.querySelectorAll('quilo-notes')).toHaveLength(1);
	});

	test('every __quilo member takes malformed input without throwing', () => {
		const q = (window as unknown as { __quilo: Record<string, (...a: unknown[]) => void> }).__quilo;
		for (const input of [
			null,
			3,
			'x',
			{ page: 'no' },
			{ page: [null, { id: 3 }, { id: '__proto__', rect: 'x' }] }
		])
			expect(() => q.notes!(input)).not.toThrow();
		expect(() => q.answer!('1', true, null)).not.toThrow();
		expect(() => q.answer!(999, false, { a: 1 })).not.toThrow();
		expect(() => q.focus!('unknown')).not.toThrow();
		expect(() => q.say!({ toString: null })).not.toThrow();
	});
});

describe('notes from the app', () => {
	const base = { id: 'n1', note: 'Words' };
	test.each([
		[
			'a bare note gets the defaults',
			base,
			{
				status: 'open',
				stage: 'open',
				label: 'open',
				kind: 'element',
				device: 'desktop',
				replies: [],
				rect: null,
				claude: null,
				pending: false
			}
		],
		['a number id is taken as text', { ...base, id: 7 }, { id: '7' }],
		[
			'an answered status is published',
			{ ...base, status: 'resolved', label: 'Risolta' },
			{ stage: 'published', label: 'Risolta' }
		],
		['odd kinds are element notes', { ...base, kind: '__proto__' }, { kind: 'element' }],
		[
			'replies that are not objects are dropped',
			{ ...base, replies: [null, 'x', { by: 'quilo', text: 3 }] },
			{ replies: [{ by: 'quilo', text: '3' }] }
		],
		[
			'replies that are not a list are none',
			{ ...base, replies: { by: 'client' } },
			{ replies: [] }
		],
		[
			'a rect with a missing side is none',
			{ ...base, kind: 'area', rect: { x: 1, y: 2, width: 3 } },
			{ kind: 'area', rect: null }
		],
		[
			'a rect with text numbers is none',
			{ ...base, rect: { x: '1', y: 2, width: 3, height: 4 } },
			{ rect: null }
		],
		[
			'Claude with an empty answer has none',
			{ ...base, claude: { working: 1, answer: '' } },
			{ claude: { working: false, answer: null } }
		]
	])('%s', (_name, input, expected) => {
		expect(readNote(input)).toMatchObject(expected);
	});

	test.each([null, 3, 'x', [], {}, { id: '' }, { id: null }, { id: {} }])(
		'%j is not a note',
		(input) => {
			expect(readNote(input)).toBeNull();
		}
	);
});
