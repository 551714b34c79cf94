import { describe, expect, test } from 'vitest';
import type { BlockItem } from '$lib/blocks/types';
import { applyFormat, formatShortcut } from './format';
import {
	captureClip,
	noteFromItem,
	notesNav,
	pageNotes,
	pagePath,
	recentLog,
	type ReviewNote
} from './notes';
import { acceptImages, actionPatch, openable, readSiteInfo } from './reports';

const item = (id: string, data: Record<string, unknown>, extra: Partial<BlockItem> = {}) =>
	({
		id,
		data,
		position: 0,
		authorRole: 'client',
		authorCustomerId: null,
		createdAt: 100,
		updatedAt: 100,
		...extra
	}) as BlockItem;

describe('pagePath', () => {
	test.each([
		['https://a.test/', '/'],
		['https://a.test', '/'],
		['https://a.test/chi-siamo//', '/chi-siamo'],
		['https://a.test/p?x=1#y', '/p'],
		['not an address', 'not an address'],
		['', ''],
		[null, '']
	])('%s → %s', (address, path) => expect(pagePath(address)).toBe(path));
});

describe('captureClip', () => {
	const viewport = { width: 1000, height: 800 };
	test('24 pixels around the pick, clamped, moved by the scroll and rounded', () => {
		expect(
			captureClip({ x: 10.4, y: 100, width: 50, height: 20 }, viewport, { x: 0, y: 300 })
		).toEqual({ x: 0, y: 376, width: 84, height: 68 });
	});
	test('a pick under 2 pixels after clamping, or outside the window, has no clip', () => {
		expect(
			captureClip({ x: 1100, y: 10, width: 20, height: 20 }, viewport, { x: 0, y: 0 })
		).toBeNull();
		expect(
			captureClip({ x: 10, y: -200, width: 20, height: 20 }, viewport, { x: 0, y: 0 })
		).toBeNull();
	});
});

describe('recentLog', () => {
	test('keeps the last 10 entries of the last two minutes', () => {
		const now = Date.parse('2026-01-01T10:00:00Z');
		const old = { at: new Date(now - 120_000).toISOString(), n: -1 };
		const fresh = Array.from({ length: 12 }, (_, i) => ({
			at: new Date(now - 1000 * (12 - i)).toISOString(),
			n: i
		}));
		const out = recentLog([old, ...fresh], now);
		expect(out.map((e) => e.n)).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
	});
});

describe('noteFromItem', () => {
	test('odd members take their defaults; a missing status is "open"', () => {
		const note = noteFromItem(
			item('i1', {
				note: 'x',
				status: 'weird',
				replies: 'no',
				attachments: [1, 'window'],
				element: 'p',
				consoleErrors: {}
			})
		);
		expect(note).toMatchObject({
			id: 'i1',
			status: 'open',
			replies: [],
			attachments: ['window'],
			element: null,
			consoleErrors: [],
			createdAt: 100,
			authorRole: 'client'
		});
		expect(noteFromItem(item('i2', {})).status).toBe('open');
		expect(noteFromItem(item('i3', { replies: [{ text: 2 }, 'x'] })).replies).toEqual([
			{ at: '', by: '', text: '' }
		]);
	});
});

const note = (id: string, extra: Partial<ReviewNote>): ReviewNote =>
	({ ...noteFromItem(item(id, {})), ...extra }) as ReviewNote;

describe('notesNav and pageNotes', () => {
	const notes = [
		note('a', { url: 'https://s.test/b', createdAt: 5 }),
		note('b', { url: 'https://s.test/a/', createdAt: 9 }),
		note('c', { url: 'https://s.test/a', createdAt: 1, status: 'resolved' }),
		note('d', { url: 'https://s.test/a', status: 'closed' }),
		note('e', { url: null }),
		note('tmp-1', {
			url: 'https://s.test/a',
			authorRole: 'admin',
			element: {
				selector: '#x',
				tag: 'h1',
				text: 'y'.repeat(200),
				rect: { x: 1, y: 2, width: 3, height: 4 }
			}
		})
	];
	test('the navigator: not closed, with an address, by page then by age', () => {
		expect(notesNav(notes).map((n) => `${n.id}${n.page}`)).toEqual([
			'c/a',
			'b/a',
			'tmp-1/a',
			'a/b'
		]);
	});
	test('the page: its notes in list order, as the overlay draws them', () => {
		const out = pageNotes(notes, 'https://s.test/a?q', (s) => s.toUpperCase(), null);
		expect(out.map((n) => n.id)).toEqual(['b', 'c', 'tmp-1']);
		expect(out[1]).toMatchObject({
			stage: 'published',
			label: 'RESOLVED',
			kind: 'element',
			rect: null
		});
		expect(out[2]).toMatchObject({
			pending: true,
			team: true,
			selector: '#x',
			tag: 'h1',
			stage: 'open',
			claude: null
		});
		expect(out[2]!.text).toHaveLength(120);
		const withClaude = pageNotes(notes, 'https://s.test/b', String, () => ({
			working: true,
			answer: null
		}));
		expect(withClaude[0]!.claude).toEqual({ working: true, answer: null });
	});
});

