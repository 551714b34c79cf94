// The quotes module's records as the server answers them, and readers that
// take outside data as it comes: a missing or wrong-typed member reads as the
// empty text or 0, never as undefined or NaN.
import type { BadgeTone, DotTone } from '$lib/ui';

export const QUOTE_STATUSES = ['draft', 'sent', 'accepted', 'rejected'] as const;
export type QuoteStatus = (typeof QUOTE_STATUSES)[number];

export const QUOTE_SORTS = [
	'recent',
	'oldest',
	'updated',
	'total_desc',
	'total_asc',
	'customer'
] as const;
export type QuoteSort = (typeof QUOTE_SORTS)[number];

/** Tone of a status badge and of a status dot. */
export const STATUS_TONE: Record<QuoteStatus, DotTone> = {
	draft: 'idle',
	sent: 'warn',
	accepted: 'ok',
	rejected: 'bad'
};

/** The same tones on a badge ("idle" is the neutral badge). */
export const BADGE_TONE: Record<QuoteStatus, BadgeTone> = {
	draft: 'neutral',
	sent: 'warn',
	accepted: 'ok',
	rejected: 'bad'
};

export const CUSTOMER_FIELDS = ['company', 'name', 'vat', 'email', 'phone', 'address'] as const;
export type Customer = Record<(typeof CUSTOMER_FIELDS)[number], string>;

export interface QuoteLine {
	code: string;
	description: string;
	qty: number;
	um: string;
	price: number;
	discount: number;
	vat: number;
}

export interface Quote {
	id: string;
	number: number;
	year: number;
	status: QuoteStatus;
	customer: Customer;
	lines: QuoteLine[];
	notes: string;
	validUntil: string | null;
	createdAt: number | string;
	totalCents: number;
}

export const ISSUER_FIELDS = ['name', 'vat', 'email', 'phone', 'address', 'iban'] as const;

export interface QuoteSettings {
	issuer: Record<(typeof ISSUER_FIELDS)[number], string>;
	prefix: string;
	vat: number;
	validityDays: number;
	priceField: string;
	payment: string;
	notes: string;
}

export interface StatusFigures {
	n: number;
	cents: number;
}
export interface QuoteStats {
	count: number;
	byStatus: Record<QuoteStatus, StatusFigures>;
}

export interface QuotesView {
	settings: QuoteSettings;
	catalog: { count: number } & Record<string, unknown>;
	quotes: Quote[];
	total?: number;
	stats?: QuoteStats;
}

export interface QuoteList {
	quotes: Quote[];
	total: number;
	stats: QuoteStats;
}

export interface EasyfattSync {
	at: number | string | null;
	count: number;
	total?: number;
	error: string;
}
export interface EasyfattLink {
	products: string;
	quotes: string;
	login: string;
	password: string;
	productsSync: EasyfattSync | null;
	quotesSync: EasyfattSync | null;
}
export interface EasyfattState {
	link: EasyfattLink | null;
	exported: QuoteStatus[];
}

export type Rec = Record<string, unknown>;

export const rec = (value: unknown): Rec =>
	value && typeof value === 'object' && !Array.isArray(value) ? (value as Rec) : {};
export const text = (value: unknown): string => (typeof value === 'string' ? value : '');
/** A finite number, else 0. */
export const num = (value: unknown): number =>
	typeof value === 'number' && Number.isFinite(value) ? value : 0;
export const isStatus = (value: unknown): value is QuoteStatus =>
	(QUOTE_STATUSES as readonly unknown[]).includes(value);

export function readCustomer(value: unknown): Customer {
	const c = rec(value);
	return Object.fromEntries(CUSTOMER_FIELDS.map((k) => [k, text(c[k])])) as Customer;
}

export function readLine(value: unknown): QuoteLine {
	const l = rec(value);
	return {
		code: text(l.code),
		description: text(l.description),
		qty: num(l.qty),
		um: text(l.um),
		price: num(l.price),
		discount: num(l.discount),
		vat: num(l.vat)
	};
}

export function readQuote(value: unknown): Quote {
	const q = rec(value);
	const created = q.createdAt;
	return {
		id: typeof q.id === 'number' ? String(q.id) : text(q.id),
		number: num(q.number),
		year: num(q.year),
		status: isStatus(q.status) ? q.status : 'draft',
		customer: readCustomer(q.customer),
		lines: Array.isArray(q.lines) ? q.lines.map(readLine) : [],
		notes: text(q.notes),
		validUntil: typeof q.validUntil === 'string' && q.validUntil ? q.validUntil : null,
		createdAt: typeof created === 'number' || typeof created === 'string' ? created : 0,
		totalCents: num(q.totalCents)
	};
}

export const readQuotes = (value: unknown): Quote[] =>
	Array.isArray(value) ? value.map(readQuote) : [];

export function readSettings(value: unknown): QuoteSettings {
	const s = rec(value);
	const issuer = rec(s.issuer);
	return {
		issuer: Object.fromEntries(
			ISSUER_FIELDS.map((k) => [k, text(issuer[k])])
		) as QuoteSettings['issuer'],
		prefix: text(s.prefix),
		vat: typeof s.vat === 'number' && Number.isFinite(s.vat) ? s.vat : 22,
		validityDays: num(s.validityDays) || 30,
		priceField: text(s.priceField) || 'gross1',
		payment: text(s.payment),
		notes: text(s.notes)
	};
}

/** Stats as sent, or null when the member is missing or not an object. */
export function readStats(value: unknown): QuoteStats | null {
	if (!value || typeof value !== 'object') return null;
	const s = rec(value);
	const by = rec(s.byStatus);
	return {
		count: num(s.count),
		byStatus: Object.fromEntries(
			QUOTE_STATUSES.map((k) => [k, { n: num(rec(by[k]).n), cents: num(rec(by[k]).cents) }])
		) as QuoteStats['byStatus']
	};
}

function readSync(value: unknown): EasyfattSync | null {
	if (!value || typeof value !== 'object') return null;
	const s = rec(value);
	const at = s.at;
	return {
		at: typeof at === 'number' || typeof at === 'string' ? at : null,
		count: num(s.count),
		...(s.total !== undefined ? { total: num(s.total) } : {}),
		error: text(s.error)
	};
}

export function readEasyfatt(value: unknown): EasyfattState {
	const e = rec(value);
	const l = e.link && typeof e.link === 'object' ? rec(e.link) : null;
	return {
		link: l
			? {
					products: text(l.products),
					quotes: text(l.quotes),
					login: text(l.login),
					password: text(l.password),
					productsSync: readSync(l.productsSync),
					quotesSync: readSync(l.quotesSync)
				}
			: null,
		exported: Array.isArray(e.exported) ? e.exported.filter(isStatus) : []
	};
}
