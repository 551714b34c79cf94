// The info block's rules without any drawing: its fields, the main site and
// its frame, whether a page lets itself be framed, and the summary tile of
// every other block of the module.
import type { Component } from 'svelte';
import { waitingOn } from '$lib/api/helpers';
import type { LocalizedText } from '$lib/texts';
import { localizedIn } from '$lib/texts/localized';
import type { Locale } from '$lib/texts';
import { readCard, readColumns } from './board';
import { ERROR, type CacheEntry } from './module-state';
import { splitTimeline } from './timeline';
import type { Block, BlockData, Role } from './types';
import { isRecord } from './types';

export interface InfoLink {
	url: string;
	label: string;
}

export type FieldValue =
	| { kind: 'links'; links: InfoLink[] }
	| { kind: 'textarea'; text: string }
	| { kind: 'url'; url: string; host: string }
	| { kind: 'text'; text: string };

export interface InfoField {
	key: string;
	label: string;
	teamOnly: boolean;
	value: FieldValue;
}

/** The host of an address without a leading "www."; an address that does not parse is given back. */
export function hostOf(address: string): string {
	try {
		const host = new URL(address).host;
		return host ? host.replace(/^www\./, '') : address;
	} catch {
		return address;
	}
}

export const isWebAddress = (address: string): boolean => {
	try {
		const { protocol } = new URL(address);
		return protocol === 'http:' || protocol === 'https:';
	} catch {
		return false;
	}
};

const asText = (value: unknown): string =>
	typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
const localized = (value: unknown, locale: Locale): string =>
	typeof value === 'string'
		? value
		: isRecord(value)
			? localizedIn(locale, value as LocalizedText)
			: '';

/** The fields with a value, each read for display (unknown types as text); staff-only ones for staff only. */
export function readFields(block: Block, role: Role, locale: Locale): InfoField[] {
	const raw = Array.isArray(block.fields) ? block.fields : [];
	const out: InfoField[] = [];
	for (const f of raw) {
		if (!isRecord(f)) continue;
		const teamOnly = f.visibility === 'admin';
		if (teamOnly && role !== 'admin') continue;
		const key = asText(f.key);
		const label = localized(f.label, locale) || key;
		const type = asText(f.type);
		let value: FieldValue | null = null;
		if (type === 'links') {
			const links = (Array.isArray(f.value) ? f.value : [])
				.filter(isRecord)
				.map((l) => ({ url: asText(l.url).trim(), label: asText(l.label).trim() }))
				.filter((l) => l.url !== '');
			if (links.length > 0) value = { kind: 'links', links };
		} else if (type === 'textarea') {
			const text = asText(f.value);
			if (text.trim()) value = { kind: 'textarea', text };
		} else if (type === 'select') {
			const raw = asText(f.value);
			const option = (Array.isArray(f.options) ? f.options : []).find(
				(o) => isRecord(o) && asText(o.value) === raw
			) as Record<string, unknown> | undefined;
			const text = option ? localized(option.label, locale) || raw : raw;
			if (text.trim()) value = { kind: 'text', text };
		} else if (type === 'url') {
			const url = asText(f.value).trim();
			if (url) value = { kind: 'url', url, host: hostOf(url) };
		} else {
			const text = Array.isArray(f.value) ? f.value.map(asText).join(', ') : asText(f.value);
			if (text.trim()) value = { kind: 'text', text };
		}
		if (value) out.push({ key, label, teamOnly, value });
	}
	return out;
}

// Embeddability.

export interface HeaderAnswer {
	status: number;
	headers: { get(name: string): string | null };
}

/** Whether a page's answer lets it be shown in a frame of the app. */
export function framingAllowed(answer: HeaderAnswer): boolean {
	if (answer.status < 200 || answer.status > 299) return false;
	if (answer.headers.get('x-frame-options') !== null) return false;
	const policy = answer.headers.get('content-security-policy');
	if (!policy) return true;
	for (const directive of policy.split(/[;,]/)) {
		const [name, ...sources] = directive.trim().split(/\s+/);
		if (name?.toLowerCase() === 'frame-ancestors') return sources.includes('*');
	}
	return true;
}

export type Probe = (url: string, method: 'HEAD' | 'GET') => Promise<HeaderAnswer>;

/** Answers per address for the run of the app. */
const checked = new Map<string, Promise<boolean>>();

/** Whether the address may be framed: http(s) only; HEAD, or GET when HEAD is refused; any error means no. */
export function embeddable(url: string, probe: Probe, cache = checked): Promise<boolean> {
	const known = cache.get(url);
	if (known) return known;
	const answer = (async () => {
		if (!isWebAddress(url)) return false;
		try {
			let head = await probe(url, 'HEAD');
			if (head.status === 405 || head.status === 501) head = await probe(url, 'GET');
			return framingAllowed(head);
		} catch {
			return false;
		}
	})();
	cache.set(url, answer);
	return answer;
}

export const FRAME_WIDTH = 1440;

/** The miniature's scale and frame height for a cover of the given size (900 px before it is measured). */
export function frameGeometry(
	coverWidth: number,
	coverHeight: number
): { scale: number; height: number } {
	if (!(coverWidth > 0) || !(coverHeight > 0))
		return { scale: coverWidth > 0 ? coverWidth / FRAME_WIDTH : 1, height: 900 };
	const scale = coverWidth / FRAME_WIDTH;
	return { scale, height: Math.ceil(coverHeight / scale) };
}

// Summaries.

export type Summary =
	| { kind: 'loading' }
	| { kind: 'unavailable' }
	| {
			kind: 'ready';
			figure: number | null;
			/** What the label says: a text key of blocks.overview with its arguments. */
			label: SummaryText;
			sub: SummaryText | null;
			progress: number | null;
			waits: boolean;
	  };

