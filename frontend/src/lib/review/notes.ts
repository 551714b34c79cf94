// Review notes as the session, the reports screen and the overlay see them:
// read defensively from block items, and the helpers that shape what the
// overlay is sent.
import { isRecord, type BlockItem } from '$lib/blocks/types';

export interface ReviewTarget {
	companyId: string;
	instance: string;
	block: string;
}

export type NoteStatus = 'open' | 'resolved' | 'rejected' | 'closed';
export const NOTE_STATUSES: readonly NoteStatus[] = ['open', 'resolved', 'rejected', 'closed'];

export interface NoteRect {
	x: number;
	y: number;
	width: number;
	height: number;
}

export interface NoteElement {
	kind?: string;
	tag?: string;
	selector?: string;
	text?: string;
	rect?: NoteRect;
	[member: string]: unknown;
}

export interface NoteReply {
	at: string;
	by: string;
	text: string;
	images?: string[];
	[member: string]: unknown;
}

export interface LogEntry {
	at: string;
	[member: string]: unknown;
}

/** A stored note plus its item's id, creation time and author role. */
export interface ReviewNote {
	id: string;
	createdAt: number;
	authorRole: 'admin' | 'client';
	note: string;
	type: string;
	severity: string;
	url: string | null;
	title: string;
	window: unknown;
	element: NoteElement | null;
	consoleErrors: LogEntry[];
	failedRequests: LogEntry[];
	status: NoteStatus;
	resolution: { at: string; text: string } | null;
	replies: NoteReply[];
	attachments: string[];
	[member: string]: unknown;
}

const str = (value: unknown, fallback = ''): string =>
	typeof value === 'string' ? value : fallback;
const finite = (value: unknown): number | null =>
	typeof value === 'number' && Number.isFinite(value) ? value : null;

/** A status as stored; anything else (also a missing one) is "open". */
export const noteStatus = (value: unknown): NoteStatus =>
	NOTE_STATUSES.includes(value as NoteStatus) ? (value as NoteStatus) : 'open';

function readRect(value: unknown): NoteRect | undefined {
	if (!isRecord(value)) return undefined;
	const [x, y, width, height] = [value.x, value.y, value.width, value.height].map(finite);
	if (x == null || y == null || width == null || height == null) return undefined;
	return { x, y, width, height };
}

function readElement(value: unknown): NoteElement | null {
	if (!isRecord(value)) return null;
	const out: NoteElement = { ...value };
	for (const key of ['kind', 'tag', 'selector', 'text'] as const) {
		if (key in out && typeof out[key] !== 'string') delete out[key];
	}
	const rect = readRect(value.rect);
	if (rect) out.rect = rect;
	else delete out.rect;
	return out;
}

function readReplies(value: unknown): NoteReply[] {
	if (!Array.isArray(value)) return [];
	return value.filter(isRecord).map((r) => {
		const reply: NoteReply = { ...r, at: str(r.at), by: str(r.by), text: str(r.text) };
		if ('images' in r) {
			if (Array.isArray(r.images))
				reply.images = r.images.filter((i): i is string => typeof i === 'string');
			else delete reply.images;
		}
		return reply;
	});
}

const readLog = (value: unknown): LogEntry[] =>
	Array.isArray(value)
		? value.filter(isRecord).map((e) => ({ ...e, at: str(e.at) }) as LogEntry)
		: [];

function readResolution(value: unknown): ReviewNote['resolution'] {
	if (!isRecord(value)) return null;
	return { at: str(value.at), text: str(value.text) };
}

/** The note of a block item: its data members, then the item's id, creation time and author role. */
export function noteFromItem(item: BlockItem): ReviewNote {
	const d = item.data;
	return {
		...d,
		note: str(d.note),
		type: str(d.type, 'other'),
		severity: str(d.severity, 'medium'),
		url: typeof d.url === 'string' && d.url !== '' ? d.url : null,
		title: str(d.title),
		window: d.window ?? null,
		element: readElement(d.element),
		consoleErrors: readLog(d.consoleErrors),
		failedRequests: readLog(d.failedRequests),
		status: noteStatus(d.status),
		resolution: readResolution(d.resolution),
		replies: readReplies(d.replies),
		attachments: Array.isArray(d.attachments)
			? d.attachments.filter((a): a is string => typeof a === 'string')
			: [],
		id: item.id,
		createdAt: item.createdAt,
		authorRole: item.authorRole
	};
}

