import { describe, expect, it } from 'vitest';
import {
	embeddable,
	framingAllowed,
	frameGeometry,
	hostOf,
	orderTiles,
	overviewBlock,
	readFields,
	summarise
} from './info';
import { ERROR } from './module-state';
import type { Block, BlockData, BlockItem } from './types';

const block = (type: string, extra: Partial<Block> = {}): Block => ({
	key: type,
	type,
	title: { it: type },
	description: {},
	visibility: 'client_write',
	...extra
});
const item = (data: Record<string, unknown>, at = 100): BlockItem => ({
	id: `i${Math.random()}`,
	data,
	position: 0,
	authorRole: 'admin',
	authorCustomerId: null,
	createdAt: at,
	updatedAt: at
});
const data = (b: Block, items: BlockItem[]): BlockData => ({
	block: b,
	items,
	role: 'client',
	me: 'c1',
	canWrite: true,
	canMoveAll: false
});
const headers = (h: Record<string, string>) => ({ get: (n: string) => h[n.toLowerCase()] ?? null });

describe('hosts and fields', () => {
	it.each([
		['https://www.rossi.it/chi-siamo', 'rossi.it'],
		['http://shop.rossi.it:8080/', 'shop.rossi.it:8080'],
		['not an address', 'not an address']
	])('host of %j', (url, want) => expect(hostOf(url)).toBe(want));

	it('reads each type, hides empty ones and staff-only ones from clients; unknown types as text', () => {
		const b = block('info', {
			fields: [
				{
					key: 'site',
					type: 'links',
					label: { it: 'Sito' },
					value: [{ url: 'https://a.test', label: 'A' }]
				},
				{ key: 'none', type: 'links', label: { it: 'Vuoto' }, value: [] },
				{
					key: 'plan',
					type: 'select',
					label: { it: 'Piano', en: 'Plan' },
					value: 'pro',
					options: [{ value: 'pro', label: { it: 'Pro', en: 'Pro plan' } }]
				},
				{ key: 'raw', type: 'select', label: { it: 'Grezzo' }, value: 'xx', options: [] },
				{ key: 'panel', type: 'url', label: { it: 'Pannello' }, value: 'https://www.panel.test/x' },
				{ key: 'odd', type: 'colour', label: { it: 'Strano' }, value: 42 },
				{ key: 'long', type: 'textarea', label: { it: 'Note' }, value: '**x**' },
				{ key: 'empty', type: 'text', label: { it: 'Vuoto' }, value: '' },
				{ key: 'secret', type: 'text', label: { it: 'Segreto' }, value: 's', visibility: 'admin' }
			]
		});
		const client = readFields(b, 'client', 'en');
		expect(client.map((f) => [f.key, f.label, f.value])).toEqual([
			['site', 'Sito', { kind: 'links', links: [{ url: 'https://a.test', label: 'A' }] }],
			['plan', 'Plan', { kind: 'text', text: 'Pro plan' }],
			['raw', 'Grezzo', { kind: 'text', text: 'xx' }],
			['panel', 'Pannello', { kind: 'url', url: 'https://www.panel.test/x', host: 'panel.test' }],
			['odd', 'Strano', { kind: 'text', text: '42' }],
			['long', 'Note', { kind: 'textarea', text: '**x**' }]
		]);
		const staff = readFields(b, 'admin', 'en');
		expect(staff.find((f) => f.key === 'secret')?.teamOnly).toBe(true);
	});
});

describe('embeddability', () => {
	it.each([
		['no framing headers', 200, {}, true],
		['x-frame-options', 200, { 'x-frame-options': 'SAMEORIGIN' }, false],
		[
			"frame-ancestors 'self'",
			200,
			{ 'content-security-policy': "default-src 'self'; frame-ancestors 'self'" },
			false
		],
		['frame-ancestors *', 200, { 'content-security-policy': 'frame-ancestors *' }, true],
		["frame-ancestors 'none'", 200, { 'content-security-policy': "frame-ancestors 'none'" }, false],
		[
			'a policy without frame-ancestors',
			200,
			{ 'content-security-policy': "script-src 'self'" },
			true
		],
		['not found', 404, {}, false],
		['a redirect that was not followed', 302, {}, false]
	] as const)('%s', (_n, status, h, want) => {
		expect(framingAllowed({ status, headers: headers(h) })).toBe(want);
	});

	it('tries GET when HEAD is refused, caches per address, and never probes other schemes', async () => {
		const calls: string[] = [];
		const probe = async (url: string, method: 'HEAD' | 'GET') => {
			calls.push(`${method} ${url}`);
			if (url.includes('fail')) throw new Error('offline');
			return { status: method === 'HEAD' ? 405 : 200, headers: headers({}) };
		};
		const cache = new Map<string, Promise<boolean>>();
		expect(await embeddable('https://a.test/', probe, cache)).toBe(true);
		expect(await embeddable('https://a.test/', probe, cache)).toBe(true);
		expect(await embeddable('https://fail.test/', probe, cache)).toBe(false);
		expect(await embeddable('ftp://a.test/', probe, cache)).toBe(false);
		expect(await embeddable('javascript:alert(1)', probe, cache)).toBe(false);
		expect(calls).toEqual([
			'HEAD https://a.test/',
			'GET https://a.test/',
			'HEAD https://fail.test/'
		]);
	});

	it.each([
		[720, 450, 0.5, 900],
		[1440, 500, 1, 500],
		[1000, 333, 1000 / 1440, 480],
		[0, 0, 1, 900]
	])('frame for a %ix%i cover', (w, h, scale, height) => {
		const g = frameGeometry(w, h);
		expect(g.scale).toBeCloseTo(scale);
		expect(g.height).toBe(height);
	});
});