describe('actionPatch', () => {
	const now = new Date('2026-01-01T10:00:00Z');
	const at = now.toISOString();
	const earlier = { at: 'x', by: 'client', text: 'first' };
	const report = { replies: [earlier] };
	test.each([
		[
			'resolve',
			'done',
			true,
			{
				status: 'resolved',
				resolution: { at, text: 'done' },
				replies: [earlier, { at, by: 'quilo', text: 'done' }]
			}
		],
		['reject', '', true, { status: 'rejected', resolution: { at, text: '' }, replies: [earlier] }],
		[
			'reopen',
			'still',
			false,
			{ status: 'open', replies: [earlier, { at, by: 'client', text: 'still' }] }
		],
		['close', '', false, { status: 'closed', replies: [earlier] }],
		[
			'verify',
			'ok',
			false,
			{ status: 'closed', replies: [earlier, { at, by: 'client', text: 'ok' }] }
		],
		['reply', 'hi', true, { replies: [earlier, { at, by: 'quilo', text: 'hi' }] }]
	] as const)('%s with "%s"', (action, text, team, expected) => {
		expect(actionPatch(report, action, text, team, now)).toEqual(expected);
	});
});

describe('applyFormat', () => {
	test.each([
		['bold wraps the trimmed selection', 'a  word  b', 1, 9, 'bold', 'a  **word**  b', 5, 9],
		['bold removes markers around the selection', 'a **w** b', 4, 5, 'bold', 'a w b', 2, 3],
		['bold removes markers inside the selection', 'a **w** b', 2, 7, 'bold', 'a w b', 2, 3],
		['italic wraps', 'ab', 0, 2, 'italic', '_ab_', 1, 3],
		['italic with the selection reversed', 'ab', 2, 0, 'italic', '_ab_', 1, 3],
		['bold on nothing puts markers at the caret', 'ab', 1, 1, 'bold', 'a****b', 3, 3],
		['list adds dashes to touched lines', 'x\ny\n\nz', 0, 3, 'list', '- x\n- y\n\nz', 0, 7],
		['list removes dashes when all have them', '- x\n- y', 0, 7, 'list', 'x\ny', 0, 3],
		[
			'list: a selection ending after a break leaves the next line',
			'x\ny',
			0,
			2,
			'list',
			'- x\ny',
			0,
			3
		],
		['list on an empty line inserts a dash', 'x\n', 2, 2, 'list', 'x\n- ', 4, 4],
		['link of an address', 'see https://a.test', 4, 18, 'link', 'see [](https://a.test)', 5, 5],
		['link of a text', 'my site', 3, 7, 'link', 'my [site](https://)', 10, 18],
		['link of nothing', '', 0, 0, 'link', '[link](https://)', 7, 15]
	] as const)('%s', (_name, text, start, end, kind, outText, outStart, outEnd) => {
		expect(applyFormat(text, start, end, kind)).toEqual({
			text: outText,
			start: outStart,
			end: outEnd
		});
	});
	test('shortcuts: Command or Control with B or I, not with Alt or Shift', () => {
		const key = (k: string, extra = {}) => ({
			key: k,
			metaKey: false,
			ctrlKey: true,
			altKey: false,
			shiftKey: false,
			...extra
		});
		expect(formatShortcut(key('b'))).toBe('bold');
		expect(formatShortcut(key('I', { ctrlKey: false, metaKey: true }))).toBe('italic');
		expect(formatShortcut(key('b', { shiftKey: true }))).toBeNull();
		expect(formatShortcut(key('b', { ctrlKey: false }))).toBeNull();
	});
});

describe('pictures and addresses', () => {
	const png = (size = 10) => ({ type: 'image/png', size });
	test('GIF and over-8-MB pictures are refused; the fifth is too many', () => {
		const out = acceptImages(2, [
			{ type: 'image/gif', size: 1 },
			png(8_388_609),
			png(),
			{ type: 'image/jpeg', size: 8_388_608 },
			png()
		]);
		expect(out.accepted).toHaveLength(2);
		expect(out.refusals).toEqual(['badImage', 'badImage', 'tooManyImages']);
	});
	test.each([
		['https://a.test', true],
		['  http://a.test ', true],
		['javascript:alert(1)', false],
		['file:///etc/passwd', false],
		['a.test', false],
		['', false]
	])('openable(%s) is %s', (address, ok) => expect(openable(address)).toBe(ok));
	test('the info block gives the first links field and the platform; anything else nothing', () => {
		const answer = {
			block: {
				fields: [
					{
						key: 'x',
						type: 'links',
						value: [{ url: 'https://a.test', label: 'A' }, { url: '' }, 3]
					},
					{ key: 'y', type: 'links', value: [{ url: 'https://b.test' }] },
					{ key: 'platform', type: 'select', value: 'webflow' }
				]
			}
		};
		expect(readSiteInfo(answer)).toEqual({
			links: [{ url: 'https://a.test', label: 'A' }],
			platform: 'webflow'
		});
		expect(readSiteInfo(null)).toEqual({ links: [], platform: '' });
		expect(readSiteInfo({ block: { fields: 'x' } })).toEqual({ links: [], platform: '' });
	});
});