export type SummaryText =
	| {
			key:
				| 'feedbackOpen'
				| 'feedbackDone'
				| 'kanbanDoing'
				| 'questionsAdmin'
				| 'questionsClient'
				| 'formMissing'
				| 'files'
				| 'items';
			n: number;
	  }
	| { key: 'kanbanDone'; done: number; total: number }
	| { key: 'filesLatest'; name: string }
	| { key: 'reportLatest'; period: string }
	| { key: 'timeline'; title: string }
	| { key: 'timelineDate'; date: string }
	| {
			key:
				| 'feedbackHint'
				| 'kanbanEmpty'
				| 'timelineNone'
				| 'questionsNone'
				| 'formDone'
				| 'filesNone'
				| 'reportNone';
	  };

const ready = (
	figure: number | null,
	label: SummaryText,
	sub: SummaryText | null = null,
	progress: number | null = null,
	waits = false
): Summary => ({ kind: 'ready', figure, label, sub, progress, waits });

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The summary of another block from its cached data, for the viewer's role and today's Rome date. */
export function summarise(
	block: Block,
	data: CacheEntry | undefined,
	role: Role,
	today: string,
	locale: Locale
): Summary {
	if (data === undefined) return { kind: 'loading' };
	if (data === ERROR) return { kind: 'unavailable' };
	const items = data.items;
	switch (block.type) {
		case 'feedback': {
			const status = (d: Record<string, unknown>) => str(d.status) || 'open';
			const open = items.filter((i) => status(i.data) === 'open').length;
			const done = items.filter((i) =>
				['resolved', 'rejected', 'closed'].includes(status(i.data))
			).length;
			if (open === 0 && done === 0) return ready(null, { key: 'feedbackHint' });
			return ready(
				open,
				{ key: 'feedbackOpen', n: open },
				done > 0 ? { key: 'feedbackDone', n: done } : null
			);
		}
		case 'kanban': {
			const columns = readColumns(data.block, locale);
			const first = columns[0]?.key;
			const doneKeys = new Set(columns.filter((c) => c.done).map((c) => c.key));
			const cards = items.map(readCard);
			const total = cards.length;
			if (total === 0) return ready(null, { key: 'kanbanEmpty' });
			const done = cards.filter((c) => doneKeys.has(c.column)).length;
			const doing = cards.filter((c) => !doneKeys.has(c.column) && c.column !== first).length;
			return ready(
				doing,
				{ key: 'kanbanDoing', n: doing },
				{ key: 'kanbanDone', done, total },
				done / total
			);
		}
		case 'timeline': {
			const next = splitTimeline(
				items.filter((i) => /^\d{4}-\d{2}-\d{2}$/.test(str(i.data.date))),
				today
			).coming[0];
			if (!next) return ready(null, { key: 'timelineNone' });
			return ready(
				null,
				{ key: 'timeline', title: next.title },
				{ key: 'timelineDate', date: next.date }
			);
		}
		case 'questions': {
			const waiting = items.filter((i) => waitingOn(i.data, role)).length;
			if (waiting === 0) return ready(null, { key: 'questionsNone' });
			return ready(
				waiting,
				{ key: role === 'admin' ? 'questionsAdmin' : 'questionsClient', n: waiting },
				null,
				null,
				true
			);
		}
		case 'form': {
			const questions = Array.isArray(data.block.questions) ? data.block.questions : [];
			const answers = isRecord(items[0]?.data.answers)
				? (items[0].data.answers as Record<string, unknown>)
				: {};
			const missing = questions.filter((q) => {
				const key = isRecord(q) ? str(q.key) : '';
				const answer = answers[key];
				return typeof answer !== 'string' || answer.trim() === '';
			}).length;
			if (missing === 0) return ready(null, { key: 'formDone' });
			return ready(missing, { key: 'formMissing', n: missing }, null, null, true);
		}
		case 'files': {
			const files = items
				.filter((i) => i.data.kind !== 'folder')
				.sort((a, b) => Math.max(b.updatedAt, b.createdAt) - Math.max(a.updatedAt, a.createdAt));
			const newest = files[0];
			if (!newest) return ready(null, { key: 'filesNone' });
			return ready(
				files.length,
				{ key: 'files', n: files.length },
				{ key: 'filesLatest', name: str(newest.data.name) }
			);
		}
		case 'report': {
			const periods = items
				.filter((i) => i.data.status === 'published')
				.map((i) => str(i.data.period))
				.filter(Boolean)
				.sort();
			const latest = periods[periods.length - 1];
			return latest
				? ready(null, { key: 'reportLatest', period: latest })
				: ready(null, { key: 'reportNone' });
		}
		default:
			return ready(items.length, { key: 'items', n: items.length });
	}
}

/** Another block of the module as the overview receives it. */
export interface OverviewSection {
	block: Block;
	data: CacheEntry | undefined;
	icon: Component;
}

/** The tiles in order: those that wait on the viewer first, otherwise the module's order. */
export function orderTiles<T extends { summary: Summary }>(tiles: readonly T[]): T[] {
	const waits = (t: T) => t.summary.kind === 'ready' && t.summary.waits;
	return [...tiles.filter(waits), ...tiles.filter((t) => !waits(t))];
}

/** Other blocks the overview shows: with a view, not info or automations, not staff-only for staff. */
export function overviewBlock(
	block: Block,
	role: Role,
	hasView: (type: string) => boolean
): boolean {
	if (!hasView(block.type) || block.type === 'info' || block.type === 'automations') return false;
	return !(role === 'admin' && block.visibility === 'admin');
}

export type { BlockData };