describe('summaries', () => {
	const kanban = block('kanban', {
		columns: [{ key: 'todo' }, { key: 'doing' }, { key: 'done', done: true }]
	});
	const cards = (cols: string[]) => cols.map((column) => item({ column }));
	const questions = [
		item({ status: 'open' }),
		item({ status: 'answered' }),
		item({ source: 'client', status: 'open' })
	];
	const form = block('form', { questions: [{ key: 'a' }, { key: 'b' }] });
	const s = (b: Block, items: BlockItem[], role: 'admin' | 'client' = 'client') =>
		summarise(b, data(b, items), role, '2025-03-09', 'it');

	it('loading and unavailable', () => {
		expect(summarise(kanban, undefined, 'client', '2025-03-09', 'it')).toEqual({ kind: 'loading' });
		expect(summarise(kanban, ERROR, 'client', '2025-03-09', 'it')).toEqual({ kind: 'unavailable' });
	});

	it.each([
		[
			'kanban in progress',
			kanban,
			cards(['todo', 'doing', 'doing', 'done']),
			'client',
			2,
			{ key: 'kanbanDoing', n: 2 },
			{ key: 'kanbanDone', done: 1, total: 4 }
		],
		[
			'kanban all in the first column',
			kanban,
			cards(['todo', 'todo']),
			'client',
			0,
			{ key: 'kanbanDoing', n: 0 },
			{ key: 'kanbanDone', done: 0, total: 2 }
		],
		['kanban empty', kanban, [], 'client', null, { key: 'kanbanEmpty' }, null],
		[
			'feedback',
			block('feedback'),
			[item({}), item({ status: 'resolved' }), item({ status: 'closed' })],
			'client',
			1,
			{ key: 'feedbackOpen', n: 1 },
			{ key: 'feedbackDone', n: 2 }
		],
		['feedback empty', block('feedback'), [], 'client', null, { key: 'feedbackHint' }, null],
		[
			'questions for a client',
			block('questions'),
			questions,
			'client',
			1,
			{ key: 'questionsClient', n: 1 },
			null
		],
		[
			'questions for staff',
			block('questions'),
			questions,
			'admin',
			2,
			{ key: 'questionsAdmin', n: 2 },
			null
		],
		[
			'questions none',
			block('questions'),
			[item({ status: 'closed' })],
			'client',
			null,
			{ key: 'questionsNone' },
			null
		],
		[
			'form missing',
			form,
			[item({ answers: { a: 'x', b: '  ' } })],
			'client',
			1,
			{ key: 'formMissing', n: 1 },
			null
		],
		[
			'form done',
			form,
			[item({ answers: { a: 'x', b: 'y' } })],
			'client',
			null,
			{ key: 'formDone' },
			null
		],
		[
			'files',
			block('files'),
			[
				item({ kind: 'folder', name: 'F' }, 900),
				item({ name: 'old.pdf' }, 100),
				item({ name: 'new.pdf' }, 200)
			],
			'client',
			2,
			{ key: 'files', n: 2 },
			{ key: 'filesLatest', name: 'new.pdf' }
		],
		['files none', block('files'), [], 'client', null, { key: 'filesNone' }, null],
		[
			'report latest published',
			block('report'),
			[
				item({ period: '2025-02', status: 'published' }),
				item({ period: '2025-03', status: 'draft' }),
				item({ period: '2025-01', status: 'published' })
			],
			'client',
			null,
			{ key: 'reportLatest', period: '2025-02' },
			null
		],
		[
			'report none published',
			block('report'),
			[item({ period: '2025-03' })],
			'client',
			null,
			{ key: 'reportNone' },
			null
		],
		[
			'timeline next',
			block('timeline'),
			[
				item({ date: '2025-03-01', title: 'past' }),
				item({ date: '2025-03-20', title: 'later' }),
				item({ date: '2025-03-09', title: 'today' })
			],
			'client',
			null,
			{ key: 'timeline', title: 'today' },
			{ key: 'timelineDate', date: '2025-03-09' }
		],
		[
			'timeline none',
			block('timeline'),
			[item({ date: '2025-01-01' })],
			'client',
			null,
			{ key: 'timelineNone' },
			null
		],
		[
			'other types count items',
			block('notes'),
			[item({}), item({})],
			'client',
			2,
			{ key: 'items', n: 2 },
			null
		]
	] as const)('%s', (_n, b, items, role, figure, label, sub) => {
		const got = s(b, [...items], role);
		expect(got.kind === 'ready' && [got.figure, got.label, got.sub]).toEqual([figure, label, sub]);
	});

	it('the kanban progress is done over total; waiting blocks come first', () => {
		const k = s(kanban, cards(['todo', 'done', 'done', 'doing']));
		expect(k.kind === 'ready' && k.progress).toBe(0.5);
		const tiles = [
			{ key: 'k', summary: k },
			{ key: 'q', summary: s(block('questions'), questions) },
			{ key: 'f', summary: s(form, []) }
		];
		expect(orderTiles(tiles).map((t) => t.key)).toEqual(['q', 'f', 'k']);
	});

	it('the overview leaves out info, automations, unknown types and staff-only blocks for staff', () => {
		const has = (t: string) => t !== 'whiteboard';
		expect(overviewBlock(block('info'), 'client', has)).toBe(false);
		expect(overviewBlock(block('automations'), 'client', has)).toBe(false);
		expect(overviewBlock(block('whiteboard'), 'client', has)).toBe(false);
		expect(overviewBlock(block('notes', { visibility: 'admin' }), 'admin', has)).toBe(false);
		expect(overviewBlock(block('notes'), 'admin', has)).toBe(true);
	});
});
