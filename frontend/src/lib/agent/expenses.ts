// Expense claims of a Telegram agent: grouped by month as the server lists
// them, and the whole list as a spreadsheet file (CSV for the Italian Excel:
// ";" between cells, a comma before the decimals, a byte-order mark first).
import type { Locale } from '$lib/texts';
import { rec, text, type Rec } from './types';

export interface Claim {
	id: string;
	spentOn: string;
	name: string;
	supplier: string;
	category: string;
	/** Cents, or null when missing. */
	amountCents: number | null;
	note: string;
	hasReceipt: boolean;
}

const cents = (v: unknown): number | null =>
	typeof v === 'number' && Number.isFinite(v) ? Math.round(v) : null;

export function claim(item: unknown): Claim {
	const c = rec(item);
	return {
		id: text(c.id),
		spentOn: text(c.spent_on),
		name: text(c.name),
		supplier: text(c.supplier),
		category: text(c.category),
		amountCents: cents(c.amount_cents),
		note: text(c.note),
		hasReceipt: c.has_receipt === true
	};
}

export interface Month {
	/** The first seven characters of `spent_on` (year and month, or whatever a malformed day holds). */
	key: string;
	claims: Claim[];
	totalCents: number;
}

/** Claims by month, in the order each month first occurs. */
export function months(claims: readonly Claim[]): Month[] {
	const byKey = new Map<string, Month>();
	for (const c of claims) {
		const key = c.spentOn.slice(0, 7);
		let month = byKey.get(key);
		if (!month) {
			month = { key, claims: [], totalCents: 0 };
			byKey.set(key, month);
		}
		month.claims.push(c);
		month.totalCents += c.amountCents ?? 0;
	}
	return [...byKey.values()];
}

const tag = (locale: Locale) => (locale === 'it' ? 'it-IT' : 'en-GB');

/** A month's long name and year in the UI language; a key that is not a month stays as it is. */
export function monthLabel(locale: Locale, key: string): string {
	const m = /^(\d{4})-(\d{2})$/.exec(key);
	const month = m ? Number(m[2]) : 0;
	if (!m || month < 1 || month > 12) return key;
	return new Intl.DateTimeFormat(tag(locale), { month: 'long', year: 'numeric' }).format(
		new Date(Number(m[1]), month - 1, 15)
	);
}

// One formatter per language: long lists format thousands of amounts.
const euroFormats = new Map<Locale, Intl.NumberFormat>();
export function euros(locale: Locale, amountCents: number): string {
	let format = euroFormats.get(locale);
	if (!format) {
		format = new Intl.NumberFormat(tag(locale), { style: 'currency', currency: 'EUR' });
		euroFormats.set(locale, format);
	}
	return format.format(amountCents / 100);
}

// A plain number (an optional minus, digits, optionally a point or comma and more digits)
// is data; any other cell starting like a formula is defused with an apostrophe.
const PLAIN_NUMBER = /^-?\d+(?:[.,]\d+)?$/;
const FORMULA_START = /^[=+\-@\t\r]/;

export function csvCell(value: string): string {
	const guarded = !PLAIN_NUMBER.test(value) && FORMULA_START.test(value) ? `'${value}` : value;
	return `"${guarded.replaceAll('"', '""')}"`;
}

/** Cents as euros with two decimals and a decimal comma, no grouping: 1234 → "12,34". */
export const csvAmount = (amountCents: number | null): string => {
	if (amountCents === null) return '';
	const sign = amountCents < 0 ? '-' : '';
	const abs = Math.abs(amountCents);
	return `${sign}${Math.floor(abs / 100)},${String(abs % 100).padStart(2, '0')}`;
};

export interface CsvColumns {
	date: string;
	person: string;
	supplier: string;
	category: string;
	amount: string;
	note: string;
}

/** The whole list as CSV text: header, one line per claim, each line ending in a line feed. */
export function expensesCsv(claims: readonly Claim[], cols: CsvColumns): string {
	const line = (cells: string[]) => cells.map(csvCell).join(';');
	const out = [
		line([cols.date, cols.person, cols.supplier, cols.category, cols.amount, cols.note])
	];
	for (const c of claims)
		out.push(line([c.spentOn, c.name, c.supplier, c.category, csvAmount(c.amountCents), c.note]));
	return `\uFEFF${out.join('\n')}\n`;
}

export const expensesCsvBytes = (claims: readonly Claim[], cols: CsvColumns): Uint8Array =>
	new TextEncoder().encode(expensesCsv(claims, cols));

// Approvals.

export interface Approval {
	id: string;
	kind: string;
	title: string;
	createdAt: number | null;
	requester: string;
	amountCents: number | null;
	startsOn: string;
	endsOn: string;
	details: string;
	status: string;
	decidedBy: string;
}

export function approval(item: unknown): Approval {
	const a: Rec = rec(item);
	return {
		id: text(a.id),
		kind: text(a.kind),
		title: text(a.title),
		createdAt: typeof a.created_at === 'number' ? a.created_at : null,
		requester: text(a.requester_name),
		amountCents: cents(a.amount_cents),
		startsOn: text(a.starts_on),
		endsOn: text(a.ends_on),
		details: text(a.details),
		status: text(a.status) || 'pending',
		decidedBy: text(a.decided_by)
	};
}

/** The approval's days: the start, and " → " the end when it differs. */
export const approvalDays = (a: Approval): string =>
	a.startsOn
		? a.endsOn && a.endsOn !== a.startsOn
			? `${a.startsOn} → ${a.endsOn}`
			: a.startsOn
		: '';
