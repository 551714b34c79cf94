// The board's rules without any drawing: columns and their done flag, card
// order, drop positions, read markers, search, overdue dates, the `expected`
// object of an update and the plain text of a card face.
import { localizedIn } from '$lib/texts/localized';
import type { Locale } from '$lib/texts';
import { type BlockData, type BlockItem, isRecord, isTemporary } from './types';

export interface Column {
	key: string;
	title: string;
	done: boolean;
}

export interface Comment {
	text: string;
	at: string;
	by: string;
	author: { id: string; name: string } | null;
}

export interface Card {
	item: BlockItem;
	title: string;
	description: string;
	column: string;
	due: string | null;
	proposed: boolean;
	comments: Comment[];
}

const DAY = /^\d{4}-\d{2}-\d{2}$/;

/** The block's columns; when none is marked done, the last one counts as done. */
export function readColumns(block: Record<string, unknown>, locale: Locale): Column[] {
	const raw = Array.isArray(block.columns) ? block.columns : [];
	const columns: Column[] = [];
	for (const c of raw) {
		if (!isRecord(c) || typeof c.key !== 'string' || !c.key) continue;
		if (columns.some((k) => k.key === c.key)) continue;
		const title =
			typeof c.title === 'string'
				? c.title
				: localizedIn(locale, isRecord(c.title) ? (c.title as { it?: string }) : {});
		columns.push({ key: c.key, title: title || c.key, done: c.done === true });
	}
	const last = columns[columns.length - 1];
	if (last && !columns.some((c) => c.done)) last.done = true;
	return columns;
}

function readComment(value: unknown): Comment | null {
	if (!isRecord(value) || typeof value.text !== 'string') return null;
	const author =
		isRecord(value.author) && typeof value.author.name === 'string' ? value.author : null;
	return {
		text: value.text,
		at:
			typeof value.at === 'string'
				? value.at
				: typeof value.at === 'number'
					? new Date(value.at * 1000).toISOString()
					: '',
		by: typeof value.by === 'string' ? value.by : '',
		author: author ? { id: String(author.id ?? ''), name: author.name as string } : null
	};
}

export function readCard(item: BlockItem): Card {
	const d = item.data;
	const due = typeof d.due === 'string' && DAY.test(d.due) ? d.due : null;
	return {
		item,
		title: typeof d.title === 'string' ? d.title : '',
		description: typeof d.description === 'string' ? d.description : '',
		column: typeof d.column === 'string' ? d.column : '',
		due,
		proposed: d.proposed === true,
		comments: (Array.isArray(d.comments) ? d.comments : [])
			.map(readComment)
			.filter((c): c is Comment => c !== null)
	};
}

export const byPosition = (a: Card, b: Card): number =>
	a.item.position - b.item.position || a.item.createdAt - b.item.createdAt;

/**
 * Cards per column key, ordered by position. A card whose column no longer
 * exists joins the first column, so that it stays reachable.
 */
export function cardsByColumn(
	cards: readonly Card[],
	columns: readonly Column[]
): Map<string, Card[]> {
	const out = new Map<string, Card[]>(columns.map((c) => [c.key, []]));
	const first = columns[0]?.key;
	for (const card of cards) {
		const list = out.get(card.column) ?? (first !== undefined ? out.get(first) : undefined);
		list?.push(card);
	}
	for (const list of out.values()) list.sort(byPosition);
	return out;
}

/** The position of a new card: after the column's last card, 1 in an empty column. */
export const newCardPosition = (column: readonly Card[]): number => {
	const last = column[column.length - 1];
	return last ? last.item.position + 1 : 1;
};

/**
 * The position of a card dropped at `index` among the column's cards as shown
 * (the dragged card left out), or null when that is the card's own place.
 */
export function dropPosition(shown: readonly Card[], dragged: Card, index: number): number | null {
	const others = shown.filter((c) => c.item.id !== dragged.item.id);
	const at = Math.max(0, Math.min(index, others.length));
	const before = others[at - 1];
	const after = others[at];
	if (shown.some((c) => c.item.id === dragged.item.id)) {
		const own = shown.findIndex((c) => c.item.id === dragged.item.id);
		if (own === at) return null;
	}
	if (before && after) return (before.item.position + after.item.position) / 2;
	if (after) return after.item.position - 1;
	if (before) return before.item.position + 1;
	return 1;
}

/** The insertion index: the first card (not the dragged one) whose middle is below the pointer. */
export function insertionIndex(middles: readonly number[], pointerY: number): number {
	const at = middles.findIndex((m) => m > pointerY);
	return at === -1 ? middles.length : at;
}

/** How far to scroll per frame near an edge (0 when not near one). */
export function edgeScroll(
	pointer: number,
	start: number,
	end: number,
	step: number,
	zone = 48
): number {
	if (pointer < start + zone) return -step;
	if (pointer > end - zone) return step;
	return 0;
}

// Read markers.

export interface Reads {
	base: number;
	read: Record<string, number>;
}

export const cardTime = (item: BlockItem): number => Math.max(item.updatedAt, item.createdAt);

