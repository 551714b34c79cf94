import { describe, expect, it } from 'vitest';
import { catalogMcpUrl, draftToQuote } from './draft';
import { countQuote, figuresOf, pdfFileName, quoteNumber, quoteStats } from './figures';
import { quoteQuery } from './quotes-api';
import { commitNumber, quoteTotals, type NumberField } from './totals';
import { readQuote, readStats, type Quote, type QuoteStatus } from './types';

const quote = (id: string, status: QuoteStatus, totalCents: number): Quote =>
	readQuote({ id, status, totalCents, number: 1, year: 2025 });

describe('quoteQuery', () => {
	it.each([
		[{}, ''],
		[{ q: '  abc ', sort: 'recent', limit: 50 }, '?q=abc&sort=recent&limit=50'],
		[
			{ q: 'abc', status: 'sent', sort: 'recent', limit: 50 },
			'?q=abc&status=sent&sort=recent&limit=50'
		],
		[{ q: '   ', status: null, sort: 'oldest', limit: 50, offset: 0 }, '?sort=oldest&limit=50'],
		[{ sort: 'recent', limit: 50, offset: 50 }, '?sort=recent&limit=50&offset=50'],
		[{ limit: 0 }, '?limit=0'],
		// The typed text reaches the server as typed: form encoding, decoded back by the server.
		[{ q: 'a&b #1 50%' }, '?q=a%26b+%231+50%25']
	])('%j gives %s', (input, expected) => {
		expect(quoteQuery(input)).toBe(expected);
		if (expected.includes('q=')) {
			expect(new URLSearchParams(expected).get('q')).toBe((input as { q: string }).q.trim());
		}
	});
});

describe('stats and figures', () => {
	it('quoteStats counts every status from zero', () => {
		const stats = quoteStats([
			quote('a', 'accepted', 1000),
			quote('b', 'accepted', 500),
			quote('c', 'sent', 250),
			readQuote({ id: 'd', status: 'draft', totalCents: 'x' })
		]);
		expect(stats).toEqual({
			count: 4,
			byStatus: {
				draft: { n: 1, cents: 0 },
				sent: { n: 1, cents: 250 },
				accepted: { n: 2, cents: 1500 },
				rejected: { n: 0, cents: 0 }
			}
		});
	});

	it.each([
		[3, 1, 75],
		[0, 0, null],
		[1, 2, 33],
		[2, 1, 67],
		[1, 7, 13], // 12.5 rounds up
		[0, 4, 0]
	])('%i accepted and %i rejected give the rate %s', (accepted, rejected, rate) => {
		const quotes = [
			...Array.from({ length: accepted }, (_, i) => quote(`a${i}`, 'accepted', 100)),
			...Array.from({ length: rejected }, (_, i) => quote(`r${i}`, 'rejected', 100))
		];
		expect(figuresOf(quoteStats(quotes)).rate).toBe(rate);
	});

	it('figures read drafts, accepted and pending money', () => {
		const f = figuresOf(
			quoteStats([quote('a', 'draft', 1), quote('b', 'sent', 700), quote('c', 'accepted', 900)])
		);
		expect(f).toEqual({
			all: 3,
			drafts: 1,
			accepted: { cents: 900, n: 1 },
			pending: { cents: 700, n: 1 },
			rate: 100
		});
	});

	it('bookkeeping counts a quote in and out', () => {
		const stats = quoteStats([quote('a', 'sent', 700)]);
		const steps: Array<[Quote, 1 | -1]> = [
			[quote('b', 'draft', 300), 1],
			[quote('a', 'sent', 700), -1],
			[quote('a', 'accepted', 800), 1]
		];
		for (const [q, d] of steps) countQuote(stats, q, d);
		expect(stats.count).toBe(2);
		expect(stats.byStatus).toEqual({
			draft: { n: 1, cents: 300 },
			sent: { n: 0, cents: 0 },
			accepted: { n: 1, cents: 800 },
			rejected: { n: 0, cents: 0 }
		});
	});

	it('stats that are missing or broken read as none or as zeros', () => {
		expect(readStats(undefined)).toBeNull();
		expect(readStats({ count: 'x', byStatus: { sent: { n: 2, cents: null } } })).toEqual({
			count: 0,
			byStatus: {
				draft: { n: 0, cents: 0 },
				sent: { n: 2, cents: 0 },
				accepted: { n: 0, cents: 0 },
				rejected: { n: 0, cents: 0 }
			}
		});
	});

	it('numbers and file names put the prefix, number and year in order', () => {
		const q = { number: 7, year: 2025 };
		expect(quoteNumber('P-', q)).toBe('P-7/2025');
		expect(pdfFileName('P-', q)).toBe('preventivo-P-7-2025.pdf');
		expect(pdfFileName('', q)).toBe('preventivo-7-2025.pdf');
		// A hostile prefix stays in the name: the core makes it safe.
		expect(pdfFileName('../x/', q)).toBe('preventivo-../x/7-2025.pdf');
	});
});

