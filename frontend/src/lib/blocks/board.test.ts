import { describe, expect, it } from 'vitest';
import {
	cardUpdate,
	cardsByColumn,
	changedMembers,
	dropPosition,
	edgeScroll,
	initialReads,
	insertionIndex,
	isNew,
	isOverdue,
	markAllRead,
	markRead,
	markUnread,
	matches,
	mayChangeCard,
	newCardPosition,
	parseReads,
	plainText,
	readCard,
	readColumns
} from './board';
import type { BlockItem } from './types';

const item = (
	id: string,
	data: Record<string, unknown>,
	extra: Partial<BlockItem> = {}
): BlockItem => ({
	id,
	data,
	position: 0,
	authorRole: 'client',
	authorCustomerId: 'c1',
	createdAt: 100,
	updatedAt: 100,
	...extra
});
const card = (id: string, position: number, column = 'todo', data: Record<string, unknown> = {}) =>
	readCard(item(id, { title: id, column, ...data }, { position }));

const COLUMNS = readColumns(
	{
		columns: [
			{ key: 'todo', title: { it: 'Da fare', en: 'To do' } },
			{ key: 'doing', title: { it: 'In corso' } },
			{ key: 'done', title: { it: 'Fatto' } }
		]
	},
	'en'
);

describe('columns', () => {
	it('titles in the current language, else Italian; the last is done when none is marked', () => {
		expect(COLUMNS.map((c) => [c.key, c.title, c.done])).toEqual([
			['todo', 'To do', false],
			['doing', 'In corso', false],
			['done', 'Fatto', true]
		]);
		const marked = readColumns({ columns: [{ key: 'a', done: true }, { key: 'b' }] }, 'it');
		expect(marked.map((c) => c.done)).toEqual([true, false]);
	});

	it('a card whose column is gone stays reachable in the first column', () => {
		const grouped = cardsByColumn([card('x', 1, 'gone'), card('y', 2, 'doing')], COLUMNS);
		expect(grouped.get('todo')?.map((c) => c.item.id)).toEqual(['x']);
		expect(grouped.get('doing')?.map((c) => c.item.id)).toEqual(['y']);
	});
});

describe('positions', () => {
	const column = [card('a', 1), card('b', 2), card('c', 3)] as const;
	it.each([
		['between 1 and 2', card('z', 9, 'doing'), 1, 1.5],
		['on top of a column starting at 1', card('z', 9, 'doing'), 0, 0],
		['at the end', card('z', 9, 'doing'), 3, 4],
		['moved down within the column', column[0], 1, 2.5],
		['own place', column[1], 1, null],
		['own place counted without the dragged card', column[2], 2, null]
	] as const)('%s', (_name, dragged, index, want) => {
		expect(dropPosition(column, dragged, index)).toBe(want);
	});

	it('an empty column gives 1; a search filter counts only the shown cards', () => {
		expect(dropPosition([], card('z', 5), 0)).toBe(1);
		const shown = column.filter((c) => c.item.id !== 'b');
		expect(dropPosition(shown, card('z', 9, 'doing'), 1)).toBe(2);
	});

	it('a new card goes after the last one, 1 in an empty column', () => {
		expect(newCardPosition(column)).toBe(4);
		expect(newCardPosition([])).toBe(1);
	});

	it('the insertion index is the first middle below the pointer, else the end', () => {
		expect(insertionIndex([10, 50, 90], 5)).toBe(0);
		expect(insertionIndex([10, 50, 90], 60)).toBe(2);
		expect(insertionIndex([10, 50, 90], 95)).toBe(3);
	});

	it('auto-scroll near the edges only', () => {
		expect(edgeScroll(110, 100, 500, 12)).toBe(-12);
		expect(edgeScroll(300, 100, 500, 12)).toBe(0);
		expect(edgeScroll(470, 100, 500, 16)).toBe(16);
	});
});

