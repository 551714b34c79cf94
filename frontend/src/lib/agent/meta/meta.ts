// The number's state at Meta as the meta tab reads it: results that may have
// failed one by one, the values shown from them, templates and their
// variables, and the costs of the last 30 days by category.
import type { BadgeTone } from '$lib/ui';
import { isRec, list, rec, records, text, type Rec } from '../types';

export type MetaResult = { ok: true; value: unknown } | { ok: false; error: string };

/** One part read from Meta: its value, or its error as text. */
export function result(part: unknown): MetaResult {
	const r = rec(part);
	if (r.ok === true) return { ok: true, value: r.value };
	const error = r.error;
	const message = typeof error === 'string' ? error : text(rec(error).message);
	return { ok: false, error: message || JSON.stringify(error ?? null) };
}

/** A value shown from Meta: "—" when missing, JSON for an object, else its text. */
export function metaValue(value: unknown): string {
	if (value === undefined || value === null || value === '') return '—';
	if (typeof value === 'object') return JSON.stringify(value);
	return String(value);
}

export function statusTone(status: unknown): BadgeTone {
	switch (status) {
		case 'APPROVED':
			return 'ok';
		case 'REJECTED':
		case 'DISABLED':
			return 'bad';
		case 'PENDING':
		case 'IN_APPEAL':
			return 'warn';
		default:
			return 'neutral';
	}
}

/** The distinct variable numbers of a body ({{n}}), ascending. */
export function templateVariables(body: string): number[] {
	const found = new Set<number>();
	for (const m of body.matchAll(/\{\{(\d+)\}\}/g)) found.add(Number(m[1]));
	return [...found].sort((a, b) => a - b);
}

export interface TemplateForm {
	name: string;
	language: string;
	category: string;
	header: string;
	body: string;
	footer: string;
	buttons: string;
	/** Examples by variable number, kept while the body is edited. */
	examples: Record<number, string>;
}

export const emptyTemplate = (): TemplateForm => ({
	name: '',
	language: 'it',
	category: 'UTILITY',
	header: '',
	body: '',
	footer: '',
	buttons: '',
	examples: {}
});

export const templateReady = (form: TemplateForm): boolean =>
	form.name.trim() !== '' && form.body.trim() !== '';

/** What `createTemplate` sends: buttons split at commas, one example per variable still in the body. */
export function templateRequest(form: TemplateForm): Rec {
	return {
		name: form.name.trim(),
		language: form.language.trim(),
		category: form.category,
		header: form.header,
		body: form.body,
		footer: form.footer,
		buttons: form.buttons
			.split(',')
			.map((b) => b.trim())
			.filter((b) => b !== ''),
		examples: templateVariables(form.body).map((n) => form.examples[n] ?? '')
	};
}

export interface Template {
	id: string;
	name: string;
	status: string;
	category: string;
	language: string;
	header: string;
	body: string;
	footer: string;
	rejectedReason: string;
}

export function templates(value: unknown): Template[] {
	return records(value).map((t) => {
		const part = (type: string) =>
			text(records(t.components).find((c) => text(c.type).toUpperCase() === type)?.text);
		return {
			id: text(t.id),
			name: text(t.name),
			status: text(t.status),
			category: text(t.category),
			language: text(t.language),
			header: part('HEADER'),
			body: part('BODY'),
			footer: part('FOOTER'),
			rejectedReason: text(t.rejected_reason)
		};
	});
}

export interface CostRow {
	category: string;
	volume: number;
	cost: number;
}

const amount = (v: unknown): number => {
	const n = typeof v === 'number' ? v : typeof v === 'string' ? Number(v) : NaN;
	return Number.isFinite(n) ? n : 0;
};

/** Pricing entries grouped by category (else type, else "—"), in order of first occurrence. */
export function costGroups(value: unknown): { rows: CostRow[]; total: number } {
	const rows = new Map<string, CostRow>();
	for (const entry of list(value).filter(isRec)) {
		const category = text(entry.category) || text(entry.type) || '—';
		const row = rows.get(category) ?? { category, volume: 0, cost: 0 };
		row.volume += amount(entry.volume);
		row.cost += amount(entry.cost);
		rows.set(category, row);
	}
	const all = [...rows.values()];
	return { rows: all, total: all.reduce((sum, r) => sum + r.cost, 0) };
}

/** The WhatsApp Manager page of an account: the setting's address with the WABA id as a query parameter. */
export function managerUrl(base: string, wabaId: string): string | null {
	try {
		const url = new URL(base);
		if (url.protocol !== 'https:') return null;
		if (wabaId) url.searchParams.set('waba_id', wabaId);
		return url.href;
	} catch {
		return null;
	}
}

/** Only "https:" pictures are drawn. */
export const httpsPicture = (value: unknown): string | null => {
	if (typeof value !== 'string') return null;
	try {
		return new URL(value).protocol === 'https:' ? value : null;
	} catch {
		return null;
	}
};