describe('draftToQuote', () => {
	const settings = { priceField: 'gross1', vat: 22 };
	const products = [
		{ code: 'DIV-01', description: 'Divano tre posti', um: 'pz', prices: { net1: 1000 } },
		{ code: 'TAV-02', description: 'Tavolo', prices: { gross1: 610 } },
		{ code: 'NOP', description: 'Senza prezzo' },
		{ code: '', description: 'no code' },
		{ description: 'no code at all' },
		{ code: 'TAV-02', description: 'Tavolo in rovere', um: 'pz', prices: { gross1: 122 } }
	];

	it('the example: a known product, a dropped item and an unknown code', () => {
		const draft = draftToQuote(
			{
				customer: { name: ' Anna ', company: 'Rossi', email: 'a@r.test', phone: 3, vat: 'IT1' },
				items: [
					{ asked: 'divani', qty: 100, code: 'DIV-01', note: 'blu' },
					{ asked: '', code: '' },
					{ asked: 'lampade', qty: 2, code: 'XXX' }
				]
			},
			products,
			settings
		);
		expect(draft.customer).toEqual({
			company: 'Rossi',
			name: 'Anna',
			vat: '',
			email: 'a@r.test',
			phone: '',
			address: ''
		});
		expect(draft.lines).toEqual([
			{
				asked: 'divani',
				matched: true,
				line: {
					code: 'DIV-01',
					description: 'Divano tre posti — blu',
					qty: 100,
					um: 'pz',
					price: 1000,
					discount: 0,
					vat: 22
				}
			},
			{
				asked: 'lampade',
				matched: false,
				line: { code: '', description: 'lampade', qty: 2, um: '', price: 0, discount: 0, vat: 22 }
			}
		]);
	});

	it.each([0, -3, '4', 1_000_000_001, Number.NaN, null])('quantity %s becomes 1', (qty) => {
		const draft = draftToQuote({ items: [{ asked: 'x', qty }] }, [], settings);
		expect(draft.lines[0]?.line.qty).toBe(1);
	});

	it('keeps the first 50 usable items', () => {
		const items = Array.from({ length: 60 }, (_, i) => ({ asked: `w${i}` }));
		const draft = draftToQuote({ items: [{}, ...items] }, [], settings);
		expect(draft.lines).toHaveLength(50);
		expect(draft.lines[49]?.asked).toBe('w49');
	});

	it('no asked words but a known code: the description is the asked text; the later product wins', () => {
		const draft = draftToQuote({ items: [{ code: ' TAV-02 ' }] }, products, settings);
		expect(draft.lines[0]).toMatchObject({
			asked: 'Tavolo in rovere',
			matched: true,
			line: { code: 'TAV-02', description: 'Tavolo in rovere', price: 100, um: 'pz' }
		});
	});

	it('a product without a price gives 0; without a unit the empty text', () => {
		const draft = draftToQuote({ items: [{ asked: 'n', code: 'NOP' }] }, products, settings);
		expect(draft.lines[0]?.line).toMatchObject({ price: 0, um: '', description: 'Senza prezzo' });
	});

	it.each([
		['no answer', undefined],
		['customer a text', { customer: 'Anna', items: [] }],
		['items not a list', { items: 'x' }],
		['codes that are not texts', { items: [{ asked: 'a', code: 12, note: ['n'] }] }],
		['items that are not objects', { items: [null, 3, 'x'] }]
	])('%s: no exception', (_name, answer) => {
		const draft = draftToQuote(answer, [null, 1, { code: 5 }], settings);
		expect(Object.values(draft.customer).every((v) => v === '')).toBe(true);
		for (const entry of draft.lines) expect(entry.line.code).toBe('');
	});
});

describe('quoteTotals', () => {
	const line = (qty: number, price: number, vat: number, discount = 0) => ({
		qty,
		price,
		vat,
		discount
	});

	it('the worked example', () => {
		const totals = quoteTotals([line(2, 10, 22), line(1, 5, 10, 50)]);
		expect(totals).toEqual({
			amounts: [2000, 250],
			net: 2250,
			groups: [
				{ rate: 10, base: 250, tax: 25 },
				{ rate: 22, base: 2000, tax: 440 }
			],
			tax: 465,
			total: 2715
		});
	});

	it.each([
		// amount 0.5 cent rounds up; a group's tax is rounded once on its base
		[[line(1, 0.005, 0)], [1], 1],
		[[line(1, 0.025, 22), line(1, 0.025, 22)], [3, 3], 7],
		[[line(-1, 10, 22)], [-1000], -1220],
		[
			[line(Number.NaN, 10, 22), { qty: 1, price: undefined, vat: 4, discount: 0 } as never],
			[0, 0],
			0
		]
	])('%j', (lines, amounts, total) => {
		const totals = quoteTotals(lines);
		expect(totals.amounts).toEqual(amounts);
		expect(totals.total).toBe(total);
	});

	it('groups come in ascending rate', () => {
		const totals = quoteTotals([line(1, 1, 22), line(1, 1, 4), line(1, 1, 10), line(1, 1, 4)]);
		expect(totals.groups.map((g) => [g.rate, g.base])).toEqual([
			[4, 200],
			[10, 100],
			[22, 100]
		]);
	});
});

describe('number commits', () => {
	it.each<[NumberField, string, number]>([
		['qty', '1,5', 1.5],
		['qty', 'abc', 0],
		['qty', '-3', -3],
		['qty', '', 0],
		['price', '1.250,00', 0],
		['price', ' 12,50 ', 12.5],
		['price', '1e3', 1000],
		['discount', '150', 100],
		['discount', '-5', 0],
		['vat', '-3', 0],
		['vat', '22', 22],
		['vat', 'Infinity', 0]
	])('%s typed %j gives %s', (field, typed, value) => {
		expect(commitNumber(field, typed)).toBe(value);
	});
});

describe('catalogue address of a draft', () => {
	it.each([
		['http://localhost:8787', '42', 'http://localhost:8787/app/catalog/42/mcp'],
		[
			'https://api.example.test/',
			'gid://shopify/Company/7',
			'https://api.example.test/app/catalog/7/mcp'
		]
	])('%s and %s', (origin, company, url) => {
		expect(catalogMcpUrl(origin, company)).toBe(url);
	});
});