/** The stored markers; text that is not a marker object counts as nothing stored. */
export function parseReads(text: string | null): Reads | null {
	if (text === null) return null;
	let value: unknown;
	try {
		value = JSON.parse(text);
	} catch {
		return null;
	}
	if (!isRecord(value)) return null;
	const read: Record<string, number> = {};
	if (isRecord(value.read))
		for (const [id, at] of Object.entries(value.read))
			if (typeof at === 'number' && Number.isFinite(at)) read[id] = at;
	return {
		base: typeof value.base === 'number' && Number.isFinite(value.base) ? value.base : 0,
		read
	};
}

export const readsKey = (company: string, instance: string, block: string): string =>
	`quilo:reads:${company}:${instance}:${block}`;

export function isNew(
	item: BlockItem,
	reads: Reads | null,
	me: string | null,
	role: string
): boolean {
	if (isTemporary(item.id) || !reads) return false;
	const marker = reads.read[item.id];
	if (marker === -1) return true;
	const mine =
		role === 'admin'
			? item.authorRole === 'admin'
			: item.authorRole === 'client' &&
				item.authorCustomerId !== null &&
				item.authorCustomerId === me;
	if (mine && item.updatedAt === item.createdAt) return false;
	const time = cardTime(item);
	return time > reads.base && time > (marker ?? -Infinity);
}

export const markRead = (reads: Reads, item: BlockItem): Reads => ({
	...reads,
	read: { ...reads.read, [item.id]: cardTime(item) }
});

export const markUnread = (reads: Reads, id: string): Reads => ({
	...reads,
	read: { ...reads.read, [id]: -1 }
});

export const markAllRead = (reads: Reads, items: readonly BlockItem[]): Reads => ({
	base: Math.max(reads.base, ...items.map(cardTime)),
	read: {}
});

export const initialReads = (items: readonly BlockItem[]): Reads => ({
	base: items.reduce((max, i) => Math.max(max, cardTime(i)), 0),
	read: {}
});

// Search.

export const fold = (text: string): string =>
	text.normalize('NFD').replace(/\p{M}/gu, '').toLocaleLowerCase('en');

/** Every word of the query occurs in the title or the details, without accents or case. */
export function matches(card: Card, query: string): boolean {
	const words = fold(query).split(/\s+/).filter(Boolean);
	if (words.length === 0) return true;
	const hay = fold(`${card.title}\n${card.description}`);
	return words.every((w) => hay.includes(w));
}

/** Due before today (Rome) in a column that is not done. */
export function isOverdue(card: Card, columns: readonly Column[], today: string): boolean {
	if (!card.due) return false;
	const column = columns.find((c) => c.key === card.column);
	if (column?.done) return false;
	return card.due < today;
}

/** Who may change a card. */
export function mayChangeCard(
	card: Card,
	data: Pick<BlockData, 'role' | 'me' | 'canWrite' | 'canMoveAll'>
): boolean {
	if (isTemporary(card.item.id)) return false;
	if (data.role === 'admin') return true;
	if (!data.canWrite) return false;
	return (
		data.canMoveAll ||
		(card.item.authorRole === 'client' &&
			card.item.authorCustomerId !== null &&
			card.item.authorCustomerId === data.me)
	);
}

/** The body of a card update: the changed members, `position` when given, and what each member was. */
export function cardUpdate(
	before: Record<string, unknown>,
	changes: Record<string, unknown>,
	position?: number
): { data?: Record<string, unknown>; position?: number; expected: Record<string, unknown> } {
	const expected: Record<string, unknown> = {};
	for (const key of Object.keys(changes)) expected[key] = before[key] ?? null;
	const body: {
		data?: Record<string, unknown>;
		position?: number;
		expected: Record<string, unknown>;
	} = {
		expected
	};
	if (Object.keys(changes).length > 0) body.data = changes;
	if (position !== undefined) body.position = position;
	return body;
}

/** Members of the edit form whose JSON value differs from the card's. */
export function changedMembers(
	card: Card,
	form: { title: string; description: string; column: string; due: string }
): Record<string, unknown> {
	const next: Record<string, unknown> = {
		title: form.title.trim(),
		description: form.description,
		column: form.column,
		due: form.due === '' ? null : form.due
	};
	const now = card.item.data;
	const out: Record<string, unknown> = {};
	for (const [key, value] of Object.entries(next))
		if (JSON.stringify(now[key] ?? null) !== JSON.stringify(value)) out[key] = value;
	return out;
}

/** The details as plain text for the card face: Markdown marks removed, white space folded. */
export function plainText(markdown: string): string {
	return markdown
		.split('\n')
		.filter((line) => !/^\s*\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*$/.test(line))
		.map((line) =>
			line.replace(/^\s*(#{1,6}\s+|>\s?)+/, '').replace(/^\s*([-*+]|\d+[.)])\s+(\[[ xX]\]\s+)?/, '')
		)
		.join(' ')
		.replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
		.replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
		.replace(/\|/g, ' ')
		.replace(/(\*\*|__|\*|_|~~|`+)/g, '')
		.replace(/\s+/g, ' ')
		.trim();
}