/** An address's path without trailing slashes ("/" when nothing is left); the text itself when it does not parse. */
export function pagePath(address: string | null | undefined): string {
	if (!address) return '';
	let url: URL;
	try {
		url = new URL(address);
	} catch {
		return address;
	}
	const path = url.pathname.replace(/\/+$/, '');
	return path === '' ? '/' : path;
}

export interface Clip {
	x: number;
	y: number;
	width: number;
	height: number;
}

/** The screenshot box around a pick: 24 px of margin, clamped to the window, in page pixels. */
export function captureClip(
	rect: NoteRect,
	viewport: { width: number; height: number },
	scroll: { x: number; y: number }
): Clip | null {
	const left = Math.max(0, rect.x - 24);
	const top = Math.max(0, rect.y - 24);
	const right = Math.min(viewport.width, rect.x + rect.width + 24);
	const bottom = Math.min(viewport.height, rect.y + rect.height + 24);
	if (right - left < 2 || bottom - top < 2) return null;
	return {
		x: Math.round(left + scroll.x),
		y: Math.round(top + scroll.y),
		width: Math.round(right - left),
		height: Math.round(bottom - top)
	};
}

export const RECENT_LOG_MS = 120_000;

/** The entries of the last two minutes, at most the last 10. */
export function recentLog<T extends LogEntry>(log: readonly T[], now = Date.now()): T[] {
	return log.filter((e) => now - Date.parse(e.at) < RECENT_LOG_MS).slice(-10);
}

export interface NavEntry {
	id: string;
	page: string;
	device: 'desktop';
}

/** The notes the overlay's navigator walks: not closed, with an address; by page, then by age. */
export function notesNav(notes: readonly ReviewNote[]): NavEntry[] {
	return notes
		.filter((n) => n.status !== 'closed' && n.url)
		.map((n) => ({ note: n, page: pagePath(n.url) }))
		.sort((a, b) => a.page.localeCompare(b.page) || a.note.createdAt - b.note.createdAt)
		.map(({ note, page }) => ({ id: note.id, page, device: 'desktop' as const }));
}

export interface ClaudeState {
	working: boolean;
	answer: string | null;
}

export interface PageNote {
	id: string;
	note: string;
	type: string;
	severity: string;
	status: NoteStatus;
	stage: 'open' | 'published';
	label: string;
	selector: string;
	tag: string;
	text: string;
	answer: string;
	replies: { by: string; text: string }[];
	device: 'desktop';
	kind: string;
	rect: NoteRect | null;
	pending: boolean;
	team: boolean;
	claude: ClaudeState | null;
}

/** The notes of one page, as the overlay draws them. */
export function pageNotes(
	notes: readonly ReviewNote[],
	page: string,
	label: (status: NoteStatus) => string,
	claudeOf: ((id: string) => ClaudeState) | null
): PageNote[] {
	const path = pagePath(page);
	return notes
		.filter((n) => n.status !== 'closed' && pagePath(n.url) === path)
		.map((n) => ({
			id: n.id,
			note: n.note,
			type: n.type,
			severity: n.severity,
			status: n.status,
			stage: n.status === 'open' ? ('open' as const) : ('published' as const),
			label: label(n.status),
			selector: n.element?.selector ?? '',
			tag: n.element?.tag ?? '',
			text: (n.element?.text ?? '').slice(0, 120),
			answer: n.resolution?.text ?? '',
			replies: n.replies.map((r) => ({ by: r.by, text: r.text })),
			device: 'desktop' as const,
			kind: n.element?.kind ?? 'element',
			rect: n.element?.rect ?? null,
			pending: n.id.startsWith('tmp-'),
			team: n.authorRole === 'admin',
			claude: claudeOf ? claudeOf(n.id) : null
		}));
}
