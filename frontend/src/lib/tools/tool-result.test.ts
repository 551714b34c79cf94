import { describe, expect, it } from 'vitest';
import {
	TABLE_ROWS,
	cellText,
	durationText,
	isDestructive,
	mediaAddress,
	searchTools,
	tableSource,
	toTable,
	toolTitle,
	webAddress
} from './tool-result';
import type { Tool } from './types';

describe('tables from a tool answer', () => {
	const rows = [{ id: 1 }, { id: 2 }];
	it.each<[string, unknown, unknown]>([
		['an array of plain objects', rows, rows],
		['the one array member of an object', { orders: rows, count: 2 }, rows],
		['a nested single array', { page: { orders: rows } }, null],
		['two array members', { a: rows, b: rows }, null],
		['an empty array', [], null],
		['an array with a number in it', [{ id: 1 }, 3], null],
		['an array with a list in it', [{ id: 1 }, [1]], null],
		['rows that are not plain objects', [new Date(0)], null],
		['text', 'ordini', null],
		['null', null, null]
	])('%s', (_name, value, expected) => {
		expect(tableSource(value)).toEqual(expected);
	});

	it('keeps at most 12 columns, in first-seen order, from the first 50 rows', () => {
		const wide = Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`c${i}`, i]));
		const late = Array.from({ length: 60 }, (_, i) => (i === 55 ? { late: 1 } : { a: 1 }));
		expect(toTable([wide]).columns).toEqual(Array.from({ length: 12 }, (_, i) => `c${i}`));
		expect(toTable([{ b: 1 }, { a: 1, b: 2 }]).columns).toEqual(['b', 'a']);
		expect(toTable(late).columns).toEqual(['a']);
	});

	it('a huge answer shows its first rows and counts them all', () => {
		const source = Array.from({ length: 100_000 }, (_, i) => ({ id: i, note: 'x'.repeat(10) }));
		const table = toTable(source);
		expect(table.rows).toHaveLength(TABLE_ROWS);
		expect(table.total).toBe(100_000);
		expect(table.rows.at(-1)).toEqual({ id: TABLE_ROWS - 1, note: 'xxxxxxxxxx' });
	});

	it.each<[unknown, string]>([
		[null, ''],
		[undefined, ''],
		[0, '0'],
		[false, 'false'],
		['<b>testo</b>', '<b>testo</b>'],
		[{ a: [1, 2] }, '{"a":[1,2]}']
	])('the cell of %j reads %j', (value, expected) => {
		expect(cellText(value)).toBe(expected);
	});
});

describe('addresses made from an answer', () => {
	it.each<[string, 'image' | 'audio', unknown, unknown, string | null]>([
		['a PNG', 'image', 'image/png', 'iVBORw0K\nGgo=', 'data:image/png;base64,iVBORw0KGgo='],
		['an audio clip', 'audio', 'audio/mpeg', 'SUQz', 'data:audio/mpeg;base64,SUQz'],
		['HTML called an image', 'image', 'text/html', 'PGgxPg==', null],
		['an image type with parameters', 'image', 'image/svg+xml;charset=utf-8', 'PHN2Zz4=', null],
		['an audio type for an image', 'image', 'audio/mpeg', 'SUQz', null],
		['a type that closes the address', 'image', 'image/png,<script>', 'AA==', null],
		['data that is not base64', 'image', 'image/png', 'AA==");alert(1', null],
		['a missing type', 'image', undefined, 'AA==', null],
		['data that is not text', 'audio', 'audio/ogg', 42, null]
	])('%s', (_name, kind, type, data, expected) => {
		expect(mediaAddress(kind, type, data)).toBe(expected);
	});

	it.each<[unknown, string | null]>([
		['https://esempio.it/ordini?id=1', 'https://esempio.it/ordini?id=1'],
		['http://localhost:3000/', 'http://localhost:3000/'],
		['javascript:alert(1)', null],
		['file:///etc/passwd', null],
		['data:text/html,<h1>x</h1>', null],
		['/relativo', null],
		['', null],
		[7, null]
	])('a resource link to %j opens %j', (uri, expected) => {
		expect(webAddress(uri)).toBe(expected);
	});
});

describe('tools as listed', () => {
	const tool = (over: Partial<Tool>): Tool => ({ name: 'list_orders', ...over }) as Tool;

	it.each<[Partial<Tool>, string]>([
		[{ title: 'Ordini aperti' }, 'Ordini aperti'],
		[{ title: '' }, 'List orders'],
		[{ name: 'get-invoice_pdf' }, 'Get invoice pdf'],
		[{ name: '2fa_reset' }, '2fa reset']
	])('%j is titled %j', (over, expected) => {
		expect(toolTitle(tool(over))).toBe(expected);
	});

	it.each<[Tool['annotations'], boolean]>([
		[{ destructiveHint: true }, true],
		[{ destructiveHint: true, readOnlyHint: true }, false],
		[{ readOnlyHint: true }, false],
		[undefined, false]
	])('annotations %j: destructive %s', (annotations, expected) => {
		expect(isDestructive(tool({ annotations }))).toBe(expected);
	});

	it('search looks in the name, title and description, without case', () => {
		const tools = [
			tool({ name: 'list_orders', description: 'Gli ordini della settimana' }),
			tool({ name: 'get_customer', title: 'Scheda cliente' })
		];
		const names = (search: string) => searchTools(tools, search).map((t) => t.name);
		expect(names('  ')).toEqual(['list_orders', 'get_customer']);
		expect(names('SETTIMANA')).toEqual(['list_orders']);
		expect(names('scheda')).toEqual(['get_customer']);
		expect(names('customer')).toEqual(['get_customer']);
		expect(names('fatture')).toEqual([]);
	});

	it.each<[number, string]>([
		[0, '0 ms'],
		[999.4, '999 ms'],
		[1000, '1.0 s'],
		[1549, '1.5 s'],
		[125_000, '125.0 s']
	])('%i ms reads %s', (ms, expected) => {
		expect(durationText(ms)).toBe(expected);
	});
});
