// The report block's rules without any drawing: reading a report, its month
// title, the counts per kind and the duplicate-month check.
import { romeToday } from '$lib/texts/today';
import { type BlockItem, isRecord } from './types';

export const KINDS = ['security', 'update', 'fix', 'backup', 'check', 'other'] as const;
export type Kind = (typeof KINDS)[number];

export interface Entry {
	id: string;
	date: string;
	kind: Kind;
	title: string;
	detail: string;
}

export interface Report {
	item: BlockItem;
	period: string;
	summary: string;
	entries: Entry[];
	published: boolean;
	publishedAt: string | null;
	notifiedAt: string | null;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

/** A kind outside the known ones counts as "other". */
export const readKind = (value: unknown): Kind =>
	KINDS.includes(value as Kind) ? (value as Kind) : 'other';

export function readReport(item: BlockItem): Report {
	const d = item.data;
	return {
		item,
		period: str(d.period),
		summary: str(d.summary),
		entries: (Array.isArray(d.entries) ? d.entries : []).filter(isRecord).map((e) => ({
			id: str(e.id) || (typeof e.id === 'number' ? String(e.id) : ''),
			date: str(e.date),
			kind: readKind(e.kind),
			title: str(e.title),
			detail: str(e.detail)
		})),
		published: d.status === 'published',
		publishedAt: str(d.publishedAt) || null,
		notifiedAt: str(d.notifiedAt) || null
	};
}

/** Newest month first. */
export const sortReports = (reports: readonly Report[]): Report[] =>
	[...reports].sort((a, b) => (a.period < b.period ? 1 : a.period > b.period ? -1 : 0));

/** The number of entries per kind, in the kind order, for kinds that have any. */
export function kindCounts(entries: readonly Entry[]): Array<[Kind, number]> {
	return KINDS.map((k): [Kind, number] => [k, entries.filter((e) => e.kind === k).length]).filter(
		([, n]) => n > 0
	);
}

/** "Marzo 2025" / "March 2025": the long month name and the year, first letter in upper case. */
export function monthTitle(period: string, locale: 'it' | 'en'): string {
	const match = /^(\d{4})-(\d{2})$/.exec(period);
	if (!match) return period;
	const date = new Date(Number(match[1]), Number(match[2]) - 1, 1, 12);
	const text = new Intl.DateTimeFormat(locale === 'it' ? 'it-IT' : 'en-GB', {
		month: 'long',
		year: 'numeric'
	}).format(date);
	return text.charAt(0).toLocaleUpperCase(locale) + text.slice(1);
}

/** The current month in Rome, written year-month. */
export const romeMonth = (now: Date = new Date()): string => romeToday(now).slice(0, 7);

export const monthTaken = (reports: readonly Report[], period: string): boolean =>
	reports.some((r) => r.period === period);