describe('read markers', () => {
	const other = item('o', {}, { authorCustomerId: 'c2', createdAt: 200, updatedAt: 200 });
	const mine = item('m', {}, { createdAt: 200, updatedAt: 200 });
	const mineEdited = item('me', {}, { createdAt: 200, updatedAt: 250 });
	const reads = { base: 150, read: {} };

	it.each([
		['a newer card of someone else', other, reads, true],
		['older than the base', other, { base: 300, read: {} }, false],
		['read at its time', other, { base: 0, read: { o: 200 } }, false],
		['marked unread', other, { base: 999, read: { o: -1 } }, true],
		['my own, never edited', mine, reads, false],
		['my own, edited since', mineEdited, reads, true],
		['a temporary card', item('tmp-1', {}, { createdAt: 999 }), reads, false],
		['nothing stored yet', other, null, false]
	] as const)('%s', (_name, it_, r, want) => {
		expect(isNew(it_, r, 'c1', 'client')).toBe(want);
	});

	it('text that is not a marker object counts as nothing stored; bad entries are dropped', () => {
		expect(parseReads('{oops')).toBeNull();
		expect(parseReads('[1]')).toBeNull();
		expect(parseReads(null)).toBeNull();
		expect(parseReads('{"base":5,"read":{"a":3,"b":"x"}}')).toEqual({ base: 5, read: { a: 3 } });
	});

	it('updates: first load, open, unread, all read', () => {
		const items = [other, mineEdited];
		expect(initialReads(items)).toEqual({ base: 250, read: {} });
		expect(markRead(reads, other).read).toEqual({ o: 200 });
		expect(markUnread(reads, 'o').read).toEqual({ o: -1 });
		expect(markAllRead({ base: 400, read: { o: -1 } }, items)).toEqual({ base: 400, read: {} });
		expect(markAllRead({ base: 10, read: { o: -1 } }, items)).toEqual({ base: 250, read: {} });
	});
});

describe('search, dates and rights', () => {
	const c = card('a', 1, 'todo', {
		title: 'Perché il caffè',
		description: 'Logo **nuovo** sul sito'
	});
	it.each([
		['perche CAFFE', true],
		['logo sito', true],
		['logo menu', false],
		['  ', true]
	])('search %j', (q, want) => {
		expect(matches(c, q)).toBe(want);
	});

	it.each([
		['due yesterday', card('a', 1, 'todo', { due: '2025-03-08' }), true],
		['due today', card('a', 1, 'todo', { due: '2025-03-09' }), false],
		['due yesterday in a done column', card('a', 1, 'done', { due: '2025-03-08' }), false],
		['a due that is not a day', card('a', 1, 'todo', { due: '8 marzo' }), false]
	])('overdue: %s', (_n, c2, want) => {
		expect(isOverdue(c2, COLUMNS, '2025-03-09')).toBe(want);
	});

	it('a due that is not year-month-day shows no date', () => {
		expect(card('a', 1, 'todo', { due: '2025-3-9' }).due).toBeNull();
	});

	it.each([
		['staff', { role: 'admin', me: null, canWrite: false, canMoveAll: false }, 'c2', true],
		[
			'client who wrote it',
			{ role: 'client', me: 'c1', canWrite: true, canMoveAll: false },
			'c1',
			true
		],
		[
			"client, someone else's card",
			{ role: 'client', me: 'c1', canWrite: true, canMoveAll: false },
			'c2',
			false
		],
		[
			'client who may move all',
			{ role: 'client', me: 'c1', canWrite: true, canMoveAll: true },
			'c2',
			true
		],
		[
			'client without writing',
			{ role: 'client', me: 'c1', canWrite: false, canMoveAll: true },
			'c1',
			false
		]
	] as const)('may change: %s', (_n, data, author, want) => {
		expect(mayChangeCard(readCard(item('a', {}, { authorCustomerId: author })), data)).toBe(want);
	});
});

describe('updates', () => {
	it('carry what each changed member was, null when it had none', () => {
		expect(
			cardUpdate({ column: 'todo', title: 'A' }, { column: 'doing', due: '2025-01-01' }, 2.5)
		).toEqual({
			data: { column: 'doing', due: '2025-01-01' },
			position: 2.5,
			expected: { column: 'todo', due: null }
		});
	});

	it('the edit form sends only members whose JSON value changed; title trimmed, empty due null', () => {
		const c = card('a', 1, 'todo', { title: 'A', description: 'x', due: '2025-01-01' });
		expect(changedMembers(c, { title: ' A ', description: 'x', column: 'todo', due: '' })).toEqual({
			due: null
		});
		expect(
			changedMembers(c, { title: 'B', description: 'x', column: 'doing', due: '2025-01-01' })
		).toEqual({
			title: 'B',
			column: 'doing'
		});
	});
});

describe('card face text', () => {
	it.each([
		['# Title\n> quote\n- item\n- [x] done', 'Title quote item done'],
		['| a | b |\n|---|---|\n| 1 | 2 |', 'a b 1 2'],
		['See [the site](https://x.test) and ![logo](l.png)', 'See the site and logo'],
		['**bold** _it_ `code` ~~gone~~', 'bold it code gone'],
		['1. first\n2. second\n\n\n  spaced   out', 'first second spaced out']
	])('%j', (md, want) => {
		expect(plainText(md)).toBe(want);
	});
});
