// The staff's waiting list as rows: one per request thread and per block item
// the server counts as waiting on the team, oldest first. Rows hold kinds and
// values; the screen picks the texts.
import { itemRef, threadRef } from './parked-store.svelte';

export type WaitingKind = 'request' | 'feedback' | 'answer' | 'question';

export type WaitingTarget =
	| { type: 'thread'; company: string; thread: string }
	| { type: 'item'; company: string; instance: string };

export interface WaitingRow {
	key: string;
	ref: string;
	company: string;
	companyName: string;
	kind: WaitingKind | null;
	where: string;
	text: string;
	since: number;
	target: WaitingTarget;
	/** Position in the server's answer: keeps ties in order whatever is removed and put back. */
	order: number;
}

/** Waiting for more than a day: drawn highlighted. */
export const OLD_AFTER_S = 86_400;

const ITEM_KINDS: readonly WaitingKind[] = ['feedback', 'answer', 'question'];

const idText = (value: unknown): string =>
	typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value))
		? String(value)
		: '';
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const record = (value: unknown): Record<string, unknown> | null =>
	value && typeof value === 'object' ? (value as Record<string, unknown>) : null;

export const byAge = (a: WaitingRow, b: WaitingRow): number =>
	a.since - b.since || a.order - b.order;

/** Rows of a waiting answer; entries without a company, an id or a numeric age are left out. */
export function waitingRows(answer: { threads: unknown[]; items: unknown[] }): WaitingRow[] {
	const rows: WaitingRow[] = [];
	let order = 0;
	for (const raw of answer.threads) {
		const entry = record(raw);
		const thread = idText(entry?.thread);
		const company = idText(entry?.company);
		const since = entry?.waitingSince;
		if (!entry || !thread || !company || typeof since !== 'number' || !Number.isFinite(since))
			continue;
		rows.push({
			key: `t-${thread}`,
			ref: threadRef(thread),
			company,
			companyName: text(entry.companyName),
			kind: 'request',
			where: '',
			text: text(entry.subject),
			since,
			target: { type: 'thread', company, thread },
			order: order++
		});
	}
	for (const raw of answer.items) {
		const entry = record(raw);
		const item = idText(entry?.item);
		const company = idText(entry?.company);
		const since = entry?.waitingSince;
		if (!entry || !item || !company || typeof since !== 'number' || !Number.isFinite(since))
			continue;
		const kind = ITEM_KINDS.find((k) => k === entry.kind) ?? null;
		rows.push({
			key: `i-${item}`,
			ref: itemRef(item),
			company,
			companyName: text(entry.companyName),
			kind,
			where: text(entry.where),
			text: text(entry.title),
			since,
			target: { type: 'item', company, instance: idText(entry.instance) },
			order: order++
		});
	}
	return rows.sort(byAge);
}

/** The row's label: its kind's text, and for an item " · " and where it is. */
export function waitingLabel(row: WaitingRow, kinds: Record<WaitingKind, string>): string {
	const kind = row.kind ? kinds[row.kind] : '';
	if (row.target.type === 'thread') return kind;
	return [kind, row.where].filter(Boolean).join(' · ');
}

export const isOld = (since: number, nowS: number): boolean => nowS - since > OLD_AFTER_S;
