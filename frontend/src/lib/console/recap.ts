// The Today recap as the server sends it, read defensively, and the one
// desktop notification per morning and evening recap.

export interface RecapEntry {
	key: string;
	client: string;
	action: string;
	detail: string;
	done: boolean;
	behind: boolean;
	company: { id: string; name: string } | null;
}

export interface Recap {
	label: string;
	items: RecapEntry[];
	evening: {
		done: { client: string; text: string }[];
		left: { key: string; client: string; action: string }[];
	} | null;
	agenda: { client: string; title: string; when: string }[];
	pushed: { mattina: number | null; sera: number | null };
}

export type RecapKind = 'mattina' | 'sera';

/** The local-storage key of the last notified push time (seconds, decimal text). */
export const NOTIFIED_KEY = 'quilo:daily-recap-notified';
/** A recap pushed longer ago than this is never notified. */
export const NOTIFY_WITHIN_S = 10_800;
/** Clocks differ: a push time this far in the future still counts. */
export const CLOCK_SLACK_S = 60;

const obj = (v: unknown): Record<string, unknown> =>
	v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
const str = (v: unknown): string =>
	typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
const list = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.map(obj) : []);
const moment = (v: unknown): number | null =>
	typeof v === 'number' && Number.isFinite(v) ? v : null;

export function toRecap(raw: unknown): Recap {
	const r = obj(raw);
	const evening = r.evening && typeof r.evening === 'object' ? obj(r.evening) : null;
	const pushed = obj(r.pushed);
	return {
		label: str(r.label),
		items: list(r.items).map((i) => {
			const company = obj(i.company);
			const id = str(company.id);
			return {
				key: str(i.key),
				client: str(i.client),
				action: str(i.action),
				detail: str(i.detail),
				done: i.done === true,
				behind: i.behind === true,
				company: id ? { id, name: str(company.name) } : null
			};
		}),
		evening: evening
			? {
					done: list(evening.done).map((d) => ({ client: str(d.client), text: str(d.text) })),
					left: list(evening.left).map((l) => ({
						key: str(l.key),
						client: str(l.client),
						action: str(l.action)
					}))
				}
			: null,
		agenda: list(r.agenda).map((a) => ({
			client: str(a.client),
			title: str(a.title),
			when: str(a.when)
		})),
		pushed: { mattina: moment(pushed.mattina), sera: moment(pushed.sera) }
	};
}

/** Entries still to do today: neither done nor behind. */
export const openEntries = (recap: Recap | null): RecapEntry[] =>
	recap ? recap.items.filter((i) => !i.done && !i.behind) : [];

export interface RecapTexts {
	notifyMorning: (n: number) => string;
	notifyMorningEmpty: string;
	notifyEvening: string;
	notifyEveningBody: (done: number, left: number) => string;
}

export interface RecapNotice {
	pushed: number;
	kind: RecapKind;
	title: string;
	body: string;
}

/** The stored marker as a number: 0 when missing or unreadable. */
export function readMarker(text: string | null | undefined): number {
	if (text === null || text === undefined || text.trim() === '') return 0;
	const value = Number(text);
	return Number.isFinite(value) ? value : 0;
}

/**
 * The notification a recap calls for, or null: of the pushes after `last`,
 * within the last three hours and not more than a minute ahead, the latest.
 */
export function recapNotice(
	recap: Recap,
	nowS: number,
	last: number,
	t: RecapTexts
): RecapNotice | null {
	let chosen: { kind: RecapKind; at: number } | null = null;
	for (const kind of ['sera', 'mattina'] as const) {
		const at = recap.pushed[kind];
		if (at === null || at <= last || nowS - at > NOTIFY_WITHIN_S || at > nowS + CLOCK_SLACK_S)
			continue;
		if (!chosen || at > chosen.at) chosen = { kind, at };
	}
	if (!chosen) return null;
	if (chosen.kind === 'sera') {
		const done = recap.evening
			? recap.evening.done.length
			: recap.items.filter((i) => i.done).length;
		const left = recap.evening
			? recap.evening.left.length
			: recap.items.filter((i) => !i.done).length;
		return {
			pushed: chosen.at,
			kind: 'sera',
			title: t.notifyEvening,
			body: t.notifyEveningBody(done, left)
		};
	}
	const open = openEntries(recap);
	if (open.length === 0)
		return { pushed: chosen.at, kind: 'mattina', title: t.notifyMorningEmpty, body: '' };
	return {
		pushed: chosen.at,
		kind: 'mattina',
		title: t.notifyMorning(open.length),
		body: open
			.slice(0, 3)
			.map((i) => (i.client ? `${i.client}: ${i.action}` : i.action))
			.join('\n')
	};
}
